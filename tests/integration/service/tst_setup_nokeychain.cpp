// A setup link on a main screen whose stored account could not be restored
// because the keychain does not answer (D-Bus points nowhere): the stored
// line is still the one a link would replace, so the link asks first.

#include "mainscreen.h"

#include "line/lineconnection.h"
#include "records/accountstore.h"
#include "records/activitylog.h"
#include "service/devicesetup.h"

#include <QGuiApplication>
#include <QtTest>

using namespace tellwick;
using namespace tellwick::testing;

class TestSetupWithoutKeychain : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void linkAsksBeforeReplacingAnUnreadAccount()
    {
        MainScreen phone;
        const QString record =
            QStringLiteral("{\"server\":\"wss://old.example/sipws\",\"uri\":\"sip:7@old.example\",\"user\":\"7\"}");
        const bool stored = QCoro::waitFor(phone.store.setString(QString::fromLatin1(store_keys::Account), record));
        QVERIFY(stored);
        phone.state->startUp();
        QVERIFY(QTest::qWaitFor([&] { return !phone.state->line()->restoringAccount(); }, 10'000));
        QVERIFY(!phone.state->line()->hasAccount()); // its password could not be read

        phone.state->setup()->offerLink(QStringLiteral("reception-1001"));
        QVERIFY(phone.state->setup()->linkPending());
        QCOMPARE(phone.state->setup()->linkQuestion(), QStringLiteral("Replace line 7 with the line in this link?"));
        QVERIFY(phone.state->log()->lines().filter(QStringLiteral("Fetching")).isEmpty());
        phone.state->setup()->declineLink();
        QVERIFY(QCoro::waitFor(phone.store.getString(QString::fromLatin1(store_keys::Account))));
        phone.state->shutDown();
    }
};

int main(int argc, char **argv)
{
    // No session bus, no display: the keychain can neither answer nor ask.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tellwick-test-bus");
    qunsetenv("DISPLAY");
    qunsetenv("WAYLAND_DISPLAY");
    QGuiApplication app(argc, argv);
    TestSetupWithoutKeychain test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_setup_nokeychain.moc"
