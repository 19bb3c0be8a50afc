#include "settings/appinfo.h"

namespace tellwick {

QString AppInfo::versionText(const QString &version, const QString &buildNumber)
{
    const QString build = buildNumber.trimmed();
    return build.isEmpty() ? version : version + u'+' + build;
}

void AppInfo::loadAppVersion()
{
    setVersion(QStringLiteral(TELLWICK_VERSION), QStringLiteral(TELLWICK_BUILD_NUMBER));
}

void AppInfo::setVersion(const QString &version, const QString &buildNumber)
{
    if (version.trimmed().isEmpty())
        return;
    m_appVersion = versionText(version, buildNumber);
    Q_EMIT changed();
}

QStringList AppInfo::openSections() const
{
    QStringList titles(m_openSections.begin(), m_openSections.end());
    titles.sort();
    return titles;
}

void AppInfo::toggleSection(const QString &title)
{
    if (!m_openSections.remove(title))
        m_openSections.insert(title);
    Q_EMIT changed();
}

} // namespace tellwick
