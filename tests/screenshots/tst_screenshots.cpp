// The screens as they look: each case renders the main screen offscreen with
// the software renderer and compares it with its reviewed reference image,
// allowing a few pixels of drift from font hinting.

#include "../integration/service/signedin.h"
#include "callrecords.h"
#include "fakecall.h"
#include "screenshotcompare.h"
#include "statefixture.h"

#include "call/callsession.h"
#include "call/callvideo.h"
#include "call/callviewstate.h"
#include "call/incallcontrols.h"
#include "chat/chatstate.h"
#include "rooms/roomstatus.h"
#include "contacts/phonebook.h"
#include "keypad/dialling.h"
#include "line/lineconnection.h"
#include "messages/agentmessages.h"
#include "recents/callhistory.h"
#include "service/lineapi.h"
#include "settings/appinfo.h"
#include "settings/linesettings.h"
#include "shell/navigation.h"
#include "ui/look.h"

#include <QBuffer>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGRendererInterface>

using namespace tellwick;
using namespace tellwick::testing;
using namespace std::chrono_literals;

namespace {

// A video track with one fixed picture, standing in for a camera or the
// far end: a sky gradient with a block on its left, so the mirrored preview
// shows it on the right.
struct PictureTrack : MediaTrack {
    // Paints one 640x480 picture and presents it once into the track's own frames, so every view
    // that asks for frames() shares that single still image. The yellow block spans x 60 to 260,
    // wholly left of the centre line at 320, so a mirrored view shows it wholly on the right.
    explicit PictureTrack(QColor top, QColor bottom) : pictures(std::make_shared<VideoFrames>())
    {
        QImage picture(640, 480, QImage::Format_RGB32);
        QPainter p(&picture);
        QLinearGradient sky(0, 0, 0, 480);
        sky.setColorAt(0, top);
        sky.setColorAt(1, bottom);
        p.fillRect(picture.rect(), sky);
        p.fillRect(QRect(60, 160, 200, 240), QColor(0xF2, 0xB1, 0x34));
        // The painter is ended before the image is handed to present(), so the frames receive the
        // finished picture.
        p.end();
        pictures->present(picture);
    }
    // The track reports itself as an enabled, never-stopped video track, and setEnabled and stop
    // do nothing, so the screen cannot switch the still picture off.
    QString kind() const override { return QStringLiteral("video"); }
    QString id() const override { return QStringLiteral("picture"); }
    bool enabled() const override { return true; }
    void setEnabled(bool) override {}
    void stop() override {}
    bool stopped() const override { return false; }
    // Returns the same shared frames object on every call; the picture painted in the constructor
    // is the only frame it ever holds.
    std::shared_ptr<VideoFrames> frames() const override { return pictures; }
    std::shared_ptr<VideoFrames> pictures;
};

// Wraps a single picture track in a stream with the id "pictures", the form that showRemote and
// showLocal take in callScreen.
std::shared_ptr<MediaStream> pictureStream(QColor top, QColor bottom)
{
    auto stream = std::make_shared<MediaStream>(QStringLiteral("pictures"));
    stream->addTrack(std::make_shared<PictureTrack>(top, bottom));
    return stream;
}

// The fixture's state is built with the given options, then the theme is applied and the line is
// marked registered with user 204 before any window is shown, so every shot starts from the same
// line state.
struct Screen : StateFixture {
    explicit Screen(const QString &theme, MainScreenOptions options = {}) : StateFixture(std::move(options))
    {
        // waitFor runs the event loop until the theme coroutine finishes, so the first frame is
        // already drawn in the requested theme.
        QCoro::waitFor(state->look()->setTheme(theme));
        state->line()->setRegistered(true);
        state->line()->user()->setText(QStringLiteral("204"));
    }

    // Puts the fake call up as confirmed, then swaps the call view's facts for a fixed copy, so
    // the screen shows the case's facts rather than ones worked out from the fake call. The settle
    // before the lookup gives the loaders time to build the call view that findChild searches for.
    void putCallUp(CallViewState::Facts facts)
    {
        state->call()->setCall(&callObject, CallState::Confirmed);
        settle();
        auto *call = view->rootObject()->findChild<CallViewState *>(QStringLiteral("callViewState"));
        QVERIFY(call);
        // The facts are captured by value, so the source keeps returning them after this argument
        // goes out of scope.
        call->setFactsSource([facts] { return facts; });
    }

    // Lets bindings, loaders and the 70-160 ms transitions finish.
    void settle()
    {
        // Flushing deferred deletes first removes items already scheduled for deletion, such as
        // replaced pages or closed dialogs, before the grab. The 400 ms wait is more than twice
        // the longest 160 ms transition.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(400);
    }

    void compare(const QString &name)
    {
        settle();
        compareWithReference(*view, name);
    }

    // Its address is handed to setCall and handleCallEvent, so it has to live as long as the
    // screen that uses it.
    testing::FakeCall callObject;
};

// The base facts each call case edits; the subtitle is fixed text, so advancing or not advancing
// the clock cannot change these shots.
CallViewState::Facts callFacts()
{
    CallViewState::Facts f;
    f.remoteName = QStringLiteral("Ada Lovelace");
    f.user = QStringLiteral("204");
    f.subtitle = QStringLiteral("04:27");
    return f;
}

// One call screen shot: name is both the data row's tag and the reference image's name, theme and
// height set up the 440-wide window, adjust edits the base facts, and pictures adds the two
// picture streams.
struct CallCase {
    const char *name;
    const char *theme;
    int height;
    void (*adjust)(CallViewState::Facts &);
    bool pictures = false;
};

// Five shots: ringing in sets both ringingIn and incoming, controls mutes, keypad opens the
// in-call keypad, and the two video cases differ only in cameraOff being set and in pictures being
// added. The lambdas capture nothing, so they convert to the plain function pointer in CallCase.
const CallCase callCases[] = {
    {"call-ringing-in", "light", 760,
     [](CallViewState::Facts &f) {
         f.ringingIn = f.incoming = true;
         f.subtitle = QStringLiteral("Incoming voice call");
     }},
    {"call-controls", "dark", 760, [](CallViewState::Facts &f) { f.muted = true; }},
    {"call-keypad", "light", 880, [](CallViewState::Facts &f) { f.inCallKeypad = true; }},
    {"call-video", "dark", 860,
     [](CallViewState::Facts &f) {
         f.video = true;
         f.cameraOff = true;
     }},
    {"call-video-pictures", "dark", 860, [](CallViewState::Facts &f) { f.video = true; }, true},
};

// Saves a contact through the editor, as the user would.
void addContact(DialerPageState &state, const QString &name, const QString &number)
{
    // Opening the editor empty, filling its two fields and saving goes through the same path a
    // user takes, so whatever saveContact does to names and numbers also happens here.
    PhoneBook *book = state.phoneBook();
    book->openContactEditor();
    book->contactName()->setText(name);
    book->contactNumber()->setText(number);
    book->saveContact();
}

// Converts the UTF-8 literals to strings; an empty number stands for a withheld caller.
CallRecord call(const char *number, const char *name, bool incoming, bool answered, qint64 seconds, QDateTime at)
{
    return callRecord(QString::fromUtf8(number), QString::fromUtf8(name), incoming, answered, seconds, at);
}

// Five calls at 10:00 on 16 December 2026: answered, missed, unanswered and
// withheld, one named from the phone book. The Recents tab shows them
// without having been selected, so the missed call is still on its badge.
void fillHistory(DialerPageState &state)
{
    // The contact is added before the history so a record can be shown under its name;
    // recentsOverlays finds the missed call's tile by that name although the record has the digits
    // without spaces.
    addContact(state, QStringLiteral("Ada Lovelace"), QStringLiteral("087 123 4567"));
    const QDate today(2026, 12, 16);
    // Each record is number, name, incoming, answered, seconds and time. The first is outgoing and
    // answered for 4500 s (75 min) nine days back, the second incoming and unanswered (missed) one
    // day back, the third incoming from an empty number for 42 s, the fourth outgoing and
    // unanswered, and the fifth incoming for 65 s.
    CallHistory *history = state.history();
    history->addRecord(call("1004", "Front desk", false, true, 4500, QDateTime(today.addDays(-9), QTime(16, 40))));
    history->addRecord(call("0871234567", "", true, false, 0, QDateTime(today.addDays(-1), QTime(23, 58))));
    history->addRecord(call("", "", true, true, 42, QDateTime(today, QTime(8, 12))));
    history->addRecord(call("+353 1 555 0199", "", false, false, 0, QDateTime(today, QTime(9, 5))));
    history->addRecord(call("1003", "Bea Okafor", true, true, 65, QDateTime(today, QTime(9, 41))));
    // setTab switches tabs without the selection that later cases make through selectTab, which
    // keeps the missed call counted on the badge.
    state.navigation()->setTab(Navigation::Recents);
}

// A logo the business mark can draw: a white wave on a teal square.
QByteArray logoPng()
{
    // A 96x96 square filled with the teal colour and a 10-pixel round-capped white curve, encoded
    // as PNG into an in-memory buffer so it can be served as bytes.
    QImage logo(96, 96, QImage::Format_ARGB32);
    logo.fill(QColor(0x0F, 0x76, 0x6E));
    QPainter p(&logo);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 10, Qt::SolidLine, Qt::RoundCap));
    QPainterPath wave(QPointF(14, 56));
    wave.cubicTo(QPointF(34, 28), QPointF(54, 84), QPointF(82, 44));
    p.drawPath(wave);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    logo.save(&buffer, "PNG");
    return bytes;
}

// The reference line service with the business's messages and its brand,
// whose logo it serves itself. Times are local, so the tiles read the same
// in every time zone.
SeedJson serviceSeed()
{
    // Starts from the standard seed and overrides only the brand's logo address and the message
    // list. The three messages, ids 31, 30 and 29 with the newest first, cover an unseen one
    // (seen_at null), an unnamed caller, and urgency written in three different cases. created_at
    // has no zone while seen_at ends in Z; messages() waits for exactly these three.
    SeedJson seed = RefService::standardSeed();
    seed["business"]["brand"]["logo_url"] = "https://{host}/logo.png";
    seed["business"]["messages"] = SeedJson::array({
        {{"id", 31},
         {"caller_number", "087 123 4567"},
         {"caller_name", "Seán Murphy"},
         {"message", "Needs to move Thursday's appointment to the afternoon if there is a slot."},
         {"urgency", "normal"},
         {"promised_callback", true},
         {"created_at", "2026-12-16T09:12:00"},
         {"seen_at", nullptr}},
        {{"id", 30},
         {"caller_number", ""},
         {"caller_name", ""},
         {"message", "Asked about opening hours over Christmas."},
         {"urgency", "URGENT"},
         {"promised_callback", false},
         {"created_at", "2026-12-15T16:40:00"},
         {"seen_at", "2026-12-15T17:00:00Z"}},
        {{"id", 29},
         {"caller_number", "+353 1 555 0199"},
         {"caller_name", "Nora Quinn"},
         {"message", "Wants a call back about her invoice."},
         {"urgency", "urgent"},
         {"promised_callback", true},
         {"created_at", "2026-11-30T11:05:00"},
         {"seen_at", "2026-12-01T08:00:00Z"}},
    });
    // A scripted GET reply that returns the PNG bytes, base64-encoded to fit in JSON; loadStatus
    // waits for hasBrandLogo, which this reply has to satisfy.
    seed["scripted"] = SeedJson::array({{{"method", "GET"},
                                         {"path", "/logo.png"},
                                         {"status", 200},
                                         {"content_type", "image/png"},
                                         {"body_base64", logoPng().toBase64().toStdString()}}});
    return seed;
}

// The chat of line 1001 at 10:00 on 16 December 2026, as scripted replies:
// five conversations (two unread, one without messages, one from yesterday
// at 23:50) and a directory with a line in each presence. Line 2 has
// extension 1002 and line 3 the mobile +353 87 123 4567.
SeedJson chatSeed()
{
    // Turns a local time some days back into a UTC ISO string, so the service sends UTC and the
    // screen, converting back to local time, shows the same wall-clock time in any zone.
    const auto at = [](int daysBack, QTime time) {
        return QDateTime(QDate(2026, 12, 16).addDays(-daysBack), time).toUTC().toString(Qt::ISODate).toStdString();
    };
    const auto member = [](int id, const char *name) { return SeedJson{{"account_id", id}, {"name", name}}; };
    const SeedJson directory{
        {"me", {{"account_id", 1}, {"name", "Reception"}, {"extension", "1001"}}},
        {"lines",
         SeedJson::array({
             {{"account_id", 2}, {"name", "Surgery"}, {"extension", "1002"}, {"presence", "online"}},
             {{"account_id", 3}, {"name", "Dr Rosa Flynn"}, {"extension", "1003"}, {"mobile", "+353871234567"},
              {"presence", "push"}},
             {{"account_id", 4}, {"name", "Back office"}, {"extension", "1004"}, {"presence", "busy"}},
             {{"account_id", 5}, {"name", "Ciaran Walsh"}, {"extension", "1005"}, {"presence", "offline"}},
         })}};
    const SeedJson me = member(1, "Reception");
    // Five conversations: c1 has 2 unread and c4 has 12, c2's last message is from the day before
    // at 23:50, and c5 has no last message at all; chat() waits until all five are loaded.
    const SeedJson conversations{
        {"conversations",
         SeedJson::array({
             {{"id", "c1"}, {"kind", "direct"}, {"members", {me, member(2, "Surgery")}},
              {"last_message", {{"body", "Can you take the 11:30?"}}}, {"last_message_at", at(0, QTime(9, 5))},
              {"unread_count", 2}},
             {{"id", "c2"}, {"kind", "group"}, {"title", "Front desk"},
              {"members", {me, member(2, "Surgery"), member(3, "Dr Rosa Flynn")}},
              {"last_message", {{"body", "Rota is up"}}}, {"last_message_at", at(1, QTime(23, 50))},
              {"unread_count", 0}},
             {{"id", "c3"}, {"kind", "direct"}, {"members", {me, member(3, "Dr Rosa Flynn")}},
              {"last_message", {{"body", "Thanks"}}}, {"last_message_at", at(6, QTime(14, 0))}, {"unread_count", 0}},
             {{"id", "c4"}, {"kind", "group"}, {"title", "Weekend rota"},
              {"members", {me, member(2, "Surgery"), member(4, "Back office"), member(5, "Ciaran Walsh")}},
              {"last_message", {{"body", "Swapped"}}}, {"last_message_at", at(9, QTime(8, 15))},
              {"unread_count", 12}},
             {{"id", "c5"}, {"kind", "direct"}, {"members", {me, member(4, "Back office")}},
              {"last_message", nullptr}, {"last_message_at", nullptr}, {"unread_count", 0}},
         })}};
    SeedJson seed = serviceSeed();
    // Appended after the logo entry, so the logo is still served alongside the chat replies; each
    // reply body is the dumped JSON text.
    seed["scripted"].push_back({{"method", "POST"}, {"path", "/line/chat/directory"}, {"body", directory.dump()}});
    seed["scripted"].push_back(
        {{"method", "POST"}, {"path", "/line/chat/conversations"}, {"body", conversations.dump()}});
    // The message list reply is empty with has_more false, so an opened conversation loads no
    // messages and stops paging.
    seed["scripted"].push_back({{"method", "POST"},
                                {"path", "/line/chat/messages"},
                                {"body", SeedJson{{"messages", SeedJson::array()}, {"has_more", false}}.dump()}});
    return seed;
}

// A main screen signed in to line 1001 of a reference service.
struct ServiceScreen {
    // Members are built in declaration order, so the service exists before the screen and is
    // destroyed after it; the screen's state never outlives the service it talks to.
    ServiceScreen(const TestCa &ca, const QString &theme, const SeedJson &seed = serviceSeed()) : service(ca, seed)
    {
        // qFatal stops the whole test run rather than just this case, since no later case can work
        // without the service.
        if (!service.start())
            qFatal("the reference line service did not start");
        // The service's host goes into the options before the screen is built, so the state talks
        // to this service from the start.
        MainScreenOptions options;
        options.serviceHost = service.host();
        screen = std::make_unique<Screen>(theme, std::move(options));
        DialerPageState &state = *screen->state;
        signInToService(state, ca);
        state.line()->server()->setText(QStringLiteral("voice.harbourdental.ie"));
    }

    // The line's status read, its brand applied and its logo shown.
    void loadStatus()
    {
        // Reads the answer mode, then polls for up to 10 s until both the brand logo and the
        // transfer settings have arrived. A false result from qWaitFor fails the QVERIFY and
        // returns from this helper.
        LineSettings &settings = *screen->state->lineSettings();
        QCoro::waitFor(settings.loadAnswerMode());
        QVERIFY(
            QTest::qWaitFor([&] { return settings.hasBrandLogo() && settings.transfer()->transferLoaded(); }, 10000));
        // A fixed version keeps the settings screen's text the same from build to build.
        screen->state->appInfo()->setVersion(QStringLiteral("2.0.1"), QStringLiteral("7"));
    }

    RefService service;
    std::unique_ptr<Screen> screen;
};

} // namespace

// m_ca is made once in initTestCase and is shared by every ServiceScreen and every ServiceHttp the
// cases create.
class TestScreenshots : public QObject
{
    Q_OBJECT
    TestCa m_ca;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_ca.make());
        // The graphics API has to be chosen before any QQuickWindow exists; the software renderer
        // keeps pixels the same across machines and GPUs.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }

    void cleanup()
    {
        // Two passes, so events posted while the first pass runs are also handled before the next
        // case starts.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    void keypad_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }

    void keypad()
    {
        QFETCH(QString, theme);
        Screen s(theme);
        // The number is typed before the window is shown, so the first drawn frame already has it.
        s.state->dialling()->number()->setText(QStringLiteral("020 7946 0321"));
        s.show(440, 700);
        s.compare(QStringLiteral("keypad-") + theme);
    }

    void shellWithBadges()
    {
        Screen s(QStringLiteral("light"));
        // Gives Recents 3, Chat 12 and Messages 140, so the badges show one, two and three digits;
        // every other tab gets 0.
        s.state->navigation()->setBadgeSource([](int tab) {
            switch (tab) {
            case Navigation::Recents:
                return 3;
            case Navigation::Chat:
                return 12;
            case Navigation::Messages:
                return 140;
            default:
                return 0;
            }
        });
        s.show(440, 700);
        s.compare(QStringLiteral("shell-badges"));
    }

    // The wide layout at the program's default size: the keypad pane after
    // sign-in and a call in progress. (The sign-in card's log box draws its
    // monospace text with whatever font fontconfig falls back to, which is
    // not the same from run to run; tst_desktop checks the card.)
    void desktop_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("scene");
        // Four rows such as "keypad-light"; the reference image name adds the "desktop-" prefix
        // and puts the scene before the theme.
        for (const char *theme : {"light", "dark"})
            for (const char *scene : {"keypad", "call"})
                QTest::addRow("%s-%s", scene, theme) << QString::fromLatin1(theme) << QString::fromLatin1(scene);
    }

    void desktop()
    {
        QFETCH(QString, theme);
        QFETCH(QString, scene);
        Screen s(theme);
        s.state->dialling()->number()->setText(QStringLiteral("1003"));
        s.show(1280, 720);
        if (scene == QLatin1String("call")) {
            // An outgoing call's two events in order: initiation from the local side, then
            // confirmation from the remote side. Advancing the clock 83 s gives the call a fixed
            // duration on screen.
            s.state->call()->handleCallEvent(&s.callObject,
                                             {CallState::CallInitiation, CallOriginator::Local, nullptr, {}});
            s.state->call()->handleCallEvent(&s.callObject,
                                             {CallState::Confirmed, CallOriginator::Remote, nullptr, {}});
            s.clock->advance(83s);
        }
        s.compare(QStringLiteral("desktop-") + scene + u'-' + theme);
    }

    // The in-call dialogs over the wide layout's call.
    void callDialogs_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::newRow("transfer") << QStringLiteral("transfer");
        QTest::newRow("conference") << QStringLiteral("conference");
    }
    void callDialogs()
    {
        QFETCH(QString, dialog);
        Screen s(QStringLiteral("light"));
        s.show(1280, 720);
        s.state->call()->handleCallEvent(&s.callObject,
                                         {CallState::CallInitiation, CallOriginator::Local, nullptr, {}});
        s.state->call()->handleCallEvent(&s.callObject, {CallState::Confirmed, CallOriginator::Remote, nullptr, {}});
        s.clock->advance(83s);
        // The transfer case also types a number into the prompt; the conference case only opens
        // its prompt.
        InCallControls *controls = s.state->controls();
        if (dialog == QLatin1String("transfer")) {
            controls->promptTransfer();
            controls->transferNumber()->setText(QStringLiteral("087 123 4567"));
        } else {
            controls->promptConference();
        }
        s.compare(QStringLiteral("desktop-") + dialog + QStringLiteral("-light"));
    }

    // The narrow Recents tab (fillHistory).
    void recents_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }

    void recents()
    {
        QFETCH(QString, theme);
        Screen s(theme);
        fillHistory(*s.state);
        s.show(440, 700);
        s.compare(QStringLiteral("recents-") + theme);
    }

    // A call's actions as the sheet a long press opens, and the question
    // before clearing every call.
    void recentsOverlays_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("theme");
        QTest::newRow("actions sheet") << "recents-sheet-dark"
                                       << "dark";
        QTest::newRow("clear-all question") << "recents-clear-light"
                                            << "light";
    }

    void recentsOverlays()
    {
        QFETCH(QString, name);
        QFETCH(QString, theme);
        Screen s(theme);
        fillHistory(*s.state);
        s.show(440, 700);
        if (name.contains(QLatin1String("sheet"))) {
            // Finds the tile by its accessible name, built from the contact's name, the day, the
            // time and the call's result, then invokes actionsWanted with an empty variant as a
            // long press would. invokeMethod returns false if there is no such method, which fails
            // the test.
            QQuickItem *tile = s.byAccessibleName(QStringLiteral("Ada Lovelace, Yesterday 23:58, Missed"));
            QVERIFY(tile);
            QVERIFY(QMetaObject::invokeMethod(tile, "actionsWanted", Q_ARG(QVariant, QVariant())));
        } else {
            // The clear-history dialog is found by its object name and opened directly.
            QObject *dialog = s.view->rootObject()->findChild<QObject *>(QStringLiteral("clearHistoryDialog"));
            QVERIFY(dialog);
            QVERIFY(QMetaObject::invokeMethod(dialog, "open"));
        }
        s.compare(name);
    }

    // The narrow Contacts tab: a few contacts, sorted by name.
    void contacts_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }

    void contacts()
    {
        QFETCH(QString, theme);
        Screen s(theme);
        // One name is lower case and one contact has no name at all, so the shot shows how sorting
        // treats case and a missing name.
        addContact(*s.state, QStringLiteral("Carol Byrne"), QStringLiteral("1003"));
        addContact(*s.state, QStringLiteral("ada lovelace"), QStringLiteral("087 123 4567"));
        addContact(*s.state, QStringLiteral("Reception"), QStringLiteral("100"));
        addContact(*s.state, QString(), QStringLiteral("+353 1 555 0199"));
        s.state->navigation()->setTab(Navigation::Contacts);
        s.show(440, 700);
        s.compare(QStringLiteral("contacts-") + theme);
    }

    // The editor on an existing contact, its delete pressed once.
    void contactEditor()
    {
        Screen s(QStringLiteral("light"));
        addContact(*s.state, QStringLiteral("Ada Lovelace"), QStringLiteral("087 123 4567"));
        s.state->navigation()->setTab(Navigation::Contacts);
        // Index 0 is the only contact added above.
        s.state->phoneBook()->openContactEditor(0);
        s.state->phoneBook()->pressDelete();
        s.show(440, 700);
        s.compare(QStringLiteral("contacts-editor-light"));
    }

    // The call screen in its states; the reference image has the row's name.
    void callScreen_data()
    {
        QTest::addColumn<int>("index");
        // The row tag is the case's name and the data is its index into callCases.
        for (int i = 0; i < int(std::size(callCases)); ++i)
            QTest::newRow(callCases[i].name) << i;
    }

    void callScreen()
    {
        QFETCH(int, index);
        const CallCase &c = callCases[index];
        Screen s(QString::fromLatin1(c.theme));
        s.show(440, c.height);
        auto f = callFacts();
        // The facts are adjusted before putCallUp because putCallUp captures its own copy of them.
        c.adjust(f);
        s.putCallUp(f);
        if (c.pictures) {
            // The far end's picture covers the stage; our camera is mirrored
            // in the corner.
            s.state->video()->showRemote(pictureStream(QColor(0x3A, 0x7B, 0xD5), QColor(0x0B, 0x2A, 0x4A)));
            s.state->video()->showLocal(pictureStream(QColor(0x2E, 0x9E, 0x6A), QColor(0x10, 0x3A, 0x28)));
        }
        s.compare(QString::fromLatin1(c.name));
    }

    // The settings screen with its sections open, the line's settings read
    // from the service: narrow and wide, light and dark.
    void settings_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QStringList>("open");

        // The narrow light and wide dark rows open the line's sections, while the narrow dark and
        // wide light rows open the look sections, so each list is shot at both widths and in both
        // themes.
        const QStringList line{"Account", "Your mobile number", "How calls are answered", "Forward number",
                               "Staff list"};
        const QStringList look{"Appearance", "Accent colour", "Background", "Ringtone"};
        QTest::newRow("settings-narrow-light") << "light" << 440 << 1500 << line;
        QTest::newRow("settings-narrow-dark") << "dark" << 440 << 1500 << look;
        QTest::newRow("settings-wide-light") << "light" << 1280 << 1100 << look;
        QTest::newRow("settings-wide-dark") << "dark" << 1280 << 1100 << line;
    }
    void settings()
    {
        QFETCH(QString, theme);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QStringList, open);

        ServiceScreen s(m_ca, theme);
        // The tab is chosen before the window is shown and the status is loaded after, so the
        // settings screen is on screen when the line's settings arrive.
        s.screen->state->navigation()->setTab(Navigation::Settings);
        s.screen->show(width, height);
        s.loadStatus();
        for (const QString &title : open)
            s.screen->state->appInfo()->toggleSection(title);
        // The data tag doubles as the reference image's name.
        s.screen->compare(QString::fromLatin1(QTest::currentDataTag()));
    }

    // The line settings' dialogs over the wide settings screen: a person of
    // the staff list, and the question before the forward number goes.
    void settingsDialogs_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::newRow("desktop-staff-dialog-light") << "staff";
        QTest::newRow("desktop-forward-clear-dark") << "forward";
    }
    void settingsDialogs()
    {
        QFETCH(QString, dialog);
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        // The theme comes from the tag's ending: dark for the forward row, light for the staff
        // row.
        ServiceScreen s(m_ca, name.endsWith(u"dark") ? QStringLiteral("dark") : QStringLiteral("light"));
        s.screen->state->navigation()->setTab(Navigation::Settings);
        s.screen->show(1280, 720);
        s.loadStatus();
        LineSettings &settings = *s.screen->state->lineSettings();
        if (dialog == u"staff") {
            // Opens the staff editor on the first person of the list.
            settings.staffEditor()->open(0);
        } else {
            // Opens the forward editor and clears it; the check makes sure clearing asks first,
            // and that question is what the shot shows.
            settings.forwardEditor()->open();
            settings.forwardEditor()->clear();
            QVERIFY(settings.forwardEditor()->confirming());
        }
        s.screen->compare(name);
    }

    // The Messages screen, narrow and in the wide layout's card.
    void messages_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");

        QTest::newRow("messages-light") << "light" << 440 << 700;
        QTest::newRow("desktop-messages-dark") << "dark" << 1280 << 720;
    }
    void messages()
    {
        QFETCH(QString, theme);
        QFETCH(int, width);
        QFETCH(int, height);

        ServiceScreen s(m_ca, theme);
        addContact(*s.screen->state, QStringLiteral("Ada Lovelace"), QStringLiteral("+353 1 555 0199"));
        s.screen->show(width, height);
        // selectTab, unlike setTab, selects the tab as a user would. The wait is for the seed's
        // three messages with loading finished.
        s.screen->state->navigation()->selectTab(Navigation::Messages);
        AgentMessages &messages = *s.screen->state->messages();
        QVERIFY(QTest::qWaitFor([&] { return messages.model()->count() == 3 && !messages.loadingMessages(); }, 10000));
        s.screen->compare(QString::fromLatin1(QTest::currentDataTag()));
    }

    // The chat list with unread rows and presence dots; in the wide layout
    // with the open conversation's row tinted. The new chat sheet with one
    // line ticked, and as a group with its name. The contacts that are app
    // lines with their badge and "Message" button.
    void chat_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("screen");

        // Sixteen rows: two themes times four screens, each at 440x700 and 1280x720, with tags
        // such as "chat-list-light" and "desktop-chat-list-light".
        for (const char *theme : {"light", "dark"}) {
            for (const char *screen : {"list", "new", "group", "contacts"}) {
                QTest::addRow("chat-%s-%s", screen, theme) << theme << 440 << 700 << screen;
                QTest::addRow("desktop-chat-%s-%s", screen, theme) << theme << 1280 << 720 << screen;
            }
        }
    }
    void chat()
    {
        QFETCH(QString, theme);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QString, screen);

        ServiceScreen s(m_ca, theme, chatSeed());
        DialerPageState &state = *s.screen->state;
        addContact(state, QStringLiteral("Surgery"), QStringLiteral("1002"));
        addContact(state, QStringLiteral("Rosa mobile"), QStringLiteral("087 123 4567"));
        addContact(state, QStringLiteral("Plumber"), QStringLiteral("01 555 0199"));
        s.screen->show(width, height);
        state.navigation()->selectTab(Navigation::Chat);
        ChatController &chat = state.chat()->chat();
        // Waits up to 10 s for the controller to be ready with the five conversations from
        // chatSeed.
        QVERIFY(QTest::qWaitFor([&] { return chat.ready() && chat.conversations().size() == 5; }, 10000));
        // width > 1000 picks out the 1280-wide rows; only the wide list opens c2, so its row is
        // drawn tinted.
        if (screen == u"list" && width > 1000)
            QCoro::waitFor(chat.open(QStringLiteral("c2")));
        if (screen == u"new" || screen == u"group") {
            NewChat &sheet = *state.chat()->newChat();
            // The sheet is opened through the "New chat" button by keyboard, focus and then
            // Return, the path a user takes, before rows are ticked by index.
            QQuickItem *pen = s.screen->byAccessibleName(QStringLiteral("New chat"));
            QVERIFY(pen);
            pen->forceActiveFocus();
            QTest::keyClick(s.screen->view.get(), Qt::Key_Return);
            sheet.setTicked(3, true);
            // The group row ticks a second line and names the group, on top of the single tick the
            // new chat row has.
            if (screen == u"group") {
                sheet.setTicked(2, true);
                sheet.groupName()->setText(QStringLiteral("Front desk"));
            }
        }
        if (screen == u"contacts")
            state.navigation()->selectTab(Navigation::Contacts);
        s.screen->compare(QString::fromLatin1(QTest::currentDataTag()));
    }

    // A brand from the line's status: its accent and logo in the side menu
    // and the keypad pane.
    void brand()
    {
        ServiceScreen s(m_ca, QStringLiteral("light"));
        s.screen->state->dialling()->number()->setText(QStringLiteral("1003"));
        s.screen->show(1280, 720);
        s.loadStatus();
        // Checks that the brand's name and accent reached the screen before the grab, so a failed
        // load shows up as a clear comparison failure instead of an image difference.
        QQuickItem *name = s.screen->item(QStringLiteral("sideBusinessName"));
        QVERIFY(name);
        QCOMPARE(name->property("text").toString(), QStringLiteral("Harbour Dental"));
        QCOMPARE(s.screen->state->look()->accent(), QColor(0x0F, 0x76, 0x6E));
        s.screen->compare(QStringLiteral("desktop-brand-light"));
    }

    // A group's thread holding every kind of message: others' under their
    // names, mine, a file, a deleted one, a video room's start and end, one
    // on its way and one that failed. The page is the service's, scripted
    // with fixed local times.
    void chatThread_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("desktop-chat-thread-light") << "light" << 1280 << 720;
        QTest::newRow("desktop-chat-thread-dark") << "dark" << 1280 << 720;
        QTest::newRow("chat-thread-light") << "light" << 440 << 760;
        QTest::newRow("chat-thread-dark") << "dark" << 440 << 760;
    }
    void chatThread()
    {
        QFETCH(QString, theme);
        QFETCH(int, width);
        QFETCH(int, height);
        ServiceScreen s(m_ca, theme);
        s.screen->show(width, height);
        DialerPageState &state = *s.screen->state;
        state.navigation()->selectTab(Navigation::Chat);
        ChatController &chat = state.chat()->chat();
        // Six messages, newest first: a deleted one with a null body, the room's end and start,
        // one with an attachment, one of mine (sender 1) and an older one from another line.
        const SeedJson page = SeedJson::parse(R"({"has_more": false, "messages": [
            {"id": "17", "conversation_id": "c1", "sender_account_id": 1, "body": null, "deleted": true, "created_at": "2026-12-16T09:41:00"},
            {"id": "16", "conversation_id": "c1", "sender_account_id": 3, "body": "Video room ended", "created_at": "2026-12-16T09:30:00"},
            {"id": "15", "conversation_id": "c1", "sender_account_id": 3, "body": "Started a video room", "created_at": "2026-12-16T09:20:00"},
            {"id": "14", "conversation_id": "c1", "sender_account_id": 2, "body": "Here is the new rota.", "attachment": {"name": "Rota December.xlsx", "mime": "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "size": 48213}, "created_at": "2026-12-16T09:05:00"},
            {"id": "13", "conversation_id": "c1", "sender_account_id": 1, "body": "Thanks, I will let the patients know.", "created_at": "2026-12-15T16:52:00"},
            {"id": "12", "conversation_id": "c1", "sender_account_id": 2, "body": "Dr Walsh is running twenty minutes late this afternoon.", "created_at": "2026-12-15T16:40:00"}
        ]})");
        // A client on the fixture's clock that trusts only the test CA, used to script the service
        // through its /_script path with a 5 s limit. A failing QVERIFY inside the lambda returns
        // from the lambda only.
        ServiceHttp http(*s.screen->clock);
        http.setTlsConfiguration(m_ca.trustOnlyThis());
        const auto script = [&](const SeedJson &reply) {
            const QUrl at(QStringLiteral("https://") + s.service.host() + QStringLiteral("/_script"));
            QVERIFY(QCoro::waitFor(http.postJson(at, QByteArray::fromStdString(reply.dump()), std::chrono::seconds(5)))
                        .isSuccess());
        };
        script({{"path", "/line/chat/messages"}, {"content_type", "application/json"}, {"body", page.dump()}});
        // The first send is held, the second refused.
        script({{"path", "/line/chat/send"}, {"delay_ms", 600000}, {"times", 1}});
        script({{"path", "/line/chat/send"}, {"status", 503}, {"times", 1}});
        const std::optional<QString> id = QCoro::waitFor(chat.createGroup(QStringLiteral("Front desk"), {2, 3}));
        QCOMPARE(id, std::optional<QString>(QStringLiteral("c1")));
        QCoro::waitFor(chat.open(*id));
        chat.send(QStringLiteral("Can someone cover the phones at one?"));
        chat.send(QStringLiteral("I can take the first half hour."));
        ThreadModel &rows = *state.chat()->thread()->model();
        // Eight rows are the six from the page plus the two sends: the first still on its way, the
        // second failed. The wait ends only once a failed row is there, up to 10 s.
        QVERIFY(QTest::qWaitFor([&] {
            return rows.count() == 8 && std::any_of(rows.rows().begin(), rows.rows().end(), [](const chat::ThreadRow &r) {
                       return r.failed;
                   });
        }, 10000));
        s.screen->compare(QString::fromLatin1(QTest::currentDataTag()));
    }

    // A conversation with its video room open: the banner under the header
    // with who is in it (from the service's room status) and since when, and
    // the room's start and end messages drawn as centred pills.
    void chatRoom_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("desktop-chat-room-light") << "light" << 1280 << 720;
        QTest::newRow("desktop-chat-room-dark") << "dark" << 1280 << 720;
        QTest::newRow("chat-room-light") << "light" << 440 << 760;
        QTest::newRow("chat-room-dark") << "dark" << 440 << 760;
    }
    void chatRoom()
    {
        QFETCH(QString, theme);
        QFETCH(int, width);
        QFETCH(int, height);
        ServiceScreen s(m_ca, theme);
        s.screen->show(width, height);
        DialerPageState &state = *s.screen->state;
        state.navigation()->selectTab(Navigation::Chat);
        ChatController &chat = state.chat()->chat();
        const SeedJson page = SeedJson::parse(R"({"has_more": false, "messages": [
            {"id": "24", "conversation_id": "c1", "sender_account_id": 1, "body": "Started a video room - tap the camera at the top of this chat to join.", "created_at": "2026-12-16T09:48:00"},
            {"id": "23", "conversation_id": "c1", "sender_account_id": 2, "body": "Can we go over the rota before lunch?", "created_at": "2026-12-16T09:40:00"},
            {"id": "22", "conversation_id": "c1", "sender_account_id": 3, "body": "Video room ended · 12 min", "created_at": "2026-12-16T09:14:00"},
            {"id": "21", "conversation_id": "c1", "sender_account_id": 3, "body": "Started a video room - tap the camera at the top of this chat to join.", "created_at": "2026-12-16T09:02:00"}
        ]})");
        // The room status for c1 names two people, and its start time equals the latest message's
        // time.
        const SeedJson rooms{{"rooms",
                              {{"c1",
                                {{"participants", 2},
                                 {"names", {"Reception", "Surgery"}},
                                 {"since", "2026-12-16T09:48:00"}}}}}};
        ServiceHttp http(*s.screen->clock);
        http.setTlsConfiguration(m_ca.trustOnlyThis());
        const auto script = [&](const SeedJson &reply) {
            const QUrl at(QStringLiteral("https://") + s.service.host() + QStringLiteral("/_script"));
            QVERIFY(QCoro::waitFor(http.postJson(at, QByteArray::fromStdString(reply.dump()), std::chrono::seconds(5)))
                        .isSuccess());
        };
        // Both replies are scripted before the group is created, so the first loads of messages
        // and room status get them.
        script({{"path", "/line/chat/messages"}, {"content_type", "application/json"}, {"body", page.dump()}});
        script({{"path", "/line/video/rooms"}, {"content_type", "application/json"}, {"body", rooms.dump()}});
        const std::optional<QString> id = QCoro::waitFor(chat.createGroup(QStringLiteral("Front desk"), {2, 3}));
        QCOMPARE(id, std::optional<QString>(QStringLiteral("c1")));
        QCoro::waitFor(chat.open(*id));
        // Waits for the conversation list to be loaded before polling the rooms, so the room
        // status has a conversation to attach to.
        QVERIFY(QTest::qWaitFor([&] { return !chat.conversations().isEmpty(); }, 10000));
        QCoro::waitFor(state.rooms()->pollRooms(true));
        // The expected text puts the fixture's clock twelve minutes after the room's start time,
        // and joins the two names with "and".
        QCOMPARE(state.chat()->thread()->roomLine(),
                 QStringLiteral("Reception and Surgery are in it · started 12 min ago"));
        s.screen->compare(QString::fromLatin1(QTest::currentDataTag()));
    }
};

// Creates the application, then runs every private slot in order, with each data-driven slot run
// once per row.
QTEST_MAIN(TestScreenshots)
#include "tst_screenshots.moc"
