#pragma once

#include "ui/palette.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace tellwick {

class KeyValueStore;
class BrandColours;
class Scheduler;
class SystemAppearance;

// Theme mode, accent and background, and the palette roles the screens draw
// with. The roles follow the theme; while it is "system" they follow the
// desktop's appearance. Every role is worked out from the settings and the
// brand each time it is read: nothing is cached, so a change needs no
// invalidation, only the `changed` notice that makes the bindings read again.
class Look : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the main screen state")
    Q_PROPERTY(QString themeMode READ themeMode NOTIFY changed)
    Q_PROPERTY(QString accentKey READ accentKey NOTIFY changed)
    Q_PROPERTY(bool accentChosen READ accentChosen NOTIFY changed)
    Q_PROPERTY(double customHue READ customHue NOTIFY changed)
    Q_PROPERTY(QString backgroundKey READ backgroundKey NOTIFY changed)
    Q_PROPERTY(bool backgroundChosen READ backgroundChosen NOTIFY changed)
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(QColor bg READ bg NOTIFY changed)
    Q_PROPERTY(tellwick::BackgroundRow background READ background NOTIFY changed)
    Q_PROPERTY(QColor accent READ accent NOTIFY changed)
    Q_PROPERTY(QVariant brandAccent READ brandAccentValue NOTIFY changed) // a colour, or undefined
    Q_PROPERTY(QColor ink READ ink NOTIFY changed)
    Q_PROPERTY(QColor soft READ soft NOTIFY changed)
    Q_PROPERTY(QColor line READ line NOTIFY changed)
    Q_PROPERTY(QColor panel READ panel NOTIFY changed)
    Q_PROPERTY(QColor panel2 READ panel2 NOTIFY changed)
    Q_PROPERTY(QColor tint READ tint NOTIFY changed)
    Q_PROPERTY(QColor tint2 READ tint2 NOTIFY changed)
    Q_PROPERTY(QColor red READ red NOTIFY changed)
    Q_PROPERTY(QColor green READ green NOTIFY changed)
    Q_PROPERTY(QColor redText READ redText NOTIFY changed)
    Q_PROPERTY(QColor onAccent READ onAccent NOTIFY changed)
    Q_PROPERTY(QColor scrollThumb READ scrollThumb NOTIFY changed)
    Q_PROPERTY(QColor keyEdge READ keyEdge NOTIFY changed)
    Q_PROPERTY(QVariantList lift READ liftValue NOTIFY changed)           // of Shadow
    Q_PROPERTY(QVariantList keyShadow READ keyShadowValue NOTIFY changed) // of Shadow
    Q_PROPERTY(QColor callGreen READ callGreen CONSTANT)
    Q_PROPERTY(QColor hangUpRed READ hangUpRed CONSTANT)
    Q_PROPERTY(QColor notRegisteredAmber READ notRegisteredAmber CONSTANT)
    Q_PROPERTY(QVariantList tabs READ tabsValue CONSTANT)               // of TabEntry
    Q_PROPERTY(QVariantList themeModes READ themeModesValue CONSTANT)   // of ThemeModeRow
    Q_PROPERTY(QVariantList accents READ accentsValue CONSTANT)         // of AccentRow
    Q_PROPERTY(QVariantList backgrounds READ backgroundsValue CONSTANT) // of BackgroundRow
    // The clock the controls' timings run on (a tellwick::Scheduler).
    Q_PROPERTY(QObject *clock READ clock NOTIFY changed)
public:
    // Without a store nothing is read or written; the settings live in memory.
    explicit Look(SystemAppearance &appearance, QObject *parent = nullptr);
    Look(SystemAppearance &appearance, KeyValueStore &store, QObject *parent = nullptr);

    // Where the brand's accent and background come from (none: no brand).
    void setBrandSource(BrandColours *brand);
    // Tells whether the main screen is still shown; a restore that answers
    // after it has gone applies nothing. Without one, only the Look's own
    // lifetime counts.
    void setMountedCheck(std::function<bool()> mounted);
    // The scheduler the controls time their pressed looks with.
    void setClock(Scheduler *clock);
    QObject *clock() const;

    // Settings
    const QString &themeMode() const { return m_themeMode; }
    const QString &accentKey() const { return m_accentKey; }
    bool accentChosen() const { return m_accentChosen; }
    double customHue() const { return m_customHue; }
    const QString &backgroundKey() const { return m_backgroundKey; }
    bool backgroundChosen() const { return m_backgroundChosen; }

    // Sets the mode in memory only ("system", "light" or "dark"; anything
    // else is ignored). setTheme() also stores it.
    void setThemeMode(const QString &mode);

    // The settings screen's setters: each updates the state and repaints at
    // once, then writes the store; the task completes when the write has
    // finished or failed (failures are ignored). Values outside their tables
    // change nothing.
    QCoro::Task<> setTheme(QString mode);
    QCoro::Task<> setAccent(QString key);
    // Picks the custom accent with this hue (degrees, kept within 0 to 360).
    // The slider moves with `save` false and stores only the final hue.
    QCoro::Task<> setCustomHue(double hue, bool save = true);
    QCoro::Task<> setBackground(QString key);
    // The same for the settings screen: a tap on a theme, accent or
    // background; the hue slider moving (shown, not stored) and released.
    Q_INVOKABLE void chooseTheme(const QString &mode) { setTheme(mode); }
    Q_INVOKABLE void chooseAccent(const QString &key) { setAccent(key); }
    Q_INVOKABLE void slideHue(double hue) { setCustomHue(hue, false); }
    Q_INVOKABLE void releaseHue(double hue) { setCustomHue(hue, true); }
    Q_INVOKABLE void chooseBackground(const QString &key) { setBackground(key); }

    // Reads theme, accent, hue and background back, once at start; stored
    // values that are not valid leave the defaults.
    QCoro::Task<> restoreTheme();
    // The desktop's appearance changed: repaint when it is followed.
    void systemAppearanceChanged();

    // Roles
    bool dark() const;
    QColor bg() const;
    BackgroundRow background() const;
    QColor accent() const;
    std::optional<QColor> brandAccent() const;
    QColor ink() const;
    QColor soft() const;
    QColor line() const;
    QColor panel() const;
    QColor panel2() const;
    QColor tint() const;
    QColor tint2() const;
    QColor red() const;
    QColor green() const;
    QColor redText() const;
    QColor onAccent() const;
    QColor scrollThumb() const;
    QColor keyEdge() const;
    QList<Shadow> lift() const;
    QList<Shadow> keyShadow() const;
    static QColor callGreen() { return QColor::fromRgba(palette::CallGreen); }
    static QColor hangUpRed() { return QColor::fromRgba(palette::HangUpRed); }
    static QColor notRegisteredAmber() { return QColor::fromRgba(palette::NotRegisteredAmber); }

    Q_INVOKABLE QColor customAccentColour(bool dark) const;
    // Colour arithmetic for the screens: `from` moved `t` of the way toward
    // `to`; `top` painted over `bottom`; `c` at another opacity.
    Q_INVOKABLE static QColor mix(const QColor &from, const QColor &to, double t) { return palette::mix(from, to, t); }
    Q_INVOKABLE static QColor over(const QColor &top, const QColor &bottom) { return palette::over(top, bottom); }
    Q_INVOKABLE static QColor withOpacity(const QColor &c, double opacity) { return palette::withOpacity(c, opacity); }
    Q_INVOKABLE static double contrastOf(const QColor &a, const QColor &b) { return palette::contrastOf(a, b); }
    // The avatar's content for a name: its initials, and its colours in the
    // current mode.
    Q_INVOKABLE static QString initialsOf(const QString &name);
    Q_INVOKABLE QColor avatarBackground(const QString &name) const;
    Q_INVOKABLE QColor avatarForeground(const QString &name) const;

    QVariant brandAccentValue() const;
    QVariantList liftValue() const;
    QVariantList keyShadowValue() const;
    static QVariantList tabsValue();
    static QVariantList themeModesValue();
    static QVariantList accentsValue();
    static QVariantList backgroundsValue();

Q_SIGNALS:
    void changed();

private:
    bool stillShown() const;
    std::optional<QString> brandAccentText() const;
    std::optional<QString> brandBackground() const;

    SystemAppearance &m_appearance;
    QPointer<KeyValueStore> m_store;
    QPointer<BrandColours> m_brand;
    QMetaObject::Connection m_brandConnection;
    std::function<bool()> m_mounted;
    QPointer<Scheduler> m_clock;

    QString m_themeMode = QStringLiteral("system");
    QString m_accentKey = QStringLiteral("blue");
    bool m_accentChosen = false;
    double m_customHue = 212.0;
    QString m_backgroundKey = QStringLiteral("cream");
    bool m_backgroundChosen = false;
};

} // namespace tellwick
