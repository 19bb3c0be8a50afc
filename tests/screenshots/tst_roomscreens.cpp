// The video room screen as it looks over the main screen at the program's
// window size: joining, the failure, alone, one other with the picture in
// the corner, and the grid of 3 and of 6, with test pictures standing in for
// the cameras. Rendered and compared like the other screens.

#include "fakeroom.h"
#include "screenshotcompare.h"
#include "statefixture.h"

#include "rooms/videoroompagestate.h"

#include <QPainter>
#include <QSGRendererInterface>

using namespace tellwick;
using namespace tellwick::testing;
using namespace std::chrono_literals;

namespace {

// A camera's picture: a gradient with a block on its left (the mirrored
// own picture shows it on the right) and a head-and-shoulders outline.
void paint(VideoFrames &frames, QColor top, QColor bottom)
{
    QImage image(640, 480, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 480);
    sky.setColorAt(0, top);
    sky.setColorAt(1, bottom);
    p.fillRect(image.rect(), sky);
    p.fillRect(QRect(40, 150, 120, 200), QColor(0xF2, 0xB1, 0x34));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 90));
    p.drawEllipse(QPointF(330, 200), 70, 84);
    p.drawRoundedRect(QRectF(210, 300, 240, 220), 90, 90);
    p.end();
    frames.present(image);
}

std::shared_ptr<VideoFrames> picture(QColor top, QColor bottom)
{
    auto frames = std::make_shared<VideoFrames>();
    paint(*frames, top, bottom);
    return frames;
}

RoomParticipant withVideo(RoomParticipant p, QColor top, QColor bottom)
{
    p.video.push_back(RoomTrack{QStringLiteral("TR_v_") + p.identity, QStringLiteral("video"), false, picture(top, bottom)});
    return p;
}

RoomParticipant muted(RoomParticipant p)
{
    p.audio.front().muted = true;
    return p;
}

RoomParticipant talking(RoomParticipant p)
{
    p.speaking = true;
    return p;
}

struct RoomShot : StateFixture {
    RoomShot() : StateFixture(options(rooms)) {}

    static MainScreenOptions options(FakeRoomFactory &rooms)
    {
        MainScreenOptions o;
        o.roomFactory = &rooms;
        return o;
    }

    // The main screen at the program's window size with a room opened over it.
    void open(std::vector<RoomParticipant> others, bool hold = false)
    {
        show(1280, 720);
        rooms.othersNext = std::move(others);
        rooms.holdNext = hold;
        VideoRoomParams params{QStringLiteral("wss://rooms.example.com"), QStringLiteral("tok"),
                               QStringLiteral("Front desk"), [](const QString &) {}, [] {},
                               [](std::chrono::milliseconds) {}};
        state->videoRoomShower()(std::move(params));
        paint(*rooms.last->cameraFrames, QColor(0x5B, 0x8D, 0xB8), QColor(0x2D, 0x3E, 0x50));
    }

    void compare(const QString &name)
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(400);
        compareWithReference(*view, name);
    }

    // Handed to the state before it is built; the rooms it makes belong to
    // their screens.
    FakeRoomFactory rooms;
};

} // namespace

class TestRoomScreens : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    void joining()
    {
        RoomShot s;
        s.open({}, true);
        s.compare(QStringLiteral("room-joining"));
    }

    void failure()
    {
        RoomShot s;
        s.open({}, true);
        // The microphone is refused: only "Leave" is left.
        FakeRoom *room = s.rooms.last;
        room->failWith[QStringLiteral("microphone")] = QStringLiteral("no microphone");
        room->hold = false;
        QVERIFY(room->release(QStringLiteral("connect")));
        s.compare(QStringLiteral("room-failure"));
    }

    void alone()
    {
        RoomShot s;
        s.open({});
        s.clock->advance(4min + 7s);
        s.compare(QStringLiteral("room-alone"));
    }

    void oneOther()
    {
        RoomShot s;
        s.open({talking(withVideo(participant("Ann Byrne"), QColor(0xC9, 0x8B, 0x6B), QColor(0x4A, 0x2F, 0x24)))});
        s.clock->advance(5min + 12s);
        s.compare(QStringLiteral("room-one-other"));
    }

    void gridOfThree()
    {
        RoomShot s;
        s.open({withVideo(participant("Ann Byrne"), QColor(0xC9, 0x8B, 0x6B), QColor(0x4A, 0x2F, 0x24)),
                talking(participant("Dr Rosa Flynn"))});
        s.clock->advance(1h + 5min + 3s);
        s.compare(QStringLiteral("room-grid-3"));
    }

    void gridOfSix()
    {
        RoomShot s;
        s.open({talking(withVideo(participant("Ann Byrne"), QColor(0xC9, 0x8B, 0x6B), QColor(0x4A, 0x2F, 0x24))),
                muted(withVideo(participant("Bo Chen"), QColor(0x7F, 0xB0, 0x8A), QColor(0x23, 0x40, 0x2C))),
                participant("Dr Rosa Flynn"), participant("", "1004", false),
                withVideo(participant("Ciarán Walsh-O'Donoghue of the Back Office"), QColor(0x9C, 0x8A, 0xC9),
                          QColor(0x2E, 0x26, 0x4A))});
        s.clock->advance(12s);
        s.compare(QStringLiteral("room-grid-6"));
    }
};

QTEST_MAIN(TestRoomScreens)
#include "tst_roomscreens.moc"
