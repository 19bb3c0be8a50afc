#pragma once

#include <QObject>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

namespace tellwick {

// What the settings screen shows about the program, and which of its
// sections are open.
class AppInfo : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the main screen state")
    Q_PROPERTY(QString appVersion READ appVersion NOTIFY changed)
public:
    explicit AppInfo(QObject *parent = nullptr) : QObject(parent) {}

    const QString &appVersion() const { return m_appVersion; }
    // Reads the program's version; arrives with the settings screen.
    QCoro::Task<> loadAppVersion() { co_return; }

Q_SIGNALS:
    void changed();

private:
    QString m_appVersion = QStringLiteral("...");
    QSet<QString> m_openSections;
};

} // namespace tellwick
