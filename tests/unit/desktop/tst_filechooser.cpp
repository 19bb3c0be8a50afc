// The file chooser speaks the XDG desktop portal's protocol: OpenFile with
// a handle token, then the Response signal on the request object named
// after our bus name and that token. A stand-in portal on the test's own
// session bus (the with-keychain fixture's) answers as a desktop would:
// with a file, a cancel, or an error.

#include "desktop/filechooser.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QTimer>
#include <QtTest>

#include <QCoro/QCoroTask>

using namespace tellwick;

namespace {

const QString PortalName = QStringLiteral("org.freedesktop.portal.Desktop");

} // namespace

// Answers OpenFile the way it is told to, on a bus connection of its own.
class StandInPortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")
public:
    explicit StandInPortal(QDBusConnection bus) : m_bus(bus) {}

    uint response = 0;
    QStringList uris;
    QString title;

public Q_SLOTS:
    QDBusObjectPath OpenFile(const QString &, const QString &titleAsked, const QVariantMap &options,
                             const QDBusMessage &call)
    {
        title = titleAsked;
        QString sender = call.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + QLatin1Char('/')
                             + options.value(QStringLiteral("handle_token")).toString();
        // The answer comes later, as the user closes the dialog.
        QTimer::singleShot(20, this, [this, path] {
            QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"),
                                                             QStringLiteral("Response"));
            signal << response << QVariantMap{{QStringLiteral("uris"), uris}};
            m_bus.send(signal);
        });
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection m_bus;
};

class TestFileChooser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void noPortalNoChooser()
    {
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(PortalName).value());
        QVERIFY(!FileChooser::portal());
    }

    void answers_data()
    {
        QTest::addColumn<uint>("response");
        QTest::addColumn<QStringList>("uris");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("file");
        QTest::newRow("picked") << 0u << QStringList{"file:///home/ann/Rota%20December.xlsx"} << int(FileChooser::Picked)
                                << "/home/ann/Rota December.xlsx";
        QTest::newRow("cancelled") << 1u << QStringList{} << int(FileChooser::Cancelled) << "";
        QTest::newRow("ended otherwise") << 2u << QStringList{} << int(FileChooser::Failed) << "";
        QTest::newRow("not a local file") << 0u << QStringList{"https://example.com/x"} << int(FileChooser::Failed) << "";
    }
    void answers()
    {
        QFETCH(uint, response);
        QFETCH(QStringList, uris);
        QFETCH(int, outcome);
        QFETCH(QString, file);
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("portal"));
        StandInPortal portal(bus);
        portal.response = response;
        portal.uris = uris;
        QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                   QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(PortalName));

        std::unique_ptr<FileChooser> chooser = FileChooser::portal();
        QVERIFY(chooser);
        const FileChooser::Choice choice = QCoro::waitFor(chooser->chooseOne(QStringLiteral("Attach a file")));
        QCOMPARE(int(choice.outcome), outcome);
        QCOMPARE(choice.file.toLocalFile(), file);
        QCOMPARE(portal.title, QStringLiteral("Attach a file"));

        bus.unregisterService(PortalName);
        bus.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
    }
};

QTEST_GUILESS_MAIN(TestFileChooser)
#include "tst_filechooser.moc"
