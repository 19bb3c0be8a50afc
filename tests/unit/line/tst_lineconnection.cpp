// The line connection without a server: what connect() does with the account
// fields, reconnecting at start and after a push address change, and signing
// out. (Registration against a real server is in tests/integration/line.)

#include "fakecall.h"
#include "mainscreen.h"

#include "core/scheduler.h"
#include "call/callsession.h"
#include "line/lineconnection.h"
#include "media/mediaengine.h"
#include "records/accountstore.h"
#include "records/activitylog.h"
#include "shell/dialerpagestate.h"
#include "ui/systemappearance.h"
#include "sip/sipuseragent.h"
#include "store/credentialstore.h"
#include "store/keyvaluestore.h"

#include "shell/qmlmodules.h"

#include <QCoro/QCoroTask>
#include <QJSValue>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

using namespace tellwick;
using namespace std::chrono_literals;

namespace {

// Nothing listens here: a connect starts, then the transport keeps retrying.
const QString kNowhere = QStringLiteral("ws://127.0.0.1:9/sipws");

// Adds the line connection, a helper to fill its four account fields and a count of log lines to
// the main-screen fixture.
struct Fixture : testing::MainScreen
{
    // Shuts down only a mounted state, then resets the state inside this destructor, before the
    // base fixture's own members are destroyed.
    ~Fixture()
    {
        if (state->mounted())
            state->shutDown();
        state.reset();
    }
    LineConnection &line() { return *state->line(); }
    void fill(const QString &server, const QString &uri, const QString &user, const QString &password)
    {
        line().server()->setText(server);
        line().uri()->setText(uri);
        line().user()->setText(user);
        line().password()->setText(password);
    }
    // QStringList::filter matches substrings, case-sensitively, so a short text such as "Push
    // token changed" also counts the longer lines that contain it.
    int logCount(const QString &text) const { return int(state->log()->lines().filter(text).size()); }

};

} // namespace

class TestLineConnection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs after each test function and flushes pending deleteLater deletions, so objects from one
    // test are gone before the next test starts.
    void cleanup()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    void connectChecksTheFields_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("logged");

        const QString fill = QStringLiteral("Fill in the server, SIP address and user");
        // Empty or whitespace-only fields give the fill-in status with nothing logged. An https
        // server or a SIP address without "sip:" gets as far as a connect attempt, which fails and
        // logs "Connect failed: ".
        QTest::newRow("no server") << "" << "sip:1001@example.com" << "1001" << fill << "";
        QTest::newRow("blank server") << "   " << "sip:1001@example.com" << "1001" << fill << "";
        QTest::newRow("blank SIP address") << kNowhere << " " << "1001" << fill << "";
        QTest::newRow("blank user") << kNowhere << "sip:1001@example.com" << "\t" << fill << "";
        QTest::newRow("not a WebSocket address") << "https://example.com/sipws" << "sip:1001@example.com" << "1001"
                                                 << "Could not connect" << "Connect failed: ";
        QTest::newRow("not a SIP address") << kNowhere << "1001@example.com" << "1001" << "Could not connect"
                                           << "Connect failed: ";
        // The padding around the address and the user does not stop the connect, so these fields
        // are taken trimmed.
        QTest::newRow("complete") << kNowhere << " sip:1001@example.com " << " 1001 " << "Connecting…" << "";
    }

    void connectChecksTheFields()
    {
        QFETCH(QString, server);
        QFETCH(QString, uri);
        QFETCH(QString, user);
        QFETCH(QString, status);
        QFETCH(QString, logged);
        Fixture f;
        f.fill(server, uri, user, QStringLiteral("Secret-9q"));
        QCoro::waitFor(f.line().connect());
        QCOMPARE(f.line().status(), status);
        // Only the "Connecting…" status counts as a start: connecting() and the user agent's
        // started state must both follow it.
        const bool started = status == QStringLiteral("Connecting…");
        QCOMPARE(f.line().connecting(), started);
        QCOMPARE(f.line().ua().isStarted(), started);
        // Rows that stop at the field check have an empty logged column and skip the log count.
        if (!logged.isEmpty())
            QCOMPARE(f.logCount(logged), 1);
        // The password is never tested, and never written to the log.
        QVERIFY(!f.state->log()->text().contains(QStringLiteral("Secret-9q")));
    }

    // With an account filled in but no server, Connect keeps the sign-in
    // form, which shows what to fill in.
    void fillInStatusKeepsTheSignInForm()
    {
        Fixture f;
        f.fill(QString(), QStringLiteral("sip:1001@example.com"), QStringLiteral("1001"), QStringLiteral("pw"));
        QCoro::waitFor(f.line().connect());
        QCOMPARE(f.line().status(), QStringLiteral("Fill in the server, SIP address and user"));
        QCOMPARE(f.state->screen(), DialerPageState::Screen::SignIn);
    }

    // The first connect, with no push token, leaves push unarmed and logs nothing about it. After
    // a token is set, the next connect arms push and logs that once.
    void pushParametersArmOnlyWithAToken()
    {
        Fixture f;
        f.fill(kNowhere, QStringLiteral("sip:1001@example.com"), QStringLiteral("1001"), QStringLiteral("pw"));
        QCoro::waitFor(f.line().connect());
        QVERIFY(!f.line().pushArmed());
        QCOMPARE(f.logCount(QStringLiteral("Push armed")), 0);

        f.line().setPushToken(QStringLiteral("token-1"));
        QCoro::waitFor(f.line().connect());
        QVERIFY(f.line().pushArmed());
        QCOMPARE(f.logCount(QStringLiteral("Push armed — this phone can be woken with the app closed")), 1);
    }

    // A new push address while a call is up waits for the call to end, then
    // re-registers on the next 10 s check; a connect that carried the new
    // token in between makes that unnecessary.
    void pushTokenChangeWaitsForTheCall_data()
    {
        QTest::addColumn<bool>("armedMeanwhile");
        QTest::newRow("re-registers") << false;
        QTest::newRow("already armed") << true;
    }

    void pushTokenChangeWaitsForTheCall()
    {
        QFETCH(bool, armedMeanwhile);
        Fixture f;
        f.state->startUp();
        f.fill(kNowhere, QStringLiteral("sip:1001@example.com"), QStringLiteral("1001"), QStringLiteral("pw"));
        testing::FakeCall call;
        f.state->call()->setCall(&call, CallState::Confirmed);

        // The call is up, so the new token is only logged as pending and push stays unarmed. The
        // repeated token adds no second log line.
        f.line().pushTokenChanged(QStringLiteral("token-2"));
        QCOMPARE(f.logCount(QStringLiteral("Push token changed - re-registering when no call is up")), 1);
        QVERIFY(!f.line().pushArmed());
        f.line().pushTokenChanged(QStringLiteral("token-2")); // the same token again: nothing
        QCOMPARE(f.logCount(QStringLiteral("Push token changed")), 1);

        // A minute with the call still up leaves the user agent stopped.
        f.clock->advance(60s);
        QVERIFY(!f.line().ua().isStarted());
        if (armedMeanwhile)
            QCoro::waitFor(f.line().connect());
        f.state->call()->setCallState(CallState::Ended);
        // The re-register check falls between 9 s and 20 s after the call ends. It logs only in
        // the "re-registers" row, because a connect that already carried the token leaves nothing
        // to publish.
        f.clock->advance(9s);
        QCOMPARE(f.logCount(QStringLiteral("Re-registering to publish the new push address")), 0);
        f.clock->advance(11s);
        QCOMPARE(f.logCount(QStringLiteral("Re-registering to publish the new push address")), armedMeanwhile ? 0 : 1);
        // The user agent runs in both rows, started either by the meanwhile connect or by the
        // re-registration.
        QCOMPARE(f.line().ua().isStarted(), true);
        // The check stopped with the call's end.
        f.clock->advance(60s);
        QCOMPARE(f.logCount(QStringLiteral("Re-registering to publish the new push address")), armedMeanwhile ? 0 : 1);
    }

    // The saved user keeps its spaces, and so does the restored field, but the reconnect log shows
    // "1001" trimmed. QTRY waits because startUp restores and reconnects asynchronously.
    void restoredAccountReconnectsTrimmed()
    {
        Fixture f;
        QVERIFY(QCoro::waitFor(f.state->accounts().save(
            AccountFields{kNowhere, QStringLiteral("sip:1001@example.com"), QStringLiteral("  1001 "), QStringLiteral("pw")})));
        f.state->startUp();
        QTRY_COMPARE(f.logCount(QStringLiteral("Reconnecting as 1001…")), 1);
        QCOMPARE(f.line().user()->text(), QStringLiteral("  1001 "));
        QTRY_COMPARE(f.line().status(), QStringLiteral("Connecting…"));
    }

    // The fields are restored (the user shows up), but with no password there is no reconnect. The
    // 50 ms wait gives a reconnect time to appear if one were started.
    void incompleteRestoredAccountDoesNotReconnect()
    {
        Fixture f;
        QVERIFY(QCoro::waitFor(f.state->accounts().save(
            AccountFields{kNowhere, QStringLiteral("sip:1001@example.com"), QStringLiteral("1001"), QString()})));
        f.state->startUp();
        QTRY_COMPARE(f.line().user()->text(), QStringLiteral("1001"));
        QTest::qWait(50);
        QCOMPARE(f.logCount(QStringLiteral("Reconnecting as")), 0);
        QVERIFY(!f.line().ua().isStarted());
    }

    // The account can be restored before signing out and not after. Sign-out stops the user agent,
    // empties all four fields and returns to the sign-in screen.
    void signOutForgetsTheAccount()
    {
        Fixture f;
        f.state->startUp();
        f.fill(kNowhere, QStringLiteral("sip:1001@example.com"), QStringLiteral("1001"), QStringLiteral("pw"));
        QCoro::waitFor(f.line().connect());
        QVERIFY(QCoro::waitFor(f.state->accounts().restore()).has_value());

        QCoro::waitFor(f.line().signOut());
        QVERIFY(!f.line().ua().isStarted());
        QCOMPARE(f.line().status(), QStringLiteral("Signed out"));
        QCOMPARE(f.logCount(QStringLiteral("Signed out - saved account cleared from this device")), 1);
        for (TextField *field : {f.line().server(), f.line().uri(), f.line().user(), f.line().password()})
            QCOMPARE(field->text(), QString());
        QVERIFY(!QCoro::waitFor(f.state->accounts().restore()).has_value());
        QCOMPARE(f.state->screen(), DialerPageState::Screen::SignIn);
    }

    // The question before signing out: only its red button signs out.
    void signOutDialogAsksFirst_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("signsOut");
        QTest::newRow("sign out") << "signOutButton" << true;
        QTest::newRow("stay signed in") << "staySignedInButton" << false;
        QTest::newRow("dismissed") << "" << false;
    }

    void signOutDialogAsksFirst()
    {
        QFETCH(QString, button);
        QFETCH(bool, signsOut);
        // The Tellwick.Line QML module must be registered before the engine resolves the import.
        registerQmlModules();
        Fixture f;
        f.state->startUp();
        f.fill(kNowhere, QStringLiteral("sip:1001@example.com"), QStringLiteral("1001"), QStringLiteral("pw"));

        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQuickWindow window; // a popup opens in a window's overlay
        QQmlComponent component(&engine);
        // The dialog is wrapped in an Item so that the state object can be passed in as the
        // initial property st and forwarded to the dialog.
        component.setData("import QtQuick\nimport Tellwick.Line\n"
                          "Item { width: 440; height: 700; property var st\n"
                          "  SignOutDialog { objectName: \"dialog\"; state: parent.st } }",
                          QUrl());
        std::unique_ptr<QObject> root(component.createWithInitialProperties({{QStringLiteral("st"), QVariant::fromValue(f.state.get())}}));
        QVERIFY2(root, qPrintable(component.errorString()));
        qobject_cast<QQuickItem *>(root.get())->setParentItem(window.contentItem());
        QObject *dialog = root->findChild<QObject *>(QStringLiteral("dialog"));
        QVERIFY(dialog);
        QCOMPARE(dialog->property("title").toString(), QStringLiteral("Sign out of this device?"));
        QMetaObject::invokeMethod(dialog, "open");
        QTRY_VERIFY(dialog->property("visible").toBool());

        if (button.isEmpty()) {
            QMetaObject::invokeMethod(dialog, "close");
        } else {
            // Each footer button is found by its objectName, and its action property is called as
            // a JavaScript function. This runs the same handler a click would.
            auto *footer = dialog->property("footer").value<QQuickItem *>();
            QVERIFY(footer);
            QObject *b = footer->findChild<QObject *>(button);
            QVERIFY(b);
            QJSValue action = b->property("action").value<QJSValue>();
            QVERIFY(action.isCallable());
            action.call();
        }
        // Since connect was never called here, staying signed in shows "Not connected". The user
        // field is emptied only when the sign-out goes through, and the dialog is closed in every
        // row.
        QTRY_COMPARE(f.line().status(), signsOut ? QStringLiteral("Signed out") : QStringLiteral("Not connected"));
        QCOMPARE(f.line().user()->text().isEmpty(), signsOut);
        QVERIFY(!dialog->property("visible").toBool());
    }
};

QTEST_MAIN(TestLineConnection)
#include "tst_lineconnection.moc"
