#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tellwick {

// What a count badge says.
class Badges : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit Badges(QObject *parent = nullptr) : QObject(parent) {}

    // The count below 100, else "99+".
    Q_INVOKABLE static QString text(int count)
    {
        return count < 100 ? QString::number(count) : QStringLiteral("99+");
    }
};

} // namespace tellwick
