#include "ui/look.h"

#include "shell/systemappearance.h"

namespace tellwick {

Look::Look(SystemAppearance &appearance, QObject *parent) : QObject(parent), m_appearance(appearance) {}

void Look::setThemeMode(const QString &mode)
{
    if (mode == m_themeMode)
        return;
    m_themeMode = mode;
    Q_EMIT changed();
}

bool Look::dark() const
{
    if (m_themeMode == QLatin1String("light"))
        return false;
    if (m_themeMode == QLatin1String("dark"))
        return true;
    return m_appearance.isDark();
}

void Look::systemAppearanceChanged()
{
    if (m_themeMode != QLatin1String("light") && m_themeMode != QLatin1String("dark"))
        Q_EMIT changed();
}

// Light mode takes the cream background row until backgrounds are chosable.
QColor Look::bg() const { return dark() ? QColor::fromRgba(0xFF10151C) : QColor::fromRgba(0xFFF2EEE4); }
QColor Look::panel() const { return dark() ? QColor::fromRgba(0xFF19212B) : QColor::fromRgba(0xFFFFFFFF); }
QColor Look::line() const { return dark() ? QColor::fromRgba(0xFF2A3542) : QColor::fromRgba(0xFFE3DED1); }
QColor Look::ink() const { return dark() ? QColor::fromRgba(0xFFEDF1F6) : QColor::fromRgba(0xFF121821); }
QColor Look::soft() const { return dark() ? QColor::fromRgba(0xFF8B99A9) : QColor::fromRgba(0xFF5A6876); }
QColor Look::scrollThumb() const { return dark() ? QColor::fromRgba(0x8C8B99A9) : QColor::fromRgba(0x99697C8E); }

} // namespace tellwick
