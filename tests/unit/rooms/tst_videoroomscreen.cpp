// The video room screen over the main screen, driven by the keyboard alone:
// it covers either layout while open, M and V switch the microphone and the
// camera, Tab walks the controls, Escape leaves once, and the main screen
// comes back with its keyboard focus when the room has closed.

#include "fakeroom.h"
#include "statefixture.h"

#include "rooms/videoroompagestate.h"

#include <QQuickItem>

using namespace tellwick;
using namespace tellwick::testing;

namespace {

struct RoomScreen : StateFixture {
    explicit RoomScreen(FakeRoomFactory &rooms) : StateFixture(options(rooms)) {}

    static MainScreenOptions options(FakeRoomFactory &rooms)
    {
        MainScreenOptions o;
        o.roomFactory = &rooms;
        return o;
    }

    // Opens a room as a chat does; `closed` becomes true once the screen
    // has gone.
    void open(bool &closed)
    {
        VideoRoomParams params{QStringLiteral("wss://rooms.example.com"), QStringLiteral("tok"),
                               QStringLiteral("Front desk"), [this](const QString &line) { log << line; }, [] {},
                               [](std::chrono::milliseconds) {}};
        state->videoRoomShower()(std::move(params)).then([&closed] { closed = true; });
    }

    void key(Qt::Key key) { QTest::keyClick(view.get(), key); }

    // The control that has the keyboard focus: the press button, or the
    // room control that holds it.
    QString focused() const
    {
        QQuickItem *item = view->activeFocusItem();
        if (!item)
            return {};
        if (item->objectName().isEmpty() && item->parentItem())
            return item->parentItem()->objectName();
        return item->objectName();
    }

    QStringList log;
};

} // namespace

class TestVideoRoomScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void byKeyboard_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<QString>("layout");
        QTest::newRow("wide") << QSize(1280, 720) << "desktopLayout";
        QTest::newRow("narrow") << QSize(440, 700) << "narrowColumn";
    }

    void byKeyboard()
    {
        QFETCH(QSize, window);
        QFETCH(QString, layout);
        FakeRoomFactory rooms;
        RoomScreen s(rooms);
        s.show(window.width(), window.height());
        QVERIFY(s.item(layout));
        bool closed = false;
        s.open(closed);
        QVERIFY(s.state->roomScreen());
        QTRY_VERIFY(s.item(QStringLiteral("videoRoomPage")));
        // The room covers the main screen: nothing of it can be reached.
        QVERIFY(!s.item(layout));
        FakeRoom *room = rooms.last;
        QCOMPARE(room->sent, (QStringList{"connect wss://rooms.example.com tok", "microphone on", "camera on"}));

        s.key(Qt::Key_M);
        s.key(Qt::Key_V);
        QCOMPARE(room->sent.mid(3), (QStringList{"microphone off", "camera off"}));
        QVERIFY(s.byAccessibleName(QStringLiteral("Unmute")));
        QVERIFY(s.byAccessibleName(QStringLiteral("Turn camera on")));

        s.key(Qt::Key_Tab);
        QCOMPARE(s.focused(), QStringLiteral("micControl"));
        s.key(Qt::Key_Return);
        QCOMPARE(room->sent.last(), QStringLiteral("microphone on"));
        s.key(Qt::Key_Tab);
        QCOMPARE(s.focused(), QStringLiteral("camControl"));
        s.key(Qt::Key_Tab);
        QCOMPARE(s.focused(), QStringLiteral("leaveButton"));

        // Escape is "go back": it leaves, once, however often it comes.
        room->hold = true;
        s.key(Qt::Key_Escape);
        s.key(Qt::Key_Escape);
        QCOMPARE(room->sent.count(QStringLiteral("disconnect")), 1);
        QVERIFY(s.item(QStringLiteral("videoRoomPage")));
        QVERIFY(room->release(QStringLiteral("disconnect")));
        QCOMPARE(s.log.last(), QStringLiteral("Video room left: Front desk (last out)"));
        QVERIFY(!s.state->roomScreen());
        QTRY_VERIFY(closed);
        QTRY_VERIFY(!s.item(QStringLiteral("videoRoomPage")));
        QVERIFY(s.item(layout));
    }

    // Without a camera the control is shown off and disabled, tells why,
    // and Tab passes it by.
    void withoutCamera()
    {
        FakeRoomFactory rooms;
        RoomScreen s(rooms);
        s.show(1280, 720);
        bool closed = false;
        rooms.holdNext = true;
        s.open(closed);
        FakeRoom *room = rooms.last;
        room->failWith[QStringLiteral("camera")] = QStringLiteral("No camera found");
        QTRY_VERIFY(s.item(QStringLiteral("videoRoomPage")));
        // While joining only Leave is offered.
        QVERIFY(!s.item(QStringLiteral("micControl")));
        s.key(Qt::Key_Tab);
        QCOMPARE(s.focused(), QStringLiteral("leaveButton"));
        room->hold = false; // the microphone and the camera answer at once
        QVERIFY(room->release(QStringLiteral("connect")));

        QQuickItem *camera = s.byAccessibleName(QStringLiteral("Camera unavailable: No camera found"));
        QVERIFY(camera);
        QVERIFY(!camera->isEnabled());
        QCOMPARE(s.item(QStringLiteral("camControl"))->property("tooltip").toString(),
                 QStringLiteral("No camera found"));
        s.key(Qt::Key_V);
        QCOMPARE(room->sent.count(QStringLiteral("camera on")), 1);
        s.key(Qt::Key_Tab);
        QCOMPARE(s.focused(), QStringLiteral("micControl"));
        s.key(Qt::Key_Tab);
        QCOMPARE(s.focused(), QStringLiteral("leaveButton"));
        s.key(Qt::Key_Escape);
        QTRY_VERIFY(closed);
    }

    // The server ends the room: the screen goes without a word.
    void serverEndsTheRoom()
    {
        FakeRoomFactory rooms;
        RoomScreen s(rooms);
        s.show(1280, 720);
        bool closed = false;
        s.open(closed);
        QTRY_VERIFY(s.item(QStringLiteral("videoRoomPage")));
        s.log.clear();
        rooms.last->serverDisconnect();
        QTRY_VERIFY(closed);
        QVERIFY(!s.item(QStringLiteral("videoRoomPage")));
        QVERIFY(s.log.isEmpty());
        // One room at a time; a new one opens once the last has gone.
        bool second = false;
        s.open(second);
        QCOMPARE(rooms.made, 2);
        QVERIFY(s.state->roomScreen());
    }
};

QTEST_MAIN(TestVideoRoomScreen)
#include "tst_videoroomscreen.moc"
