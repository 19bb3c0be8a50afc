// The packaged sounds and the player: the key tones carry their key's DTMF
// pair, the classic ring its cadence, the files are WAVs Qt can play; the
// player plays them on the test's own sound server and refuses what it
// cannot play.

#include "player/audioplayer.h"
#include "tonesynth.h"

#include <QFile>
#include <QtEndian>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace tellwick;

namespace {

// The power of one frequency in the samples (Goertzel), relative to full scale.
double power(const std::vector<std::int16_t> &samples, double frequency)
{
    const double w = 2 * M_PI * frequency / tonesynth::SampleRate;
    double s1 = 0, s2 = 0;
    for (const std::int16_t x : samples) {
        const double s = x / 32768.0 + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double p = s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2;
    return p / (double(samples.size()) * double(samples.size()));
}

double rms(const std::vector<std::int16_t> &samples, double from, double to)
{
    const auto a = std::size_t(from * tonesynth::SampleRate), b = std::size_t(to * tonesynth::SampleRate);
    double sum = 0;
    for (std::size_t i = a; i < b && i < samples.size(); ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / double(b - a)) / 32768.0;
}

QString assets()
{
    return qEnvironmentVariable("TELLWICK_BUILD_DIR") + QStringLiteral("/data/kestrel_assets");
}

} // namespace

class TestSounds : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keyTones_data()
    {
        QTest::addColumn<char>("key");
        QTest::addColumn<int>("low");
        QTest::addColumn<int>("high");
        QTest::addColumn<QString>("file");
        QTest::newRow("1") << '1' << 697 << 1209 << "1";
        QTest::newRow("5") << '5' << 770 << 1336 << "5";
        QTest::newRow("9") << '9' << 852 << 1477 << "9";
        QTest::newRow("*") << '*' << 941 << 1209 << "star";
        QTest::newRow("0") << '0' << 941 << 1336 << "0";
        QTest::newRow("#") << '#' << 941 << 1477 << "hash";
    }

    // Each key tone holds its own two frequencies and none of the others'.
    void keyTones()
    {
        QFETCH(char, key);
        QFETCH(int, low);
        QFETCH(int, high);
        QCOMPARE(tonesynth::keyFrequencies(key), std::make_pair(low, high));
        QFETCH(QString, file);
        QCOMPARE(QString::fromStdString(tonesynth::keyFileName(key)), file);
        const std::vector<std::int16_t> samples = tonesynth::keyTone(key);
        QCOMPARE(int(samples.size()), int(std::lround(0.15 * tonesynth::SampleRate)));
        const double own = std::min(power(samples, low), power(samples, high));
        for (const int other : {697, 770, 852, 941, 1209, 1336, 1477}) {
            if (other != low && other != high)
                QVERIFY2(power(samples, other) < own / 100, qPrintable(QString::number(other)));
        }
        QVERIFY(QFile::exists(assets() + QStringLiteral("/dtmf/") + file + QStringLiteral(".wav")));
    }

    // The classic ring: 0.4 s on, 0.2 off, 0.4 on, 2 off.
    void classicCadence()
    {
        const std::vector<std::int16_t> ring = tonesynth::ringtone("classic");
        QCOMPARE(int(ring.size()), tonesynth::SampleRate * 3);
        QVERIFY(rms(ring, 0.05, 0.35) > 0.2);
        QCOMPARE(rms(ring, 0.41, 0.59), 0.0);
        QVERIFY(rms(ring, 0.65, 0.95) > 0.2);
        QCOMPARE(rms(ring, 1.01, 3.0), 0.0);
        QVERIFY(power(ring, 400) > 100 * power(ring, 1000));
        for (const std::string &name : tonesynth::ringtoneNames())
            QVERIFY2(QFile::exists(assets() + QStringLiteral("/ringtones/") + QString::fromStdString(name) + ".wav"),
                     name.c_str());
        QVERIFY(tonesynth::ringtone("trumpet").empty());
    }

    void wavHeader()
    {
        const std::vector<std::uint8_t> bytes = tonesynth::wav({1, -1, 2});
        const QByteArray b(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
        QCOMPARE(b.size(), 44 + 6);
        QCOMPARE(b.left(4), QByteArray("RIFF"));
        QCOMPARE(b.mid(8, 8), QByteArray("WAVEfmt "));
        QCOMPARE(qFromLittleEndian<quint32>(b.constData() + 4), quint32(36 + 6));
        QCOMPARE(qFromLittleEndian<quint16>(b.constData() + 22), quint16(1));     // mono
        QCOMPARE(qFromLittleEndian<quint32>(b.constData() + 24), quint32(22050)); // rate
        QCOMPARE(qFromLittleEndian<quint16>(b.constData() + 34), quint16(16));    // bits
        QCOMPARE(qFromLittleEndian<quint32>(b.constData() + 40), quint32(6));
        QCOMPARE(qFromLittleEndian<qint16>(b.constData() + 46), qint16(-1));
    }

    // On the test's sound server the player plays a packaged sound, once or
    // repeated; it refuses a file that is missing or is not a sound.
    void player()
    {
        AudioPlayer player;
        QCOMPARE(QCoro::waitFor(player.play(assets() + QStringLiteral("/dtmf/5.wav"), 0.6)), QString());
        QVERIFY(player.playing().endsWith(QStringLiteral("dtmf/5.wav")));
        player.setLooping(true);
        QCOMPARE(QCoro::waitFor(player.play(assets() + QStringLiteral("/ringtones/classic.wav"), 1.0)), QString());
        QTest::qWait(300); // once through the 150 ms tone would have ended
        QVERIFY(player.playing().endsWith(QStringLiteral("ringtones/classic.wav")));
        player.stop();
        QCOMPARE(player.playing(), QString());

        QCOMPARE(QCoro::waitFor(player.play(QStringLiteral("/nowhere/ring.wav"), 1.0)), QStringLiteral("no sound file ring.wav"));
        QTemporaryDir dir;
        QFile bogus(dir.filePath(QStringLiteral("bogus.wav")));
        QVERIFY(bogus.open(QIODevice::WriteOnly));
        bogus.write("not a sound at all");
        bogus.close();
        QCOMPARE(QCoro::waitFor(player.play(bogus.fileName(), 1.0)), QStringLiteral("the sound bogus.wav cannot be played"));
        player.release();
        QVERIFY(!QCoro::waitFor(player.play(assets() + QStringLiteral("/dtmf/5.wav"), 0.6)).isEmpty());
    }
};

QTEST_MAIN(TestSounds)
#include "tst_sounds.moc"
