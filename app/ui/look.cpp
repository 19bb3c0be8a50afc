/*
 * Keeps the theme mode, accent key, custom hue and background key, plus flags for whether the user
 * picked the accent and background. Every colour role is computed on read from these, the
 * desktop's dark state and an optional brand source. The setters change memory and emit changed
 * before awaiting the store write, so the screen updates even if the write fails. restoreTheme
 * reads the four stored values one after another, validates each on its own and applies them in
 * one step. Brand colours apply only while the matching chosen flag is false.
 */
#include "ui/look.h"

#include "ui/brandcolours.h"
#include "ui/systemappearance.h"
#include "core/scheduler.h"
#include "store/keyvaluestore.h"
#include "ui/avatar.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace tellwick {

namespace {

// The hue is stored apart from the accent key; the accent key reads "custom" when the hue is the
// one in use.
const QString ThemeKey = QStringLiteral("tellwick.softphone.theme");
const QString AccentKey = QStringLiteral("tellwick.softphone.accent");
const QString HueKey = QStringLiteral("tellwick.softphone.accent.hue");
const QString BackgroundKey = QStringLiteral("tellwick.softphone.background");

// This key is not in the accent table; isAccentKey accepts it, and accent() then builds the colour
// from m_customHue.
const QString Custom = QStringLiteral("custom");

QColor argb(QRgb v)
{
    return QColor::fromRgba(v);
}

QColor pick(bool dark, QRgb darkValue, QRgb lightValue)
{
    return argb(dark ? darkValue : lightValue);
}

bool isAccentKey(const QString &key)
{
    return key == Custom || palette::findAccent(key);
}

// Wraps each row in a QVariant so QML receives a plain list.
template<typename Rows>
QVariantList toList(const Rows &rows)
{
    QVariantList list;
    list.reserve(qsizetype(std::size(rows)));
    for (const auto &row : rows)
        list.append(QVariant::fromValue(row));
    return list;
}

} // namespace

Look::Look(SystemAppearance &appearance, QObject *parent) : QObject(parent), m_appearance(appearance) {}

Look::Look(SystemAppearance &appearance, KeyValueStore &store, QObject *parent)
    : QObject(parent), m_appearance(appearance), m_store(&store)
{
}

// The previous source's connection is dropped first, so an old brand no longer triggers repaints.
// changed fires even for a null source, because the roles then fall back to the user's or default
// choices.
void Look::setBrandSource(BrandColours *brand)
{
    if (brand == m_brand)
        return;
    disconnect(m_brandConnection);
    m_brand = brand;
    if (brand)
        m_brandConnection = connect(brand, &BrandColours::changed, this, &Look::changed);
    Q_EMIT changed();
}

void Look::setMountedCheck(std::function<bool()> mounted)
{
    m_mounted = std::move(mounted);
}

void Look::setClock(Scheduler *clock)
{
    if (clock == m_clock)
        return;
    m_clock = clock;
    Q_EMIT changed();
}

QObject *Look::clock() const
{
    return m_clock.data();
}

bool Look::stillShown() const
{
    // With no check set this is always true, so a finished restore is applied whenever the Look
    // still exists.
    return !m_mounted || m_mounted();
}

std::optional<QString> Look::brandAccentText() const
{
    return m_brand ? m_brand->accentText() : std::nullopt;
}

std::optional<QString> Look::brandBackground() const
{
    return m_brand ? m_brand->background() : std::nullopt;
}

// --- Settings ---------------------------------------------------------------

void Look::setThemeMode(const QString &mode)
{
    if (!palette::isThemeMode(mode) || mode == m_themeMode)
        return;
    m_themeMode = mode;
    Q_EMIT changed();
}

QCoro::Task<> Look::setTheme(QString mode)
{
    if (!palette::isThemeMode(mode))
        co_return;
    setThemeMode(mode);
    if (QPointer<KeyValueStore> store = m_store)
        co_await store->setString(ThemeKey, mode);
}

QCoro::Task<> Look::setAccent(QString key)
{
    if (!isAccentKey(key))
        co_return;
    // Any accepted key, including "custom", marks the accent as chosen, which stops a brand accent
    // from overriding it.
    m_accentKey = key;
    m_accentChosen = true;
    Q_EMIT changed();
    if (QPointer<KeyValueStore> store = m_store)
        co_await store->setString(AccentKey, key);
}

QCoro::Task<> Look::setCustomHue(double hue, bool save)
{
    // A hue the restore would refuse is never set or stored.
    if (!std::isfinite(hue))
        co_return;
    // Out-of-range hues are pinned rather than refused: 400 becomes 360 and -5 becomes 0.
    m_customHue = std::clamp(hue, 0.0, 360.0);
    m_accentKey = Custom;
    m_accentChosen = true;
    Q_EMIT changed();
    // Slider moves stop here, so only the released hue reaches the store.
    if (!save)
        co_return;
    QPointer<KeyValueStore> store = m_store;
    if (!store)
        co_return;
    // The hue is written before the key. If the store goes away between the two writes, the hue is
    // saved but the stored accent key keeps its old value.
    co_await store->setDouble(HueKey, m_customHue);
    if (store)
        co_await store->setString(AccentKey, Custom);
}

QCoro::Task<> Look::setBackground(QString key)
{
    if (!palette::findBackground(key))
        co_return;
    m_backgroundKey = key;
    m_backgroundChosen = true;
    Q_EMIT changed();
    if (QPointer<KeyValueStore> store = m_store)
        co_await store->setString(BackgroundKey, key);
}

// After each read, a store that has gone ends the restore with nothing applied. Liveness and
// stillShown are checked only after the last read, because the state is written only after that
// point.
QCoro::Task<> Look::restoreTheme()
{
    QPointer<KeyValueStore> store = m_store;
    if (!store)
        co_return;
    QPointer<Look> self(this);
    const std::optional<QString> theme = co_await store->getString(ThemeKey);
    if (!store)
        co_return;
    const std::optional<QString> accent = co_await store->getString(AccentKey);
    if (!store)
        co_return;
    const std::optional<QString> background = co_await store->getString(BackgroundKey);
    if (!store)
        co_return;
    const std::optional<double> hue = co_await store->getDouble(HueKey);
    if (!self || !self->stillShown())
        co_return;

    if (theme && palette::isThemeMode(*theme))
        m_themeMode = *theme;
    // Unlike setCustomHue, a stored hue outside 0 to 360 is dropped rather than clamped. It is
    // applied even when the stored accent is not "custom".
    if (hue && *hue >= 0.0 && *hue <= 360.0)
        m_customHue = *hue;
    if (accent && isAccentKey(*accent)) {
        m_accentKey = *accent;
        m_accentChosen = true;
    }
    // A restored background counts as chosen, so from then on a brand background is no longer
    // used.
    if (background && palette::findBackground(*background)) {
        m_backgroundKey = *background;
        m_backgroundChosen = true;
    }
    Q_EMIT changed();
}

void Look::systemAppearanceChanged()
{
    // Only "system" reaches here, because setThemeMode and the restore accept only the three
    // modes.
    if (m_themeMode != QLatin1String("light") && m_themeMode != QLatin1String("dark"))
        Q_EMIT changed();
}

// --- Roles ------------------------------------------------------------------

bool Look::dark() const
{
    if (m_themeMode == QLatin1String("light"))
        return false;
    if (m_themeMode == QLatin1String("dark"))
        return true;
    return m_appearance.isDark();
}

BackgroundRow Look::background() const
{
    // Precedence is brand background (only while unchosen and acceptable to
    // palette::brandBackground), then the stored key, then "cream", which is in the table.
    if (!m_backgroundChosen) {
        if (std::optional<BackgroundRow> brand = palette::brandBackground(brandBackground()))
            return *brand;
    }
    if (const BackgroundRow *row = palette::findBackground(m_backgroundKey))
        return *row;
    return *palette::findBackground(QStringLiteral("cream"));
}

QColor Look::bg() const
{
    // In dark mode the background table is ignored; bg, line and panel2 use fixed dark values.
    return dark() ? argb(0xFF10151C) : background().bg;
}

QColor Look::line() const
{
    return dark() ? argb(0xFF2A3542) : background().line;
}

QColor Look::panel2() const
{
    return dark() ? argb(0xFF141B23) : background().panel2;
}

QColor Look::customAccentColour(bool dark) const
{
    return palette::customAccent(m_customHue, dark);
}

std::optional<QColor> Look::brandAccent() const
{
    return palette::brandAccent(brandAccentText(), dark());
}

QColor Look::accent() const
{
    const bool isDark = dark();
    // A custom accent beats the brand. Otherwise the order is brand (while unchosen and contrast
    // passes), then the table row, then "blue".
    if (m_accentKey == Custom)
        return customAccentColour(isDark);
    if (!m_accentChosen) {
        if (std::optional<QColor> brand = palette::brandAccent(brandAccentText(), isDark))
            return *brand;
    }
    const AccentRow *row = palette::findAccent(m_accentKey);
    if (!row)
        row = palette::findAccent(QStringLiteral("blue"));
    return isDark ? row->dark : row->light;
}

QColor Look::panel() const { return pick(dark(), 0xFF19212B, 0xFFFFFFFF); }
QColor Look::ink() const { return pick(dark(), 0xFFEDF1F6, 0xFF121821); }
QColor Look::soft() const { return pick(dark(), 0xFF8B99A9, palette::SoftLight); }
QColor Look::onAccent() const { return palette::onAccent(dark()); }
QColor Look::red() const { return pick(dark(), 0xFFE5484D, 0xFFD03539); }
QColor Look::redText() const { return pick(dark(), 0xFFF87171, 0xFFD03539); }
QColor Look::green() const { return pick(dark(), 0xFF23A45D, 0xFF15803D); }
QColor Look::scrollThumb() const { return pick(dark(), 0x8C8B99A9, 0x99697C8E); }

// The accent with its alpha replaced: 0.12 gives alpha 31, and 0.09 gives 23.
QColor Look::tint() const
{
    return palette::withOpacity(accent(), dark() ? 0.12 : 0.09);
}

QColor Look::tint2() const
{
    return palette::withOpacity(accent(), dark() ? 0.22 : 0.18);
}

QColor Look::keyEdge() const
{
    // The line colour moved 34 % (dark) or 30 % (light) of the way toward the accent.
    return palette::mix(line(), accent(), dark() ? 0.34 : 0.30);
}

QList<Shadow> Look::lift() const
{
    // Dark mode uses one shadow and light mode two, so QML must handle lists of either length.
    if (dark())
        return {Shadow{argb(0x59000000), {0, 10}, 30, 0}};
    return {Shadow{argb(0x0D121821), {0, 1}, 2, 0}, Shadow{argb(0x0F121821), {0, 8}, 24, 0}};
}

QList<Shadow> Look::keyShadow() const
{
    if (dark())
        return {Shadow{argb(0x59000000), {0, 3}, 8, 0}};
    return {Shadow{argb(0x0F121821), {0, 1}, 2, 0}, Shadow{argb(0x12121821), {0, 4}, 10, 0}};
}

// --- Avatar -----------------------------------------------------------------

QString Look::initialsOf(const QString &name)
{
    return tellwick::initialsOf(name);
}

QColor Look::avatarBackground(const QString &name) const
{
    return avatarToneFor(name).background(dark());
}

QColor Look::avatarForeground(const QString &name) const
{
    return avatarToneFor(name).foreground(dark());
}

// --- For QML ----------------------------------------------------------------

QVariant Look::brandAccentValue() const
{
    const std::optional<QColor> colour = brandAccent();
    // An invalid QVariant reaches QML as undefined when no brand colour is set or it fails the
    // contrast check.
    return colour ? QVariant(*colour) : QVariant();
}

QVariantList Look::liftValue() const
{
    return toList(lift());
}

QVariantList Look::keyShadowValue() const
{
    return toList(keyShadow());
}

// These lists come from the static palette tables, which is why the matching properties are
// CONSTANT.
QVariantList Look::tabsValue()
{
    return toList(palette::tabs());
}

QVariantList Look::themeModesValue()
{
    return toList(palette::themeModes());
}

QVariantList Look::accentsValue()
{
    return toList(palette::accents());
}

QVariantList Look::backgroundsValue()
{
    return toList(palette::backgrounds());
}

} // namespace tellwick
