// The ringtone, the ringback and the key tones: which file each player plays,
// how and when, with two recording players in place of the sound output.

#include "call/calltones.h"
#include "player/soundplayer.h"
#include "store/keyvaluestore.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace tellwick;

namespace {

// Writes down what is asked of it: "play <file> <volume> [loop]", "stop".
class RecordingPlayer final : public SoundPlayer
{
public:
    // The journal is held by reference, so Tones must build its journal before either player.
    explicit RecordingPlayer(QString name, QStringList &journal) : m_name(std::move(name)), m_journal(journal) {}
    void setLooping(bool looping) override { m_looping = looping; }
    bool isLooping() const override { return m_looping; }
    // Records the last two path segments ("/sounds/ringtones/classic.wav" becomes
    // "ringtones/classic.wav"), the volume as arg() prints it (1, 0.5, 0.6, 0.7), and " loop" if
    // setLooping(true) came before this call.
    QCoro::Task<QString> play(QString file, double volume) override
    {
        m_journal << QStringLiteral("%1 play %2 %3%4")
                         .arg(m_name, file.section(QLatin1Char('/'), -2))
                         .arg(volume)
                         .arg(m_looping ? QStringLiteral(" loop") : QString());
        // Gives failWith back as the play's outcome; failuresAreLogged sets it to make every play
        // fail.
        co_return QString(failWith);
    }
    void stop() override { m_journal << m_name + QStringLiteral(" stop"); }

    QString failWith;

private:
    QString m_name;
    QStringList &m_journal;
    bool m_looping = false;
};

// Members are built in declaration order: dir before store, whose file lies in it, and journal and
// log before the players and CallTones that write to them. Reordering them would hand out
// references to members not yet built.
struct Tones {
    explicit Tones(const QString &stored = {})
        : store(dir.filePath(QStringLiteral("store.json")))
        , ring(QStringLiteral("ring"), journal)
        , tone(QStringLiteral("tone"), journal)
        , tones(ring, tone, QStringLiteral("/sounds"), store, [this](const QString &l) { log << l; })
    {
        // A stored key is written and restored synchronously, as at start-up, before any step
        // runs.
        if (!stored.isEmpty()) {
            QCoro::waitFor(store.setString(CallTones::RingtoneKey, stored));
            QCoro::waitFor(tones.restoreRingtone());
        }
        // Clears anything the setup played, so each row's journal holds only its own steps.
        journal.clear();
    }

    QTemporaryDir dir;
    KeyValueStore store;
    QStringList journal;
    QStringList log;
    RecordingPlayer ring;
    RecordingPlayer tone;
    CallTones tones;
};

// One value for each CallTones call a sequence row can make; run() maps each one to its call.
enum class Step { StartRinging, StopRinging, StartRingback, StopRingback, Key5, KeyHash, PickBell };
using Steps = QList<Step>;

void run(CallTones &tones, const Steps &steps)
{
    for (const Step step : steps) {
        switch (step) {
        case Step::StartRinging: tones.startRinging(); break;
        case Step::StopRinging: tones.stopRinging(); break;
        case Step::StartRingback: tones.startRingback(); break;
        case Step::StopRingback: tones.stopRingback(); break;
        case Step::Key5: tones.playTone(QStringLiteral("5")); break;
        // The key passed is "#"; the expected journal shows it plays dtmf/hash.wav.
        case Step::KeyHash: tones.playTone(QStringLiteral("#")); break;
        case Step::PickBell: tones.setRingtone(QStringLiteral("bell")); break;
        }
    }
}

} // namespace

Q_DECLARE_METATYPE(Steps)

class TestCallTones : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sequences_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<Steps>("steps");
        QTest::addColumn<QStringList>("journal");
        QTest::addColumn<bool>("ringback");

        // Columns: stored key ("" skips the restore), steps, expected journal, and ringback()
        // afterwards.
        QTest::newRow("an incoming call rings once, however often it is started")
            << "" << Steps{Step::StartRinging, Step::StartRinging, Step::StopRinging}
            << QStringList{"ring play ringtones/classic.wav 1 loop", "ring stop"} << false;
        QTest::newRow("the chosen ringtone rings")
            << "chirp" << Steps{Step::StartRinging}
            << QStringList{"ring play ringtones/chirp.wav 1 loop"} << false;
        // A "sys:" key plays nothing on this player, but the stop still reaches it.
        QTest::newRow("a phone's system tone rings silently here")
            << "sys:content://ringtone/7" << Steps{Step::StartRinging, Step::StopRinging} << QStringList{"ring stop"}
            << false;
        QTest::newRow("a stored key outside the catalogue leaves classic")
            << "trumpet" << Steps{Step::StartRinging} << QStringList{"ring play ringtones/classic.wav 1 loop"} << false;
        QTest::newRow("ringback is the classic ring on the tone player, whatever rings")
            << "soft" << Steps{Step::StartRingback, Step::StartRingback, Step::StopRingback}
            << QStringList{"tone play ringtones/classic.wav 0.5 loop", "tone stop"} << false;
        // A key tone stops the looping ringback and plays once at 0.6, yet ringback() stays true.
        QTest::newRow("a key during the ringback silences it for good, the flag stays")
            << "" << Steps{Step::StartRingback, Step::Key5}
            << QStringList{"tone play ringtones/classic.wav 0.5 loop", "tone stop", "tone play dtmf/5.wav 0.6"} << true;
        QTest::newRow("key tones stop the one before; # is hash")
            << "" << Steps{Step::Key5, Step::KeyHash}
            << QStringList{"tone stop", "tone play dtmf/5.wav 0.6", "tone stop", "tone play dtmf/hash.wav 0.6"} << false;
        // A preview first stops the tone player, then plays once at 0.7.
        QTest::newRow("picking a ringtone previews it once")
            << "" << Steps{Step::PickBell} << QStringList{"tone stop", "tone play ringtones/bell.wav 0.7"} << false;
        QTest::newRow("picking a ringtone while ringing changes it without a preview")
            << "" << Steps{Step::StartRinging, Step::PickBell}
            << QStringList{"ring play ringtones/classic.wav 1 loop"} << false;
        // Stopping the ringing stops the tone player before the ringer.
        QTest::newRow("stopping the ringing stops the ringback too")
            << "" << Steps{Step::StartRingback, Step::StartRinging, Step::StopRinging}
            << QStringList{"tone play ringtones/classic.wav 0.5 loop", "ring play ringtones/classic.wav 1 loop",
                           "tone stop", "ring stop"}
            << false;
    }

    void sequences()
    {
        QFETCH(QString, stored);
        QFETCH(Steps, steps);
        // Building Tones runs the stored-key setup and then clears the journal.
        Tones t(stored);
        run(t.tones, steps);
        QTEST(t.journal, "journal");
        QTEST(t.tones.ringback(), "ringback");
        // Whatever the steps, the tone player may be left looping only while ringback() is true.
        QVERIFY(!t.tone.isLooping() || t.tones.ringback());
    }

    // A choice is stored (and a phone's tone title dropped); an unknown key
    // changes nothing.
    void choiceIsStored()
    {
        Tones t;
        // A title stored beforehand must be removed once a catalogue ringtone is chosen.
        QCoro::waitFor(t.store.setString(CallTones::RingtoneTitleKey, QStringLiteral("Marimba")));
        // An unknown key is ignored, so the choice stays "classic".
        t.tones.setRingtone(QStringLiteral("trumpet"));
        QCOMPARE(t.tones.ringtone(), QStringLiteral("classic"));
        t.tones.setRingtone(QStringLiteral("rise"));
        QCOMPARE(t.tones.ringtone(), QStringLiteral("rise"));
        // QTRY, because the store write may finish after setRingtone returns.
        QTRY_COMPARE(QCoro::waitFor(t.store.getString(CallTones::RingtoneKey)).value_or(QString()), QStringLiteral("rise"));
        QTRY_VERIFY(!QCoro::waitFor(t.store.getString(CallTones::RingtoneTitleKey)));
        QCOMPARE(CallTones::ringtoneLabels().first(), QStringLiteral("Classic  ·  Irish double ring"));
    }

    // A ringer or ringback that cannot play says so in the log; a key tone
    // or a preview fails quietly.
    void failuresAreLogged()
    {
        Tones t;
        // Both players fail every play with this text.
        t.ring.failWith = QStringLiteral("no sound output on this computer");
        t.tone.failWith = QStringLiteral("no sound output on this computer");
        t.tones.startRinging();
        t.tones.startRingback();
        t.tones.playTone(QStringLiteral("1"));
        t.tones.setRingtone(QStringLiteral("bell"));
        // Only the ringer and ringback failures reach the log, in call order; the key tone and the
        // bell preview add nothing.
        QCOMPARE(t.log, (QStringList{"Ringer failed: no sound output on this computer",
                                     "Ringback failed: no sound output on this computer"}));
        // ringing() stays true after the ringer fails.
        QVERIFY(t.tones.ringing());
    }
};

QTEST_GUILESS_MAIN(TestCallTones)
#include "tst_calltones.moc"
