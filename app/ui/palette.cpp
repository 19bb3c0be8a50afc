/*
 * Static tables for theme modes, backgrounds, accents and tabs, exposed as spans and searched
 * linearly by key, plus colour arithmetic on QColor. Luminance and contrast use the sRGB
 * relative-luminance formula and the contrast ratio. customAccent and the brand parsers rely on
 * that ratio: a colour is accepted only if it reaches MinContrast against the on-accent text or
 * SoftLight.
 */
#include "ui/palette.h"

#include <QtMath>

#include <algorithm>
#include <array>
#include <cmath>

namespace tellwick {

QLinearGradient Tone::gradient(const QRectF &box) const
{
    // Gradient points are relative to the box centre in half-extents: (0, 0) is the centre, (-1,
    // -1) the top-left corner and (1, 1) the bottom-right.
    const auto at = [&box](QPointF p) {
        return QPointF(box.center().x() + p.x() * box.width() / 2, box.center().y() + p.y() * box.height() / 2);
    };
    QLinearGradient g(at(gradientFrom()), at(gradientTo()));
    g.setColorAt(0, start);
    g.setColorAt(1, end);
    return g;
}

namespace palette {

namespace {

QColor argb(QRgb v)
{
    return QColor::fromRgba(v);
}

const std::array<ThemeModeRow, 3> &themeModeTable()
{
    // Function-local statics are built once on first use and live for the whole program, so spans
    // and row pointers handed out stay valid.
    static const std::array<ThemeModeRow, 3> table{{
        {QStringLiteral("system"), QStringLiteral("Follow the system"), QStringLiteral("Matches your device")},
        {QStringLiteral("light"), QStringLiteral("Light"), QStringLiteral("Dark text on white")},
        {QStringLiteral("dark"), QStringLiteral("Dark"), QStringLiteral("Easier at night")},
    }};
    return table;
}

const std::array<BackgroundRow, 9> &backgroundTable()
{
    const auto row = [](const char *key, const char *label, QRgb bg, QRgb line, QRgb panel2) {
        return BackgroundRow{QLatin1String(key), QLatin1String(label), argb(bg), argb(line), argb(panel2)};
    };
    static const std::array<BackgroundRow, 9> table{{
        row("cream", "Cream", 0xFFF2EEE4, 0xFFE3DED1, 0xFFFBFAF6),
        row("sand", "Sand", 0xFFF5EFE2, 0xFFE6DBC7, 0xFFFBF8F1),
        row("stone", "Stone", 0xFFF1F0EC, 0xFFDFDDD6, 0xFFF8F7F5),
        row("grey", "Grey", 0xFFEFF1F5, 0xFFDCE3EB, 0xFFF7F8FA),
        row("white", "Off-white", 0xFFFAFAFA, 0xFFE6E8EC, 0xFFF4F5F7),
        row("mint", "Mint", 0xFFEAF3EE, 0xFFD3E4DA, 0xFFF5FAF7),
        row("sky", "Sky", 0xFFEAF1F8, 0xFFD3E1EE, 0xFFF5F9FC),
        row("lilac", "Lilac", 0xFFF0EDF7, 0xFFDED8EC, 0xFFF8F6FC),
        row("rose", "Rose", 0xFFF8EDEE, 0xFFEBD9DB, 0xFFFCF6F7),
    }};
    return table;
}

const std::array<AccentRow, 9> &accentTable()
{
    const auto row = [](const char *key, QRgb dark, QRgb light) {
        // The label is the key with its first letter upper-cased: "blue" becomes "Blue".
        QString label = QLatin1String(key);
        label[0] = label[0].toUpper();
        return AccentRow{QLatin1String(key), label, argb(dark), argb(light)};
    };
    static const std::array<AccentRow, 9> table{{
        row("blue", 0xFF3B82F6, 0xFF2563EB),
        row("sky", 0xFF38BDF8, 0xFF0369A1),
        row("teal", 0xFF14B8A6, 0xFF0F766E),
        row("green", 0xFF22C55E, 0xFF15803D),
        row("amber", 0xFFFBBF24, 0xFFB45309),
        row("orange", 0xFFFB923C, 0xFFC2410C),
        row("pink", 0xFFF472B6, 0xFFDB2777),
        row("purple", 0xFFA78BFA, 0xFF7C3AED),
        row("slate", 0xFF94A3B8, 0xFF475569),
    }};
    return table;
}

const std::array<TabEntry, 6> &tabTable()
{
    const auto row = [](const char *label, const char *icon, QRgb start, QRgb end) {
        return TabEntry{QLatin1String(label), QLatin1String(icon), Tone{argb(start), argb(end)}};
    };
    static const std::array<TabEntry, 6> table{{
        row("Keypad", "dialpad", 0xFF0EA5E9, 0xFF0369A1),
        row("Contacts", "contacts", 0xFFFB923C, 0xFFEA580C),
        row("Recents", "history", 0xFFA78BFA, 0xFF7C3AED),
        row("Chat", "chat", 0xFF2DD4BF, 0xFF0F766E),
        row("Messages", "mail", 0xFF818CF8, 0xFF4F46E5),
        row("Settings", "settings", 0xFF94A3B8, 0xFF475569),
    }};
    return table;
}

double linearChannel(int v)
{
    const double c = v / 255.0;
    // Converts an 8-bit sRGB channel to linear light: 0 maps to 0 and 255 to 1.
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

int channel(double unit)
{
    // Rounds and clamps: 0.5 gives 128 (127.5 rounds away from zero), and 1.2 gives 255.
    return std::clamp(static_cast<int>(std::lround(unit * 255.0)), 0, 255);
}

bool isHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
}

} // namespace

std::span<const ThemeModeRow> themeModes()
{
    return themeModeTable();
}

std::span<const BackgroundRow> backgrounds()
{
    return backgroundTable();
}

std::span<const AccentRow> accents()
{
    return accentTable();
}

std::span<const TabEntry> tabs()
{
    return tabTable();
}

bool isThemeMode(const QString &key)
{
    for (const ThemeModeRow &m : themeModeTable()) {
        if (m.key == key)
            return true;
    }
    return false;
}

const BackgroundRow *findBackground(const QString &key)
{
    for (const BackgroundRow &row : backgroundTable()) {
        if (row.key == key)
            return &row;
    }
    return nullptr;
}

const AccentRow *findAccent(const QString &key)
{
    for (const AccentRow &row : accentTable()) {
        if (row.key == key)
            return &row;
    }
    return nullptr;
}

double relativeLuminance(const QColor &c)
{
    const QColor rgb = c.toRgb();
    return 0.2126 * linearChannel(rgb.red()) + 0.7152 * linearChannel(rgb.green()) + 0.0722 * linearChannel(rgb.blue());
}

double contrastOf(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    // The result lies between 1 and 21. White on black gives 1.05 / 0.05 = 21; argument order does
    // not matter.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor fromHsl(double hue, double saturation, double lightness)
{
    // The hue is wrapped into [0, 360): -30 becomes 330 and 360 becomes 0.
    hue = std::fmod(hue, 360.0);
    if (hue < 0)
        hue += 360.0;
    const double chroma = (1.0 - std::abs(2.0 * lightness - 1.0)) * saturation;
    const double secondary = chroma * (1.0 - std::abs(std::fmod(hue / 60.0, 2.0) - 1.0));
    const double match = lightness - chroma / 2.0;
    double r = 0, g = 0, b = 0;
    if (hue < 60) {
        r = chroma, g = secondary;
    } else if (hue < 120) {
        r = secondary, g = chroma;
    } else if (hue < 180) {
        g = chroma, b = secondary;
    } else if (hue < 240) {
        g = secondary, b = chroma;
    } else if (hue < 300) {
        r = secondary, b = chroma;
    } else {
        r = chroma, b = secondary;
    }
    // Worked example: hue 0, saturation 1, lightness 0.5 gives chroma 1, secondary 0 and match 0,
    // so the result is (255, 0, 0).
    return QColor(channel(r + match), channel(g + match), channel(b + match));
}

QColor mix(const QColor &from, const QColor &to, double t)
{
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    const auto lerp = [t](int x, int y) {
        // t is not clamped, but each channel is, so t past 1 stops at the ends. Black to white at
        // 0.5 gives 128.
        return std::clamp(static_cast<int>(std::lround(x + (y - x) * t)), 0, 255);
    };
    return QColor(lerp(a.red(), b.red()), lerp(a.green(), b.green()), lerp(a.blue(), b.blue()),
                  lerp(a.alpha(), b.alpha()));
}

QColor over(const QColor &top, const QColor &bottom)
{
    const QColor t = top.toRgb();
    const QColor b = bottom.toRgb();
    const double ta = t.alphaF();
    const double ba = b.alphaF();
    // Source-over compositing on non-premultiplied colours. Two fully transparent inputs give
    // transparent black instead of dividing by zero.
    const double a = ta + ba * (1 - ta);
    if (a <= 0)
        return QColor(0, 0, 0, 0);
    const auto blend = [&](int tc, int bc) {
        // For example, half-transparent white over opaque black gives alpha 1 and channels (255 ×
        // 0.5) / 1 = 127.5, rounded to 128.
        return std::clamp(static_cast<int>(std::lround((tc * ta + bc * ba * (1 - ta)) / a)), 0, 255);
    };
    return QColor(blend(t.red(), b.red()), blend(t.green(), b.green()), blend(t.blue(), b.blue()), channel(a));
}

QColor withOpacity(const QColor &c, double opacity)
{
    // The alpha is replaced, not multiplied: a colour already at alpha 128 is still 128 at opacity
    // 0.5.
    QColor out = c.toRgb();
    out.setAlpha(channel(opacity));
    return out;
}

QColor onAccent(bool dark)
{
    return argb(dark ? OnAccentDark : OnAccentLight);
}

QColor customAccent(double hue, bool dark)
{
    const double saturation = dark ? 0.74 : 0.80;
    const QColor text = onAccent(dark);
    QColor candidate;
    for (int i = 0; i < 25; ++i) {
        // Lightness steps 0.015 per try: dark mode goes up from 0.52 to 0.88, light mode down from
        // 0.50 to 0.14, over at most 25 tries.
        const double lightness = dark ? 0.52 + 0.015 * i : 0.50 - 0.015 * i;
        candidate = fromHsl(hue, saturation, lightness);
        if (contrastOf(candidate, text) >= MinContrast)
            return candidate;
    }
    // If no lightness reaches MinContrast, the last candidate is returned even though it falls
    // short.
    return candidate;
}

std::optional<QColor> parseBrandColour(const QString &text)
{
    // Every '#' is removed wherever it appears, then whitespace is trimmed. "#1a2b3c" and " 1A2B3C
    // " pass, while "#abc" fails the six-digit rule.
    QString digits = text;
    digits.remove(QLatin1Char('#'));
    digits = digits.trimmed();
    if (digits.size() != 6 || !std::all_of(digits.cbegin(), digits.cend(), isHexDigit))
        return std::nullopt;
    // The parsed colour is always fully opaque.
    return QColor::fromRgb(0xFF000000u | digits.toUInt(nullptr, 16));
}

std::optional<QColor> brandAccent(const std::optional<QString> &text, bool dark)
{
    if (!text)
        return std::nullopt;
    const std::optional<QColor> colour = parseBrandColour(*text);
    // A colour that parses but lacks contrast with the on-accent text is treated as no brand
    // accent, so accent() falls back.
    if (!colour || contrastOf(*colour, onAccent(dark)) < MinContrast)
        return std::nullopt;
    return colour;
}

std::optional<BackgroundRow> brandBackground(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    // A matching table key wins before any hex parsing is tried.
    if (const BackgroundRow *row = findBackground(*text))
        return *row;
    const std::optional<QColor> colour = parseBrandColour(*text);
    if (!colour || contrastOf(*colour, argb(SoftLight)) < MinContrast)
        return std::nullopt;
    return BackgroundRow{QString(), QStringLiteral("Brand"), *colour, mix(*colour, Qt::black, 0.12),
                         mix(*colour, Qt::white, 0.55)};
}

} // namespace palette
} // namespace tellwick
