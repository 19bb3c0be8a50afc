#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tellwick {

// How a line's presence ("online", "busy", "push", "offline") is put into
// words, wherever a presence is shown.
class Presence : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit Presence(QObject *parent = nullptr) : QObject(parent) {}

    // "Available", "On a call", "Asleep - rings when called", "Offline", or
    // empty for anything else.
    Q_INVOKABLE static QString words(const QString &presence)
    {
        if (presence == QLatin1String("online"))
            return QStringLiteral("Available");
        if (presence == QLatin1String("busy"))
            return QStringLiteral("On a call");
        if (presence == QLatin1String("push"))
            return QStringLiteral("Asleep - rings when called");
        if (presence == QLatin1String("offline"))
            return QStringLiteral("Offline");
        return {};
    }
};

} // namespace tellwick
