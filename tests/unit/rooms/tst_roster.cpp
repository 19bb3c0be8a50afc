// Who is in a room, as the server's participant updates and speaker changes
// tell it: versions, tracks that go missing, leaving, and speaking.
#include "livekit_rtc.pb.h"
#include "rooms/roster.h"
#include "rooms/signalclient.h"

#include <QTest>
#include <QUrlQuery>

using namespace tellwick;
using namespace tellwick::rooms;

namespace {

// The identity is the name plus "-id", so an empty name gives "-id". Each tuple adds a track with
// its sid, type and muted flag, and the state defaults to ACTIVE.
livekit::ParticipantInfo person(const char *sid, const char *name, quint32 version,
                                std::initializer_list<std::tuple<const char *, livekit::TrackType, bool>> tracks = {},
                                livekit::ParticipantInfo::State state = livekit::ParticipantInfo::ACTIVE)
{
    livekit::ParticipantInfo p;
    p.set_sid(sid);
    p.set_identity(std::string(name) + "-id");
    p.set_name(name);
    p.set_version(version);
    p.set_state(state);
    for (const auto &[trackSid, type, muted] : tracks) {
        auto *t = p.add_tracks();
        t->set_sid(trackSid);
        t->set_type(type);
        t->set_muted(muted);
    }
    return p;
}

// Each entry gets level 0.5 when active and 0 otherwise.
livekit::SpeakersChanged speakers(std::initializer_list<std::pair<const char *, bool>> list)
{
    livekit::SpeakersChanged s;
    for (const auto &[sid, active] : list) {
        auto *i = s.add_speakers();
        i->set_sid(sid);
        i->set_active(active);
        i->set_level(active ? 0.5f : 0.f);
    }
    return s;
}

} // namespace

class TestRoster : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void updates()
    {
        Roster r;
        // The local sid tells the roster which entries in updates and speaker lists are this
        // client rather than a remote participant.
        r.setLocalSid(QStringLiteral("PA_me"));
        // Ourselves in an update is not someone else.
        QVERIFY(r.apply(person("PA_me", "Me", 1)).empty());
        // The first update for an unknown sid yields exactly one ParticipantConnected event.
        QCOMPARE(r.apply(person("PA_ann", "Ann", 1, {{"TR_a1", livekit::AUDIO, false}})),
                 std::vector<RoomEvent>{RoomEvent::ParticipantConnected});
        // Bo, who has no name, joins second, so remote() lists Ann and then Bo.
        r.apply(person("PA_bo", "", 1));
        // Joining order stays, whoever updates later.
        r.apply(person("PA_ann", "Ann", 2, {{"TR_a1", livekit::AUDIO, false}, {"TR_v1", livekit::VIDEO, false}}));
        auto people = r.remote();
        QCOMPARE(people.size(), size_t(2));
        QCOMPARE(people[0].name, QStringLiteral("Ann"));
        // Bo's identity is "-id", because person appends "-id" to his empty name.
        QCOMPARE(people[1].identity, QStringLiteral("-id"));
        // Ann's version 2 update added TR_v1, so her video list now holds one track.
        QCOMPARE(people[0].video.size(), size_t(1));

        // An older version changes nothing.
        QVERIFY(r.apply(person("PA_ann", "Old Ann", 1)).empty());
        // Version 1 is below the stored version 2, so the name stays "Ann".
        QCOMPARE(r.remote()[0].name, QStringLiteral("Ann"));

        // A mute is an event; a track missing from the update was unpublished,
        // and a subscribed one goes with an unsubscribe.
        QVERIFY(r.subscribe(QStringLiteral("PA_ann"), QStringLiteral("TR_v1"), std::make_shared<VideoFrames>()));
        // Version 3 mutes TR_a1 and keeps TR_v1, so only TrackMuted is reported.
        QCOMPARE(r.apply(person("PA_ann", "Ann", 3, {{"TR_a1", livekit::AUDIO, true}, {"TR_v1", livekit::VIDEO, false}})),
                 std::vector<RoomEvent>{RoomEvent::TrackMuted});
        QVERIFY(r.remote()[0].video[0].frames); // kept across updates
        // Version 4 drops TR_v1, which had been subscribed, so the event is TrackUnsubscribed and
        // the video list empties.
        QCOMPARE(r.apply(person("PA_ann", "Ann", 4, {{"TR_a1", livekit::AUDIO, true}})),
                 std::vector<RoomEvent>{RoomEvent::TrackUnsubscribed});
        QVERIFY(r.remote()[0].video.empty());
        // Subscribing to the removed track now fails.
        QVERIFY(!r.subscribe(QStringLiteral("PA_ann"), QStringLiteral("TR_v1"), nullptr));

        // Disconnected means gone; a second word of it changes nothing.
        QCOMPARE(r.apply(person("PA_ann", "Ann", 5, {}, livekit::ParticipantInfo::DISCONNECTED)),
                 std::vector<RoomEvent>{RoomEvent::ParticipantDisconnected});
        // Version 6 also says disconnected, but Ann is already gone, so there is no event.
        QVERIFY(r.apply(person("PA_ann", "Ann", 6, {}, livekit::ParticipantInfo::DISCONNECTED)).empty());
        // Only Bo remains.
        QCOMPARE(r.remote().size(), size_t(1));
    }

    void speaking()
    {
        Roster r;
        r.setLocalSid(QStringLiteral("PA_me"));
        r.apply(person("PA_ann", "Ann", 1));
        // Ann joins before Bo, so below remote()[0] is Ann and remote()[1] is Bo.
        r.apply(person("PA_bo", "Bo", 1));
        // Only changes are listed: Bo keeps speaking while Ann starts.
        QCOMPARE(r.apply(speakers({{"PA_bo", true}})), std::vector<RoomEvent>{RoomEvent::ActiveSpeakersChanged});
        // An active PA_me entry sets localSpeaking.
        r.apply(speakers({{"PA_ann", true}, {"PA_me", true}}));
        QVERIFY(r.remote()[0].speaking && r.remote()[1].speaking && r.localSpeaking());
        // Ann is not in this list, yet she stays speaking while Bo stops.
        r.apply(speakers({{"PA_bo", false}}));
        QVERIFY(r.remote()[0].speaking && !r.remote()[1].speaking);
        // Nothing new, or someone unknown: no event.
        QVERIFY(r.apply(speakers({{"PA_ann", true}})).empty());
        // An unknown sid is ignored and yields no event.
        QVERIFY(r.apply(speakers({{"PA_gone", true}})).empty());
    }

    void signalAddress_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("resumeSid");
        // https and http map to wss and ws, and /rtc is appended to any existing path without
        // doubling a trailing slash. A missing host, a non-web scheme or text that is not an
        // address gives an invalid URL and an error text.
        QTest::addColumn<QString>("expected"); // without the query; empty: refused
        QTest::newRow("wss") << "wss://rooms.example.com" << "" << "wss://rooms.example.com/rtc";
        QTest::newRow("https becomes wss") << "https://rooms.example.com:7880/" << "" << "wss://rooms.example.com:7880/rtc";
        QTest::newRow("http becomes ws, path kept") << "http://10.200.0.1:7880/lk" << "" << "ws://10.200.0.1:7880/lk/rtc";
        QTest::newRow("resume") << "ws://h:1" << "PA_x" << "ws://h:1/rtc";
        QTest::newRow("no host") << "wss://" << "" << "";
        QTest::newRow("other scheme") << "file:///etc/passwd" << "" << "";
        QTest::newRow("not an address") << "rooms example" << "" << "";
    }
    void signalAddress()
    {
        QFETCH(QString, server);
        QFETCH(QString, resumeSid);
        QFETCH(QString, expected);
        QString error;
        // The token holds +, / and =, and must come back unchanged after the query is fully
        // decoded.
        const QUrl url = signalUrl(server, SignalParams{QStringLiteral("a.b+c/d=="), true, true, resumeSid}, &error);
        if (expected.isEmpty()) {
            QVERIFY(!url.isValid());
            QVERIFY(!error.isEmpty());
            return;
        }
        QCOMPARE(url.adjusted(QUrl::RemoveQuery).toString(), expected);
        const QUrlQuery q(url);
        QCOMPARE(q.queryItemValue(QStringLiteral("access_token"), QUrl::FullyDecoded), QStringLiteral("a.b+c/d=="));
        QCOMPARE(q.queryItemValue(QStringLiteral("auto_subscribe")), QStringLiteral("1"));
        QVERIFY(!q.queryItemValue(QStringLiteral("protocol")).isEmpty());
        // reconnect=1 and sid appear only when a resume sid is given; otherwise both read as
        // empty.
        QCOMPARE(q.queryItemValue(QStringLiteral("reconnect")), resumeSid.isEmpty() ? QString() : QStringLiteral("1"));
        QCOMPARE(q.queryItemValue(QStringLiteral("sid")), resumeSid);
        // validateUrl appends /validate to the path, so /rtc becomes /rtc/validate.
        QCOMPARE(validateUrl(url).path(), url.path() + QStringLiteral("/validate"));
    }
};

QTEST_GUILESS_MAIN(TestRoster)
#include "tst_roster.moc"
