// The palette roles as the screens read them, the accent and background in
// force with and without a brand, and the settings' round trip through the
// store: the setters' writes and the restore's checks.

#include "ui/brandcolours.h"
#include "ui/systemappearance.h"
#include "store/keyvaluestore.h"
#include "ui/look.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace tellwick;

namespace {

// The store keys Look reads and writes; the tests read them back directly to check what each
// setter stored.
const QString ThemeKey = QStringLiteral("tellwick.softphone.theme");
const QString AccentKey = QStringLiteral("tellwick.softphone.accent");
const QString HueKey = QStringLiteral("tellwick.softphone.accent.hue");
const QString BackgroundKey = QStringLiteral("tellwick.softphone.background");

// Every colour in these tables is written as 0xAARRGGBB, alpha first.
QColor argb(QRgb v)
{
    return QColor::fromRgba(v);
}

// A Look over a store in a folder of its own, with a brand it can be given.
struct Fixture {
    // dir is declared before store, so the folder exists when the store is opened in it; store and
    // appearance are built before look, which is constructed over them.
    Fixture() : store(dir.filePath(QStringLiteral("store.json"))), look(appearance, store)
    {
        look.setBrandSource(&brand);
    }

    // setTheme returns a task; waiting for it makes the mode change and its write complete before
    // the test reads colours.
    void setMode(bool dark) { QCoro::waitFor(look.setTheme(dark ? QStringLiteral("dark") : QStringLiteral("light"))); }

    // A second Look over the same stored file, as after a restart.
    struct Restarted {
        // The same order as Fixture: store, appearance and brand are built before the Look that
        // uses them.
        explicit Restarted(const QString &path) : store(path), look(appearance, store) { look.setBrandSource(&brand); }
        KeyValueStore store;
        SystemAppearance appearance;
        BrandColours brand;
        Look look;
    };
    // The first store is flushed before a second store opens the same path, and the new Look has
    // restored its settings before it is returned.
    std::unique_ptr<Restarted> restart()
    {
        store.flush();
        auto next = std::make_unique<Restarted>(store.filePath());
        QCoro::waitFor(next->look.restoreTheme());
        return next;
    }

    QTemporaryDir dir;
    KeyValueStore store;
    SystemAppearance appearance;
    BrandColours brand;
    Look look;
};

} // namespace

class TestLook : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Delivers whatever events a test left queued before the next test starts.
    void cleanup()
    {
        QCoreApplication::processEvents();
    }

    // Every colour role, read through its property the way QML binds it,
    // with the default settings ("blue" accent, "cream" background).
    void roles_data()
    {
        QTest::addColumn<QByteArray>("role");
        QTest::addColumn<QColor>("dark");
        QTest::addColumn<QColor>("light");

        // Each row is named after its role, which is also the property name read on the Look.
        const auto row = [](const char *role, QRgb dark, QRgb light) {
            QTest::newRow(role) << QByteArray(role) << argb(dark) << argb(light);
        };
        row("bg", 0xFF10151C, 0xFFF2EEE4);
        row("line", 0xFF2A3542, 0xFFE3DED1);
        row("panel", 0xFF19212B, 0xFFFFFFFF);
        row("panel2", 0xFF141B23, 0xFFFBFAF6);
        row("ink", 0xFFEDF1F6, 0xFF121821);
        row("soft", 0xFF8B99A9, 0xFF5A6876);
        row("onAccent", 0xFF0A0F16, 0xFFFFFFFF);
        row("red", 0xFFE5484D, 0xFFD03539);
        row("redText", 0xFFF87171, 0xFFD03539);
        row("green", 0xFF23A45D, 0xFF15803D);
        row("scrollThumb", 0x8C8B99A9, 0x99697C8E);
        row("accent", 0xFF3B82F6, 0xFF2563EB);
        // The accent at opacity 0.12 / 0.09 and 0.22 / 0.18 (alpha rounded).
        row("tint", 0x1F3B82F6, 0x172563EB);
        row("tint2", 0x383B82F6, 0x2E2563EB);
        // The line mixed 34 % (dark) or 30 % (light) toward the accent.
        row("keyEdge", 0xFF304F7F, 0xFFAAB9D9);
        // These three keep one value in both modes.
        row("callGreen", 0xFF15803D, 0xFF15803D);
        row("hangUpRed", 0xFFD03539, 0xFFD03539);
        row("notRegisteredAmber", 0xFFE0A030, 0xFFE0A030);
    }

    void roles()
    {
        QFETCH(QByteArray, role);
        Fixture f;
        f.setMode(true);
        // setMode(true) forces dark whatever the desktop's appearance.
        QVERIFY(f.look.property("dark").toBool());
        // property() reads the role by name, as a QML binding does, so each role must also be
        // exposed as a property.
        QTEST(f.look.property(role).value<QColor>(), "dark");
        f.setMode(false);
        // The same Look is switched to light, so every role must follow the mode change.
        QTEST(f.look.property(role).value<QColor>(), "light");
    }

    void shadows_data()
    {
        QTest::addColumn<QByteArray>("role");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QList<Shadow>>("shadows");

        // Each Shadow is colour, offset, blur and spread; light mode stacks two layers, dark mode
        // one.
        QTest::newRow("lift, dark") << QByteArray("lift") << true << QList<Shadow>{{argb(0x59000000), {0, 10}, 30, 0}};
        QTest::newRow("lift, light") << QByteArray("lift") << false
                                     << QList<Shadow>{{argb(0x0D121821), {0, 1}, 2, 0}, {argb(0x0F121821), {0, 8}, 24, 0}};
        QTest::newRow("keyShadow, dark") << QByteArray("keyShadow") << true
                                         << QList<Shadow>{{argb(0x59000000), {0, 3}, 8, 0}};
        QTest::newRow("keyShadow, light") << QByteArray("keyShadow") << false
                                          << QList<Shadow>{{argb(0x0F121821), {0, 1}, 2, 0}, {argb(0x12121821), {0, 4}, 10, 0}};
    }

    void shadows()
    {
        QFETCH(QByteArray, role);
        QFETCH(bool, dark);
        QFETCH(QList<Shadow>, shadows);
        Fixture f;
        f.setMode(dark);
        QList<Shadow> read;
        // The property is a list of QVariants each holding a Shadow; the comparison is in order,
        // so layer order counts.
        for (const QVariant &v : f.look.property(role).toList())
            read << v.value<Shadow>();
        QCOMPARE(read, shadows);
    }

    // Custom beats an unchosen brand, which beats the table; a brand accent
    // that fails its contrast in a mode gives way to the table there.
    void accentInForce()
    {
        Fixture f;
        // This brand colour holds in light mode but not in dark, where the table's blue takes over
        // and brandAccent reads as no value at all.
        f.brand.setAccentText(QStringLiteral("#1F5FD0"));
        f.setMode(false);
        QCOMPARE(f.look.accent(), argb(0xFF1F5FD0));
        QCOMPARE(f.look.property("brandAccent").value<QColor>(), argb(0xFF1F5FD0));
        f.setMode(true);
        QCOMPARE(f.look.accent(), argb(0xFF3B82F6));
        QVERIFY(!f.look.property("brandAccent").isValid());

        f.setMode(false);
        // A chosen table accent beats the brand even where the brand accent passes its contrast.
        QCoro::waitFor(f.look.setAccent(QStringLiteral("teal")));
        QCOMPARE(f.look.accent(), argb(0xFF0F766E));
        QVERIFY(f.look.brandAccent()); // still readable, no longer in force

        // Setting a hue switches the accent to custom; that hue gives a different colour in dark,
        // as customAccentColour(true) shows.
        QCoro::waitFor(f.look.setCustomHue(212));
        QCOMPARE(f.look.accentKey(), QStringLiteral("custom"));
        QCOMPARE(f.look.accent(), argb(0xFF1975DF));
        QCOMPARE(f.look.customAccentColour(true), argb(0xFF2A7FDF));
        f.setMode(true);
        QCOMPARE(f.look.accent(), argb(0xFF2A7FDF));
    }

    // In light mode: an unchosen brand background (a key or a readable
    // colour) applies; a chosen background wins over it; dark mode ignores
    // backgrounds altogether.
    void backgroundInForce_data()
    {
        QTest::addColumn<QString>("brand");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QColor>("bg");
        QTest::addColumn<QColor>("line");
        QTest::addColumn<QColor>("panel2");

        // An empty brand or chosen column means none is set.
        QTest::newRow("no brand, default cream") << "" << "" << argb(0xFFF2EEE4) << argb(0xFFE3DED1) << argb(0xFFFBFAF6);
        QTest::newRow("brand white") << "FFFFFF" << "" << argb(0xFFFFFFFF) << argb(0xFFE0E0E0) << argb(0xFFFFFFFF);
        // A black brand background is refused, leaving the default cream.
        QTest::newRow("brand black refused") << "000000" << "" << argb(0xFFF2EEE4) << argb(0xFFE3DED1) << argb(0xFFFBFAF6);
        QTest::newRow("brand black refused, chosen mint") << "000000" << "mint" << argb(0xFFEAF3EE) << argb(0xFFD3E4DA)
                                                          << argb(0xFFF5FAF7);
        QTest::newRow("brand key lilac") << "lilac" << "" << argb(0xFFF0EDF7) << argb(0xFFDED8EC) << argb(0xFFF8F6FC);
        QTest::newRow("chosen rose beats brand white") << "FFFFFF" << "rose" << argb(0xFFF8EDEE) << argb(0xFFEBD9DB)
                                                       << argb(0xFFFCF6F7);
    }

    void backgroundInForce()
    {
        QFETCH(QString, brand);
        QFETCH(QString, chosen);
        Fixture f;
        if (!brand.isEmpty())
            f.brand.setBackground(brand);
        if (!chosen.isEmpty())
            QCoro::waitFor(f.look.setBackground(chosen));
        // Light mode is set after the brand and the choice, so the colours read reflect both.
        f.setMode(false);
        QTEST(f.look.bg(), "bg");
        QTEST(f.look.line(), "line");
        QTEST(f.look.panel2(), "panel2");

        // Dark mode's bg, line and panel2 are the same fixed values in every row.
        f.setMode(true);
        QCOMPARE(f.look.bg(), argb(0xFF10151C));
        QCOMPARE(f.look.line(), argb(0xFF2A3542));
        QCOMPARE(f.look.panel2(), argb(0xFF141B23));
    }

    // Every change repaints at once: the setters before their write
    // completes, the brand and the desktop's appearance while followed.
    void changesRepaint()
    {
        Fixture f;
        QSignalSpy repaint(&f.look, &Look::changed);
        // The task is held unawaited: the repaint and the new key must already show before the
        // write completes.
        QCoro::Task<> write = f.look.setBackground(QStringLiteral("sand"));
        QCOMPARE(repaint.size(), 1);
        QCOMPARE(f.look.backgroundKey(), QStringLiteral("sand"));
        QCoro::waitFor(std::move(write));

        // Brand accent text without "#" is taken as well, and a brand change alone repaints.
        f.brand.setAccentText(QStringLiteral("1F5FD0"));
        QCOMPARE(repaint.size(), 2);

        // Flipping the desktop's appearance and passing on the notice repaints; the theme mode is
        // still "system", so dark follows the desktop.
        f.appearance.setDark(!f.appearance.isDark());
        f.look.systemAppearanceChanged();
        QCOMPARE(repaint.size(), 3);
        QCOMPARE(f.look.dark(), f.appearance.isDark());

        // A brand source that has gone is no brand.
        f.look.setBrandSource(nullptr);
        // With no brand source, light mode falls back to the table's blue.
        f.setMode(false);
        QCOMPARE(f.look.accent(), argb(0xFF2563EB));
    }

    // Values outside their tables change nothing and write nothing.
    void settersRefuseUnknownValues_data()
    {
        QTest::addColumn<QString>("setter");
        QTest::addColumn<QString>("value");

        // Matching is exact: other case, empty text and labels in place of keys are all refused.
        QTest::newRow("theme sepia") << "theme" << "sepia";
        QTest::newRow("theme in upper case") << "theme" << "Dark";
        QTest::newRow("theme empty") << "theme" << "";
        QTest::newRow("accent unknown") << "accent" << "red";
        QTest::newRow("accent in upper case") << "accent" << "Teal";
        QTest::newRow("background unknown") << "background" << "ocean";
        QTest::newRow("background by label") << "background" << "Off-white";
    }

    void settersRefuseUnknownValues()
    {
        QFETCH(QString, setter);
        QFETCH(QString, value);
        Fixture f;
        QSignalSpy repaint(&f.look, &Look::changed);
        if (setter == QLatin1String("theme"))
            QCoro::waitFor(f.look.setTheme(value));
        else if (setter == QLatin1String("accent"))
            QCoro::waitFor(f.look.setAccent(value));
        else
            QCoro::waitFor(f.look.setBackground(value));
        // No repaint, and every setting still at its default.
        QCOMPARE(repaint.size(), 0);
        QCOMPARE(f.look.themeMode(), QStringLiteral("system"));
        QCOMPARE(f.look.accentKey(), QStringLiteral("blue"));
        QVERIFY(!f.look.accentChosen());
        QCOMPARE(f.look.backgroundKey(), QStringLiteral("cream"));
        QVERIFY(!f.look.backgroundChosen());
        // None of the keys was written.
        for (const QString &key : {ThemeKey, AccentKey, BackgroundKey})
            QVERIFY(!QCoro::waitFor(f.store.getString(key)));
    }

    // What each setter stores, and that a restart reads it all back.
    void storeRoundTrip()
    {
        Fixture f;
        QCoro::waitFor(f.look.setTheme(QStringLiteral("dark")));
        QCoro::waitFor(f.look.setBackground(QStringLiteral("rose")));
        QCoro::waitFor(f.look.setAccent(QStringLiteral("pink")));
        QCOMPARE(QCoro::waitFor(f.store.getString(ThemeKey)), std::optional<QString>(QStringLiteral("dark")));
        QCOMPARE(QCoro::waitFor(f.store.getString(AccentKey)), std::optional<QString>(QStringLiteral("pink")));
        QCOMPARE(QCoro::waitFor(f.store.getString(BackgroundKey)), std::optional<QString>(QStringLiteral("rose")));

        // The slider's moves are not stored; the hue it ends on is, with the
        // custom accent.
        QCoro::waitFor(f.look.setCustomHue(95, false));
        QCOMPARE(f.look.accentKey(), QStringLiteral("custom"));
        QCOMPARE(f.look.customHue(), 95.0);
        QVERIFY(!QCoro::waitFor(f.store.getDouble(HueKey)));
        QCOMPARE(QCoro::waitFor(f.store.getString(AccentKey)), std::optional<QString>(QStringLiteral("pink")));
        // The default form stores both the hue and "custom" as the accent.
        QCoro::waitFor(f.look.setCustomHue(100));
        QCOMPARE(QCoro::waitFor(f.store.getDouble(HueKey)), std::optional<double>(100.0));
        QCOMPARE(QCoro::waitFor(f.store.getString(AccentKey)), std::optional<QString>(QStringLiteral("custom")));

        const auto next = f.restart();
        QCOMPARE(next->look.themeMode(), QStringLiteral("dark"));
        QCOMPARE(next->look.accentKey(), QStringLiteral("custom"));
        QVERIFY(next->look.accentChosen());
        QCOMPARE(next->look.customHue(), 100.0);
        QCOMPARE(next->look.backgroundKey(), QStringLiteral("rose"));
        QVERIFY(next->look.backgroundChosen());
        // The restarted Look derives the same accent from the restored settings.
        QCOMPARE(next->look.accent(), f.look.accent());
    }

    // A hue the restore would refuse is never set or stored.
    void customHueKeptInRange_data()
    {
        QTest::addColumn<double>("hue");
        QTest::addColumn<double>("kept");

        // 360 itself is kept; values outside are clamped to the nearest end of 0 to 360, and the
        // clamped value is what gets stored.
        QTest::newRow("360") << 360.0 << 360.0;
        QTest::newRow("above 360") << 400.0 << 360.0;
        QTest::newRow("below 0") << -5.0 << 0.0;
    }

    void customHueKeptInRange()
    {
        QFETCH(double, hue);
        QFETCH(double, kept);
        Fixture f;
        QCoro::waitFor(f.look.setCustomHue(hue));
        QCOMPARE(f.look.customHue(), kept);
        QCOMPARE(QCoro::waitFor(f.store.getDouble(HueKey)), std::optional<double>(kept));

        Fixture g;
        // A NaN hue is ignored: the hue stays at its default 212 and the accent is not switched to
        // custom.
        QCoro::waitFor(g.look.setCustomHue(qQNaN()));
        QCOMPARE(g.look.customHue(), 212.0);
        QCOMPARE(g.look.accentKey(), QStringLiteral("blue"));
    }

    // Once an accent or background is chosen, the brand's no longer shows,
    // also after a restart.
    void choiceOutlivesRestart()
    {
        // Brand colours that would apply are given first, then overridden by choices.
        Fixture f;
        f.brand.setAccentText(QStringLiteral("1F5FD0"));
        f.brand.setBackground(QStringLiteral("FFFFFF"));
        f.setMode(false);
        QCoro::waitFor(f.look.setAccent(QStringLiteral("teal")));
        QCoro::waitFor(f.look.setBackground(QStringLiteral("mint")));

        const auto next = f.restart();
        // The brand is given again after the restart; the restored choices must still win over it.
        next->brand.setAccentText(QStringLiteral("1F5FD0"));
        next->brand.setBackground(QStringLiteral("FFFFFF"));
        QCOMPARE(next->look.accent(), argb(0xFF0F766E));
        QCOMPARE(next->look.bg(), argb(0xFFEAF3EE));
    }

    // Each stored value is applied only when it passes its check; the others
    // keep their defaults.
    void restoreChecks_data()
    {
        QTest::addColumn<QVariant>("theme");
        QTest::addColumn<QVariant>("accent");
        QTest::addColumn<QVariant>("hue");
        QTest::addColumn<QVariant>("background");
        QTest::addColumn<QString>("themeMode");
        QTest::addColumn<QString>("accentKey");
        QTest::addColumn<bool>("accentChosen");
        QTest::addColumn<double>("customHue");
        QTest::addColumn<QString>("backgroundKey");
        QTest::addColumn<bool>("backgroundChosen");
        // An invalid QVariant stands for nothing stored under that key.
        const QVariant none;
        const auto text = [](const char *s) { return QVariant(QString::fromLatin1(s)); };

        QTest::newRow("nothing stored") << none << none << none << none
                                        << "system" << "blue" << false << 212.0 << "cream" << false;
        QTest::newRow("all valid") << text("light") << text("purple") << QVariant(30.0) << text("stone")
                                   << "light" << "purple" << true << 30.0 << "stone" << true;
        QTest::newRow("hue exactly 360") << none << none << QVariant(360.0) << none
                                         << "system" << "blue" << false << 360.0 << "cream" << false;
        QTest::newRow("hue 0") << none << none << QVariant(0.0) << none
                               << "system" << "blue" << false << 0.0 << "cream" << false;
        // The range is 0 to 360 inclusive: 360.5, -1 and a hue stored as text are refused and 212
        // stays.
        QTest::newRow("hue 360.5") << none << none << QVariant(360.5) << none
                                   << "system" << "blue" << false << 212.0 << "cream" << false;
        QTest::newRow("hue -1") << none << none << QVariant(-1.0) << none
                                << "system" << "blue" << false << 212.0 << "cream" << false;
        QTest::newRow("hue stored as text") << none << none << text("120") << none
                                            << "system" << "blue" << false << 212.0 << "cream" << false;
        // A custom accent with no stored hue is accepted and keeps hue 212.
        QTest::newRow("custom accent, no hue") << none << text("custom") << none << none
                                               << "system" << "custom" << true << 212.0 << "cream" << false;
        QTest::newRow("unknown theme") << text("sepia") << none << none << none
                                       << "system" << "blue" << false << 212.0 << "cream" << false;
        QTest::newRow("unknown accent") << none << text("Teal") << none << none
                                        << "system" << "blue" << false << 212.0 << "cream" << false;
        QTest::newRow("unknown background") << none << none << none << text("ocean")
                                            << "system" << "blue" << false << 212.0 << "cream" << false;
        // A number where text belongs is refused for the theme, while the valid accent in the same
        // store still applies.
        QTest::newRow("theme stored as a number") << QVariant(1.0) << text("amber") << none << none
                                                  << "system" << "amber" << true << 212.0 << "cream" << false;
        // Each value is checked on its own: dark and sky pass, violet and hue 400 are refused.
        QTest::newRow("bad and good mixed") << text("dark") << text("violet") << QVariant(400.0) << text("sky")
                                            << "dark" << "blue" << false << 212.0 << "sky" << true;
    }

    void restoreChecks()
    {
        QFETCH(QVariant, theme);
        QFETCH(QVariant, accent);
        QFETCH(QVariant, hue);
        QFETCH(QVariant, background);
        Fixture f;
        const QList<std::pair<QString, QVariant>> stored{{ThemeKey, theme}, {AccentKey, accent}, {HueKey, hue},
                                                         {BackgroundKey, background}};
        for (const auto &[key, value] : stored) {
            // Only strings and doubles are written; invalid entries are skipped so their keys stay
            // absent.
            if (value.typeId() == QMetaType::QString)
                QVERIFY(QCoro::waitFor(f.store.setString(key, value.toString())));
            else if (value.typeId() == QMetaType::Double)
                QVERIFY(QCoro::waitFor(f.store.setDouble(key, value.toDouble())));
        }
        QSignalSpy repaint(&f.look, &Look::changed);
        QCoro::waitFor(f.look.restoreTheme());
        // In every row, even with nothing stored, changed is emitted exactly once.
        QCOMPARE(repaint.size(), 1); // one update for everything restored
        QTEST(f.look.themeMode(), "themeMode");
        QTEST(f.look.accentKey(), "accentKey");
        QTEST(f.look.accentChosen(), "accentChosen");
        QTEST(f.look.customHue(), "customHue");
        QTEST(f.look.backgroundKey(), "backgroundKey");
        QTEST(f.look.backgroundChosen(), "backgroundChosen");
    }

    // The stored custom accent with no stored hue is the hue-212 accent.
    void restoredCustomAccentWithoutHue()
    {
        Fixture f;
        QVERIFY(QCoro::waitFor(f.store.setString(AccentKey, QStringLiteral("custom"))));
        QCoro::waitFor(f.look.restoreTheme());
        // setThemeMode changes the mode directly, with no task to wait on.
        f.look.setThemeMode(QStringLiteral("light"));
        // Hue 212 gives the same light and dark pair that setCustomHue(212) gave in accentInForce.
        QCOMPARE(f.look.accent(), argb(0xFF1975DF));
        f.look.setThemeMode(QStringLiteral("dark"));
        QCOMPARE(f.look.accent(), argb(0xFF2A7FDF));
    }

    // A restore whose answer finds the main screen gone applies nothing.
    // (The store answers from memory, so the screen is gone beforehand.)
    void restoreAfterTheScreenHasGone()
    {
        Fixture f;
        QVERIFY(QCoro::waitFor(f.store.setString(ThemeKey, QStringLiteral("dark"))));
        QVERIFY(QCoro::waitFor(f.store.setString(AccentKey, QStringLiteral("teal"))));
        bool shown = false;
        // The check answers false first, as if the main screen had gone by the time the stored
        // answer arrives.
        f.look.setMountedCheck([&shown] { return shown; });
        QSignalSpy repaint(&f.look, &Look::changed);
        QCoro::waitFor(f.look.restoreTheme());
        // Nothing is applied and nothing repaints while the check says the screen is gone.
        QCOMPARE(repaint.size(), 0);
        QCOMPARE(f.look.themeMode(), QStringLiteral("system"));
        QVERIFY(!f.look.accentChosen());

        shown = true;
        // Once the check passes, the same stored values apply.
        QCoro::waitFor(f.look.restoreTheme());
        QCOMPARE(f.look.themeMode(), QStringLiteral("dark"));
    }

    // Without a store the settings still work, in memory.
    void withoutAStore()
    {
        SystemAppearance appearance;
        // Built with no store: setters change memory only, and restoreTheme leaves those in-memory
        // choices as they were.
        Look look(appearance);
        QCoro::waitFor(look.setTheme(QStringLiteral("light")));
        QCoro::waitFor(look.setAccent(QStringLiteral("amber")));
        QCoro::waitFor(look.restoreTheme());
        QCOMPARE(look.themeMode(), QStringLiteral("light"));
        QCOMPARE(look.accent(), argb(0xFFB45309));
    }

    // The tables QML lists, readable by property name.
    void tablesForQml()
    {
        Fixture f;
        // The tables are QVariantLists of gadgets: tabs hold TabEntry values, themeModes
        // ThemeModeRow values.
        const QVariantList tabs = f.look.property("tabs").toList();
        QCOMPARE(tabs.size(), 6);
        QCOMPARE(tabs[2].value<TabEntry>().label, QStringLiteral("Recents"));
        QCOMPARE(tabs[2].value<TabEntry>().tone.end, argb(0xFF7C3AED));
        const QVariantList modes = f.look.property("themeModes").toList();
        QCOMPARE(modes.size(), 3);
        QCOMPARE(modes[0].value<ThemeModeRow>().label, QStringLiteral("Follow the system"));
        QCOMPARE(f.look.property("accents").toList().size(), 9);
        QCOMPARE(f.look.property("backgrounds").toList().size(), 9);
        // Dark is set before QML reads, so lift and keyShadow come from the dark table: one layer,
        // blur 30 and offset 3, as in shadows_data.
        f.setMode(true);

        // What the screens bind to, as QML sees it.
        QQmlEngine engine;
        engine.rootContext()->setContextProperty(QStringLiteral("look"), &f.look);
        // Evaluates the expression with look in its context; any error is printed and the QVariant
        // from evaluate is returned as it is.
        const auto eval = [&engine](const char *js) {
            QQmlExpression expr(engine.rootContext(), nullptr, QString::fromLatin1(js));
            const QVariant v = expr.evaluate();
            if (expr.hasError())
                qWarning() << expr.error();
            return v;
        };
        QCOMPARE(eval("look.tabs[2].label").toString(), QStringLiteral("Recents"));
        QCOMPARE(eval("look.tabs[0].tone.start").value<QColor>(), argb(0xFF0EA5E9));
        QCOMPARE(eval("look.lift[0].blur").toDouble(), 30.0);
        QCOMPARE(eval("look.keyShadow[0].offset.y").toDouble(), 3.0);
        QCOMPARE(eval("look.background.label").toString(), QStringLiteral("Cream"));
        QCOMPARE(eval("look.accents[8].label").toString(), QStringLiteral("Slate"));
        // With no brand accent set, the property reaches QML as undefined.
        QCOMPARE(eval("look.brandAccent === undefined").toBool(), true);
        // Black on white gives the highest contrast ratio, 21.
        QCOMPARE(eval("look.contrastOf('#000000', '#ffffff')").toDouble(), 21.0);
        QCOMPARE(eval("look.avatarForeground('abc')").value<QColor>(), argb(0xFFC7D0DB));

        // avatarBackground and initialsOf are also called from C++; for two words the initials are
        // the first letter of each, upper-cased.
        QCOMPARE(f.look.avatarBackground(QStringLiteral("abc")), argb(0xFF2A323D));
        QCOMPARE(f.look.initialsOf(QStringLiteral("ada lovelace")), QStringLiteral("AL"));
    }
};

QTEST_MAIN(TestLook)
#include "tst_look.moc"
