// The palette's colour arithmetic and its tables: contrast, the custom accent
// search, brand colours and the backgrounds mixed from them, the tone
// gradient, and the avatar's initials and colours.

#include "ui/avatar.h"
#include "ui/palette.h"

#include <QtTest>

using namespace tellwick;

namespace {

QColor argb(QRgb v)
{
    return QColor::fromRgba(v);
}

} // namespace

Q_DECLARE_METATYPE(std::optional<QColor>)

class TestPalette : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void contrast_data()
    {
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<double>("ratio");

        QTest::newRow("black on white") << argb(0xFF000000) << argb(0xFFFFFFFF) << 21.0;
        QTest::newRow("white on black") << argb(0xFFFFFFFF) << argb(0xFF000000) << 21.0;
        QTest::newRow("same colour") << argb(0xFF1F5FD0) << argb(0xFF1F5FD0) << 1.0;
        QTest::newRow("brand 1F5FD0 on white") << argb(0xFF1F5FD0) << argb(0xFFFFFFFF) << 5.8237;
        QTest::newRow("brand 1F5FD0 on dark on-accent") << argb(0xFF1F5FD0) << argb(0xFF0A0F16) << 3.2997;
        QTest::newRow("black on light soft text") << argb(0xFF000000) << argb(0xFF5A6876) << 3.6765;
        QTest::newRow("white on light soft text") << argb(0xFFFFFFFF) << argb(0xFF5A6876) << 5.7120;
        QTest::newRow("grey 777777 just under 4.5") << argb(0xFF777777) << argb(0xFFFFFFFF) << 4.4781;
        // Opacity plays no part in luminance.
        QTest::newRow("alpha ignored") << argb(0x10000000) << argb(0xFFFFFFFF) << 21.0;
    }

    void contrast()
    {
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(double, ratio);
        QVERIFY2(qAbs(palette::contrastOf(a, b) - ratio) < 1e-4, qPrintable(QString::number(palette::contrastOf(a, b))));
    }

    // The first lightness step that keeps on-accent text readable, for each
    // mode; the expected colours follow the 0.015 steps from 0.52 (dark) or
    // 0.50 (light).
    void customAccent_data()
    {
        QTest::addColumn<double>("hue");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("colour");

        QTest::newRow("212 light: second step, 0.485") << 212.0 << false << argb(0xFF1975DF);
        QTest::newRow("212 dark: first step, 0.52") << 212.0 << true << argb(0xFF2A7FDF);
        QTest::newRow("0 light: first step") << 0.0 << false << argb(0xFFE61919);
        QTest::newRow("0 dark: fourth step") << 0.0 << true << argb(0xFFE23E3E);
        QTest::newRow("360 is 0 light") << 360.0 << false << argb(0xFFE61919);
        QTest::newRow("360 is 0 dark") << 360.0 << true << argb(0xFFE23E3E);
        QTest::newRow("60 light: seventeenth step") << 60.0 << false << argb(0xFF77770D);
        QTest::newRow("120 light: fifteenth step") << 120.0 << false << argb(0xFF0F850F);
        QTest::newRow("180 light") << 180.0 << false << argb(0xFF0E7E7E);
        QTest::newRow("240 dark: eleventh step") << 240.0 << true << argb(0xFF6D6DE9);
        QTest::newRow("300 light: fifth step") << 300.0 << false << argb(0xFFCA16CA);
        QTest::newRow("300 dark") << 300.0 << true << argb(0xFFDF2ADF);
    }

    void customAccent()
    {
        QFETCH(double, hue);
        QFETCH(bool, dark);
        QFETCH(QColor, colour);
        const QColor found = palette::customAccent(hue, dark);
        QCOMPARE(found, colour);
        QVERIFY(palette::contrastOf(found, palette::onAccent(dark)) >= palette::MinContrast);
    }

    // The light 212 search really needs its second step: the first is close.
    void customAccentSkipsAnUnreadableFirstStep()
    {
        const QColor first = palette::fromHsl(212, 0.80, 0.50);
        QCOMPARE(first, argb(0xFF1979E6));
        QVERIFY(qAbs(palette::contrastOf(first, Qt::white) - 4.27) < 0.01);
    }

    void parseBrandColour_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<QColor>>("colour");
        const std::optional<QColor> brand = argb(0xFF1F5FD0);

        QTest::newRow("bare") << "1F5FD0" << brand;
        QTest::newRow("leading #") << "#1F5FD0" << brand;
        QTest::newRow("lower case") << "1f5fd0" << brand;
        QTest::newRow("mixed case") << "#1f5FD0" << brand;
        QTest::newRow("spaces around") << "  #1F5FD0 \t" << brand;
        QTest::newRow("# between digits") << "1F5#FD0" << brand;
        QTest::newRow("several #") << "##1F5FD0#" << brand;
        QTest::newRow("# after a space") << " #1F5FD0" << brand;
        QTest::newRow("black") << "000000" << std::optional<QColor>(argb(0xFF000000));
        QTest::newRow("three digits") << "#FFF" << std::optional<QColor>();
        QTest::newRow("eight digits") << "#1F5FD0FF" << std::optional<QColor>();
        QTest::newRow("five digits") << "1F5FD" << std::optional<QColor>();
        QTest::newRow("seven digits") << "1F5FD00" << std::optional<QColor>();
        QTest::newRow("empty") << "" << std::optional<QColor>();
        QTest::newRow("only #") << "#" << std::optional<QColor>();
        QTest::newRow("not hex") << "1F5FDG" << std::optional<QColor>();
        QTest::newRow("space inside") << "1F5 FD0" << std::optional<QColor>();
        QTest::newRow("sign") << "+1F5FD" << std::optional<QColor>();
        QTest::newRow("0x prefix") << "0x1F5F" << std::optional<QColor>();
        QTest::newRow("colour name") << "indigo" << std::optional<QColor>();
    }

    void parseBrandColour()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<QColor>, colour);
        const std::optional<QColor> parsed = palette::parseBrandColour(text);
        QCOMPARE(parsed.has_value(), colour.has_value());
        if (colour) {
            QCOMPARE(*parsed, *colour);
            QCOMPARE(parsed->alpha(), 255);
        }
    }

    // A brand accent applies per mode: it must keep the mode's on-accent
    // text readable.
    void brandAccentByMode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("light");
        QTest::addColumn<bool>("dark");

        QTest::newRow("deep blue: light only") << "1F5FD0" << true << false;
        QTest::newRow("pale: dark only") << "#93C5FD" << false << true;
        QTest::newRow("mid grey: neither") << "777777" << false << false;
        QTest::newRow("not a colour") << "blue" << false << false;
    }

    void brandAccentByMode()
    {
        QFETCH(QString, text);
        QFETCH(bool, light);
        QFETCH(bool, dark);
        QCOMPARE(palette::brandAccent(text, false).has_value(), light);
        QCOMPARE(palette::brandAccent(text, true).has_value(), dark);
        QVERIFY(!palette::brandAccent(std::nullopt, false));
    }

    // A brand colour becomes a row of its own: the colour, 12 % toward black
    // for lines and 55 % toward white for the secondary panel; a key of the
    // table takes that row; a colour under which the light soft text would
    // not be readable is refused.
    void brandBackground_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("applies");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QColor>("bg");
        QTest::addColumn<QColor>("line");
        QTest::addColumn<QColor>("panel2");

        QTest::newRow("white") << "FFFFFF" << true << "Brand" << argb(0xFFFFFFFF) << argb(0xFFE0E0E0) << argb(0xFFFFFFFF);
        // 240*0.88 = 211.2, 230*0.88 = 202.4, 210*0.88 = 184.8;
        // 240+15*0.55 = 248.25, 230+25*0.55 = 243.75, 210+45*0.55 = 234.75
        QTest::newRow("linen, rounded per channel") << "#F0E6D2" << true << "Brand" << argb(0xFFF0E6D2)
                                                    << argb(0xFFD3CAB9) << argb(0xFFF8F4EB);
        QTest::newRow("table key") << "sky" << true << "Sky" << argb(0xFFEAF1F8) << argb(0xFFD3E1EE) << argb(0xFFF5F9FC);
        QTest::newRow("black: soft text unreadable") << "000000" << false << "" << QColor() << QColor() << QColor();
        QTest::newRow("mid grey: soft text unreadable") << "A0A0A0" << false << "" << QColor() << QColor() << QColor();
        QTest::newRow("neither key nor colour") << "ocean" << false << "" << QColor() << QColor() << QColor();
    }

    void brandBackground()
    {
        QFETCH(QString, text);
        QFETCH(bool, applies);
        const std::optional<BackgroundRow> row = palette::brandBackground(text);
        QCOMPARE(row.has_value(), applies);
        if (!applies)
            return;
        QTEST(row->label, "label");
        QTEST(row->bg, "bg");
        QTEST(row->line, "line");
        QTEST(row->panel2, "panel2");
    }

    void mixRoundsHalfAway()
    {
        QCOMPARE(palette::mix(argb(0xFF000000), argb(0xFFFFFFFF), 0.5), argb(0xFF808080));
        QCOMPARE(palette::mix(argb(0xFF000000), argb(0x00FFFFFF), 0.0), argb(0xFF000000));
        QCOMPARE(palette::mix(argb(0xFF000000), argb(0x00FFFFFF), 1.0), argb(0x00FFFFFF));
    }

    void tables()
    {
        QCOMPARE(palette::backgrounds().size(), 9u);
        QCOMPARE(palette::backgrounds().front().key, QStringLiteral("cream"));
        QCOMPARE(palette::backgrounds()[4].label, QStringLiteral("Off-white"));
        QCOMPARE(palette::accents().size(), 9u);
        QCOMPARE(palette::accents()[1].label, QStringLiteral("Sky"));
        QCOMPARE(palette::tabs().size(), 6u);
        QStringList labels;
        for (const TabEntry &tab : palette::tabs())
            labels << tab.label;
        QCOMPARE(labels, QStringList({"Keypad", "Contacts", "Recents", "Chat", "Messages", "Settings"}));
        QCOMPARE(palette::tabs()[4].tone, (Tone{argb(0xFF818CF8), argb(0xFF4F46E5)}));
    }

    // The gradient runs from a little left of the top centre to a little
    // right of the bottom centre, whatever the box.
    void toneGradient()
    {
        const Tone tone = palette::tabs()[0].tone;
        const QLinearGradient g = tone.gradient(QRectF(10, 20, 100, 200));
        QCOMPARE(g.start(), QPointF(42.5, 20));
        QCOMPARE(g.finalStop(), QPointF(77.5, 220));
        QCOMPARE(g.stops().size(), 2);
        QCOMPARE(g.stops().front().second, argb(0xFF0EA5E9));
        QCOMPARE(g.stops().back().second, argb(0xFF0369A1));
    }

    void initials_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initials");

        QTest::newRow("two words, extra spaces") << "  ada    lovelace  " << "AL";
        QTest::newRow("one word") << "grace" << "G";
        QTest::newRow("three words: first and last") << "Mary Ann Evans" << "ME";
        QTest::newRow("tabs and new lines") << "ada\t\nlovelace" << "AL";
        QTest::newRow("digits only") << "0800 123 456" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("only spaces") << "   " << "";
        QTest::newRow("digit word in the middle") << "Room 42 Reception" << "RR";
        QTest::newRow("digit word last") << "Ada Lovelace 2" << "AL";
        QTest::newRow("digit word first") << "3 Ada" << "A";
        QTest::newRow("accented word skipped") << "Émile Zola" << "Z";
        QTest::newRow("accented last word skipped") << "Anna Ödegaard" << "A";
        QTest::newRow("punctuation word skipped") << "(Ada) Lovelace" << "L";
        QTest::newRow("no-break space separates") << QString::fromUtf8("ada\u00A0lovelace") << "AL";
    }

    void initials()
    {
        QFETCH(QString, name);
        QTEST(initialsOf(name), "initials");
    }

    void avatarTone_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("row");

        QTest::newRow("empty") << "" << 0;
        QTest::newRow("abc") << "abc" << 4;  // 31*(31*97+98)+99 = 96354
        QTest::newRow("ABC, any case") << "ABC" << 4;
        QTest::newRow("a") << "a" << 2;      // 97
        QTest::newRow("bob") << "bob" << 2;
        QTest::newRow("two words") << "Ada Lovelace" << 4;
        // Long names pass 2^31 and must wrap there, not overflow.
        QTest::newRow("long name") << "Bartholomew Featherstonehaugh-Cholmondeley" << 1;
    }

    void avatarTone()
    {
        QFETCH(QString, name);
        QFETCH(int, row);
        QCOMPARE(avatarToneIndexFor(name), row);
        QCOMPARE(avatarToneFor(name), avatarTones()[row]);
        QCOMPARE(avatarToneIndexFor(name.toUpper()), row);
    }

    void avatarToneColours()
    {
        const AvatarTone &tone = avatarToneFor(QStringLiteral("abc"));
        QCOMPARE(tone.background(false), argb(0xFFE6E9EE));
        QCOMPARE(tone.foreground(false), argb(0xFF3F4B59));
        QCOMPARE(tone.background(true), argb(0xFF2A323D));
        QCOMPARE(tone.foreground(true), argb(0xFFC7D0DB));
    }
};

QTEST_GUILESS_MAIN(TestPalette)
#include "tst_palette.moc"
