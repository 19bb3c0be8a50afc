#pragma once

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace tellwick {

// What the settings screen shows about the program, and which of its
// sections are open. The open sections live as long as the main screen and
// are never stored: every section starts closed.
class AppInfo : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the main screen state")
    Q_PROPERTY(QString appVersion READ appVersion NOTIFY changed)
    Q_PROPERTY(QStringList openSections READ openSections NOTIFY changed)
public:
    explicit AppInfo(QObject *parent = nullptr) : QObject(parent) {}

    const QString &appVersion() const { return m_appVersion; }
    // The version as shown: version + "+" + build number, or the version
    // alone when the build has no number.
    static QString versionText(const QString &version, const QString &buildNumber);
    // Reads the version and build number this program was built with.
    void loadAppVersion();
    // Shows `version` and `buildNumber` instead (a build without a version
    // leaves "...").
    void setVersion(const QString &version, const QString &buildNumber);

    QStringList openSections() const;
    Q_INVOKABLE bool isOpen(const QString &title) const { return m_openSections.contains(title); }
    // A tap on a section's header opens or closes it.
    Q_INVOKABLE void toggleSection(const QString &title);

Q_SIGNALS:
    void changed();

private:
    QString m_appVersion = QStringLiteral("...");
    QSet<QString> m_openSections;
};

} // namespace tellwick
