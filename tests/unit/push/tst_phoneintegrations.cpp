#include "push/alerts.h"
#include "push/lineservice.h"
#include "push/push.h"

#include <QCoro/QCoroTask>
#include <QtTest>

using namespace tellwick;

class TestPhoneIntegrations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void channels_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sound");

        QTest::newRow("built-in") << "bell" << "tellwick_call_bell_v1" << "Incoming calls (bell)" << "bell";
        QTest::newRow("classic") << "classic" << "tellwick_call_classic_v1" << "Incoming calls (classic)" << "classic";
        QTest::newRow("unknown key uses classic")
            << "trumpet" << "tellwick_call_classic_v1" << "Incoming calls (classic)" << "classic";
        QTest::newRow("empty key uses classic") << "" << "tellwick_call_classic_v1" << "Incoming calls (classic)" << "classic";
        QTest::newRow("system tone") << "sys:content://media/1"
                                     << QStringLiteral("tellwick_call_sys_%1_v1").arg(0x67E01036u & 0x7FFFFFFFu)
                                     << "Incoming calls (sys:content://media/1)" << "content://media/1";
    }

    void channels()
    {
        QFETCH(QString, key);
        QFETCH(QString, id);
        QFETCH(QString, name);
        QFETCH(QString, sound);
        QCOMPARE(alerts::channelId(key), id);
        QCOMPARE(alerts::channelName(key), name);
        QCOMPARE(alerts::soundFor(key), sound);
    }

    void systemToneKeys()
    {
        QVERIFY(alerts::isSystemTone(QStringLiteral("sys:x")));
        QVERIFY(!alerts::isSystemTone(QStringLiteral("SYS:x")));
        QVERIFY(!alerts::isSystemTone(QStringLiteral("bell")));
        QCOMPARE(alerts::systemToneUri(QStringLiteral("sys:content://a?b=1")), QStringLiteral("content://a?b=1"));
        QCOMPARE(alerts::systemToneUri(QStringLiteral("bell")), QString());
    }

    // The ids must not change between runs or machines: a phone would
    // otherwise pile up notifications and channels.
    void hashIsFixed()
    {
        QCOMPARE(alerts::stableHash(QString()), 2166136261u);
        QCOMPARE(alerts::stableHash(QStringLiteral("a")), 0xE40C292Cu);
        QCOMPARE(alerts::stableHash(QStringLiteral("foobar")), 0xBF9CF968u);
        QCOMPARE(alerts::messageNotificationId(QString()), 5000 + int(2166136261u & 0xFFFF));
        QCOMPARE(alerts::messageNotificationId(QStringLiteral("c1")),
                 5000 + int(alerts::stableHash(QStringLiteral("c1")) & 0xFFFF));
        const int id = alerts::messageNotificationId(QStringLiteral("conversation-42"));
        QVERIFY(id >= 5000 && id <= 5000 + 0xFFFF);
    }

    void routing_data()
    {
        QTest::addColumn<QVariantMap>("data");
        QTest::addColumn<bool>("chat");
        QTest::newRow("chat push") << QVariantMap{{"twk", "msg"}, {"conversation_id", "c1"}} << true;
        QTest::newRow("call wake-up") << QVariantMap{{"twk", "call"}} << false;
        QTest::newRow("no twk") << QVariantMap{} << false;
        QTest::newRow("twk in other case") << QVariantMap{{"twk", "MSG"}} << false;
    }

    void routing()
    {
        QFETCH(QVariantMap, data);
        QFETCH(bool, chat);
        int wakeUps = 0;
        QVariantMap chatData;
        push::setWakeUpHook([&] { ++wakeUps; });
        push::setChatPushHook([&](const QVariantMap &d) { chatData = d; });
        push::route(data);
        QCOMPARE(wakeUps, chat ? 0 : 1);
        QCOMPARE(chatData, chat ? data : QVariantMap());
        push::setWakeUpHook(nullptr);
        push::setChatPushHook(nullptr);
        push::route(data); // no hook: nothing happens
        QCOMPARE(wakeUps, chat ? 0 : 1);
    }

    void desktopHasNoPushService()
    {
        push::registerPushEarly();
        QVERIFY(!push::state().ready);
        QCOMPARE(QCoro::waitFor(push::pushToken()), std::nullopt);
        QVERIFY(push::state().failed);
        bool subscribed = false;
        push::onPushTokenRefresh([&](const QString &) { subscribed = true; });
        QVERIFY(!push::state().refreshSubscribed);

        QCoro::waitFor(lineservice::startLineService([](const QString &) {}));
        QCoro::waitFor(lineservice::stopLineService());
    }
};

QTEST_GUILESS_MAIN(TestPhoneIntegrations)
#include "tst_phoneintegrations.moc"
