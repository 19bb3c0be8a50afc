// A main screen that changes lines: what was read for the old line (its
// settings, its chat, the agent's messages, the brand) must not show or be
// written once another line, or none, is in use. Against the reference line
// service over TLS on loopback, recording what it receives.

#include "linerig.h"
#include "mainscreen.h"
#include "refservicerig.h"

#include "chat/chatstate.h"
#include "line/lineconnection.h"
#include "messages/agentmessages.h"
#include "records/activitylog.h"
#include "service/devicesetup.h"
#include "service/lineapi.h"
#include "settings/businessbrand.h"
#include "settings/linesettings.h"
#include "shell/dialerpagestate.h"

#include <QtTest>

using namespace tellwick;
using namespace tellwick::testing;

namespace {

// What the screens would show of the line's own data.
struct Shown {
    QString aiMode;
    QString mobile;
    bool transferLoaded = false;
    bool forwardEditorOpen = false;
    QString forwardEditorText;
    std::optional<qint64> chatMe;
    QStringList conversations;
    int agentMessages = 0;
    std::optional<QString> storedBrand;
};

struct Phone : MainScreen {
    explicit Phone(const QString &host, const TestCa &ca) : MainScreen({manualClock(QTime(9, 5)), host})
    {
        state->lineApi()->http().setTlsConfiguration(ca.trustOnlyThis());
        state->startUp();
    }
    ~Phone()
    {
        state->shutDown();
        state.reset();
        QCoreApplication::processEvents();
    }

    LineSettings &settings() { return *state->lineSettings(); }
    ChatController &chat() { return state->chat()->chat(); }

    bool waitForLog(const QString &text)
    {
        return QTest::qWaitFor([&] { return state->log()->lines().join(u'\n').contains(text); }, 10'000);
    }
    void setUp(const QString &code, const QString &user)
    {
        state->setup()->provision(code);
        QVERIFY(waitForLog(QStringLiteral("Account set up for ") + user));
    }

    Shown shown()
    {
        Shown s;
        s.aiMode = settings().answerMode()->aiModeText();
        s.mobile = settings().mobileKnown() ? settings().myMobileText() : QString();
        s.transferLoaded = settings().transfer()->transferLoaded();
        s.forwardEditorOpen = settings().forwardEditor()->isOpen();
        s.forwardEditorText = settings().forwardEditor()->number()->text();
        s.chatMe = chat().myAccountId();
        for (const json::Json &c : chat().conversations())
            s.conversations << json::text(c, "id");
        s.agentMessages = int(state->messages()->messages().size());
        s.storedBrand = QCoro::waitFor(store.getString(QString::fromLatin1(store_keys::Brand)));
        return s;
    }

    // Reads everything a user of line 1001 would have had read: settings,
    // transfer settings, chat with a conversation of its own, messages.
    void readEverything(const QString &privateText)
    {
        QCoro::waitFor(settings().loadAnswerMode());
        QVERIFY(QTest::qWaitFor([&] { return settings().transfer()->transferLoaded(); }, 10'000));
        QCoro::waitFor(chat().refresh());
        const std::optional<QString> id = QCoro::waitFor(chat().openDirect(json::Json(3)));
        QVERIFY(id);
        QCoro::waitFor(chat().open(*id));
        QCoro::waitFor(chat().send(privateText));
        QCoro::waitFor(chat().refresh());
        QCoro::waitFor(state->messages()->refreshMessages(false));
        settings().forwardEditor()->open();
        settings().forwardEditor()->number()->setText(QStringLiteral("087 000 1001"));
    }
};

} // namespace

class TestLineChange : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_ca.make()); }

    // Line 1001 read everything; then the line changes. At that moment
    // nothing of 1001 shows, and nothing read for it comes back later (its
    // status reply is held past the change); a new line's own data is read
    // again for it and only for it.
    void lineChangeForgetsTheOldLine_data()
    {
        QTest::addColumn<bool>("signOut"); // else a setup code for 1002, accepted
        QTest::newRow("setup for another line") << false;
        QTest::newRow("signed out") << true;
    }
    void lineChangeForgetsTheOldLine()
    {
        QFETCH(bool, signOut);
        RefService service(m_ca, recordingSeed());
        QVERIFY(service.start());
        Phone phone(service.host(), m_ca);
        phone.setUp(QStringLiteral("RCPT-2345"), QStringLiteral("1001"));
        phone.readEverything(QStringLiteral("for reception only"));
        if (QTest::currentTestFailed())
            return;
        const Shown before = phone.shown();
        QCOMPARE(before.aiMode, QStringLiteral("noanswer"));
        QCOMPARE(before.mobile, QStringLiteral("087 555 0101"));
        QCOMPARE(before.chatMe, std::optional<qint64>(1));
        QCOMPARE(before.conversations.size(), 1);
        QVERIFY(before.agentMessages > 0);
        QVERIFY(before.storedBrand);

        // A status read for 1001 still on its way when the line changes.
        ServiceHttp http(*phone.clock);
        http.setTlsConfiguration(m_ca.trustOnlyThis());
        const HttpReply scripted = QCoro::waitFor(http.postJson(
            QUrl(QStringLiteral("https://") + service.host() + QStringLiteral("/_script")),
            R"({"path": "/line/status", "delay_ms": 1500, "times": 1})", std::chrono::seconds(5)));
        QVERIFY(scripted.isSuccess());
        phone.settings().loadAnswerMode();
        QVERIFY(QTest::qWaitFor(
            [&] { return receivedAt(http, service.host(), QStringLiteral("/line/status")).size() == 2; }, 5000));

        // What shows right after the change: the line's status says
        // "Connecting…" (a new line) or "Signed out" once the change is made.
        std::optional<Shown> atChange;
        LineConnection &line = *phone.state->line();
        QObject::connect(&line, &LineConnection::changed, &line, [&] {
            if (!atChange && (line.status() == u"Signed out" || line.user()->text() == u"1002"))
                atChange = phone.shown();
        });
        if (signOut) {
            QCoro::waitFor(line.signOut());
        } else {
            phone.state->setup()->offerLink(QStringLiteral("SRGY-2345"));
            QVERIFY(phone.state->setup()->linkPending());
            phone.state->setup()->acceptLink();
            QVERIFY(phone.waitForLog(QStringLiteral("Account set up for 1002")));
        }
        QVERIFY(atChange);
        QCOMPARE(atChange->aiMode, QString());
        QCOMPARE(atChange->mobile, QString());
        QVERIFY(!atChange->transferLoaded);
        QVERIFY(!atChange->forwardEditorOpen);
        QCOMPARE(atChange->forwardEditorText, QString());
        QCOMPARE(atChange->chatMe, std::nullopt);
        QCOMPARE(atChange->conversations, QStringList());
        QCOMPARE(atChange->agentMessages, 0);
        QCOMPARE(atChange->storedBrand, std::nullopt);

        // The held reply for 1001 has come and gone by now.
        QTest::qWait(1800);
        const Shown after = phone.shown();
        if (signOut) {
            QCOMPARE(after.aiMode, QString());
            QCOMPARE(after.chatMe, std::nullopt);
            QCOMPARE(after.conversations, QStringList());
            return;
        }
        QVERIFY(QTest::qWaitFor([&] { return phone.settings().transfer()->transferLoaded(); }, 10'000));
        QVERIFY(QTest::qWaitFor([&] { return phone.chat().myAccountId() == 2; }, 10'000));
        const Shown next = phone.shown();
        QCOMPARE(next.aiMode, QStringLiteral("full"));
        QCOMPARE(next.mobile, QStringLiteral("Not shared"));
        QVERIFY(!next.conversations.contains(before.conversations.first()));

        // The service heard 1002 ask for its status, transfer settings and
        // chat directory after the change.
        const auto askedBy = [&](const QString &path) {
            QStringList users;
            for (const SeedJson &body : receivedAt(http, service.host(), path))
                users << QString::fromStdString(body.value("username", std::string()));
            return users;
        };
        QCOMPARE(askedBy(QStringLiteral("/line/status")).last(), QStringLiteral("1002"));
        QCOMPARE(askedBy(QStringLiteral("/line/transfer")).last(), QStringLiteral("1002"));
        QCOMPARE(askedBy(QStringLiteral("/line/chat/directory")).last(), QStringLiteral("1002"));
        // Nothing was written for 1002 with what 1001 had open.
        QVERIFY(askedBy(QStringLiteral("/line/forward")).isEmpty());
    }

private:
    TestCa m_ca;
};

QTEST_MAIN(TestLineChange)
#include "tst_linechange.moc"
