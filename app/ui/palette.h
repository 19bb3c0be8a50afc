#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QList>
#include <QMetaType>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>
#include <span>

// The colour arithmetic behind the palette, and its fixed tables. Everything
// here is pure: the same inputs always give the same colours, so the roles
// can be recomputed on every access without a cache to keep in step.

namespace tellwick {

// A drop shadow as the screens draw it (offsets and blur in logical units).
struct Shadow {
    Q_GADGET
    Q_PROPERTY(QColor color MEMBER color)
    Q_PROPERTY(QPointF offset MEMBER offset)
    Q_PROPERTY(qreal blur MEMBER blur)
    Q_PROPERTY(qreal spread MEMBER spread)
public:
    QColor color;
    QPointF offset;
    qreal blur = 0;
    qreal spread = 0;

    friend bool operator==(const Shadow &, const Shadow &) = default;
};

// A pair of colours, the lighter `start` and the deeper `end`, drawn as a
// gradient from just left of the top centre to just right of the bottom
// centre.
struct Tone {
    Q_GADGET
    Q_PROPERTY(QColor start MEMBER start)
    Q_PROPERTY(QColor end MEMBER end)
    Q_PROPERTY(QPointF gradientFrom READ gradientFrom)
    Q_PROPERTY(QPointF gradientTo READ gradientTo)
public:
    QColor start;
    QColor end;

    // The gradient's end points in box-relative coordinates: -1 is the left
    // or top edge, 1 the right or bottom edge.
    static QPointF gradientFrom() { return {-0.35, -1.0}; }
    static QPointF gradientTo() { return {0.35, 1.0}; }
    // The gradient laid over `box`.
    QLinearGradient gradient(const QRectF &box) const;

    friend bool operator==(const Tone &, const Tone &) = default;
};

// One of the six tabs of the navigation, in display order.
struct TabEntry {
    Q_GADGET
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(tellwick::Tone tone MEMBER tone)
public:
    QString label;
    QString icon; // a Material Icons ligature
    Tone tone;
};

// A window background choice: the colours of the window, of lines and of the
// secondary panel (light mode only).
struct BackgroundRow {
    Q_GADGET
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QColor bg MEMBER bg)
    Q_PROPERTY(QColor line MEMBER line)
    Q_PROPERTY(QColor panel2 MEMBER panel2)
public:
    QString key; // empty for the brand's own row
    QString label;
    QColor bg;
    QColor line;
    QColor panel2;

    friend bool operator==(const BackgroundRow &, const BackgroundRow &) = default;
};

// An accent choice with its colour in each mode.
struct AccentRow {
    Q_GADGET
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QColor dark MEMBER dark)
    Q_PROPERTY(QColor light MEMBER light)
public:
    QString key;
    QString label; // the key with its first letter in upper case
    QColor dark;
    QColor light;
};

// A theme mode as the settings screen lists it.
struct ThemeModeRow {
    Q_GADGET
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString description MEMBER description)
public:
    QString key;
    QString label;
    QString description;
};

namespace palette {

// Colours that keep their meaning whatever the mode or accent.
inline constexpr QRgb CallGreen = 0xFF15803D;
inline constexpr QRgb HangUpRed = 0xFFD03539;
inline constexpr QRgb NotRegisteredAmber = 0xFFE0A030;

// Text on accent-filled surfaces; accents must stay readable under it.
inline constexpr QRgb OnAccentDark = 0xFF0A0F16;
inline constexpr QRgb OnAccentLight = 0xFFFFFFFF;
// Light mode's secondary text; a brand background must keep it readable.
inline constexpr QRgb SoftLight = 0xFF5A6876;

// The contrast every readability check asks for.
inline constexpr double MinContrast = 4.5;

std::span<const ThemeModeRow> themeModes();
std::span<const BackgroundRow> backgrounds();
std::span<const AccentRow> accents();
std::span<const TabEntry> tabs();

bool isThemeMode(const QString &key);
// nullptr when the key is not in the table.
const BackgroundRow *findBackground(const QString &key);
const AccentRow *findAccent(const QString &key);

// Relative luminance of an sRGB colour (alpha ignored), 0 to 1.
double relativeLuminance(const QColor &c);
// Contrast ratio of two colours, 1 to 21.
double contrastOf(const QColor &a, const QColor &b);

// An opaque colour from hue (degrees), saturation and lightness (0 to 1),
// each 8-bit channel rounded.
QColor fromHsl(double hue, double saturation, double lightness);
// `from` moved `t` (0 to 1) of the way toward `to`, channel by channel
// (alpha included), each channel rounded.
QColor mix(const QColor &from, const QColor &to, double t);
// `top` painted over `bottom` (source-over), as one colour.
QColor over(const QColor &top, const QColor &bottom);
// `c` with its opacity replaced.
QColor withOpacity(const QColor &c, double opacity);

QColor onAccent(bool dark);
// The readable accent for a hue: the first of 25 lightness steps that keeps
// on-accent text at the minimum contrast, else the last step.
QColor customAccent(double hue, bool dark);

// Six hexadecimal digits RRGGBB, with any number of "#" anywhere and white
// space around; anything else is no colour.
std::optional<QColor> parseBrandColour(const QString &text);
// The brand's accent when on-accent text of the mode stays readable on it.
std::optional<QColor> brandAccent(const std::optional<QString> &text, bool dark);
// The brand's background: a key of the table, or a colour that keeps the
// light mode's secondary text readable, with its line and panel mixed from it.
std::optional<BackgroundRow> brandBackground(const std::optional<QString> &text);

} // namespace palette
} // namespace tellwick
