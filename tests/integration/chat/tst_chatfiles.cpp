// Files in chat through the reference line service: a 25 MB file up and back
// byte for byte, the limit checked before any request, and each way an
// upload fails, with a retry that asks for a new upload address.

#include "chatrig.h"

#include "chat/chatfiletypes.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace tellwick;
using namespace tellwick::testing;
using chat::textOf;

namespace {

QByteArray randomBytes(qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator gen(17);
    for (qint64 i = 0; i + 4 <= size; i += 4) {
        const quint32 v = gen.generate();
        memcpy(bytes.data() + i, &v, 4);
    }
    return bytes;
}

} // namespace

class TestChatFiles : public QObject
{
    Q_OBJECT

private:
    TestCa m_ca;
    std::unique_ptr<ChatRig> m_rig;
    ChatLine *m_a = nullptr;
    ChatLine *m_b = nullptr;
    QString m_id;

    QString state() const
    {
        const json::Json &m = m_a->chat().messages().last();
        return textOf(m, "_state") + u' ' + textOf(m, "_why");
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_ca.make()); }

    void init()
    {
        m_rig = std::make_unique<ChatRig>(m_ca);
        m_a = &m_rig->line(QStringLiteral("1001"));
        m_b = &m_rig->line(QStringLiteral("1002"));
        m_a->wait(m_a->chat().refresh());
        m_id = m_a->wait(m_a->chat().openDirect(json::Json(2))).value_or(QString());
        QVERIFY(!m_id.isEmpty());
        m_a->wait(m_a->chat().open(m_id));
    }

    void cleanup() { m_rig.reset(); }

    void largestFileGoesUpAndComesBack()
    {
        const QByteArray bytes = randomBytes(chat::FileLimit);
        ChatController &a = m_a->chat();
        QCoro::Task<> sending = a.sendFile({QStringLiteral(" the plans "), bytes, QStringLiteral("application/pdf"),
                                            QStringLiteral("plans.pdf"), std::nullopt});
        QCOMPARE(textOf(a.messages().last(), "_state"), QStringLiteral("sending"));
        QCOMPARE(a.pendingBytes(a.messages().last())->size(), bytes.size());
        m_a->wait(std::move(sending));

        const json::Json sent = a.messages().last();
        QVERIFY2(!sent.contains("_state"), qPrintable(json::dump(sent)));
        QCOMPARE(a.messages().size(), 1);
        QCOMPARE(chat::bodyOf(sent), QStringLiteral("the plans"));
        QCOMPARE(sent["attachment"], (json::Json{{"name", "plans.pdf"}, {"mime", "application/pdf"}, {"size", chat::FileLimit}}));
        QVERIFY(!a.pendingBytes(sent)); // confirmed: the bytes are let go
        const json::Json asked = m_a->sentBodies.at(m_a->asked.lastIndexOf(QStringLiteral("upload-url")));
        QCOMPARE(asked["size"], json::Json(chat::FileLimit));

        const auto url = m_b->wait(m_b->chat().fileUrl(textOf(sent, "id")));
        QVERIFY(url);
        const HttpReply back = QCoro::waitFor(m_b->api->http().get(QUrl(*url), {}, std::chrono::seconds(60)));
        QCOMPARE(back.status, 200);
        QCOMPARE(back.contentType, QByteArray("application/pdf"));
        QVERIFY(back.body == bytes);
        QCOMPARE(m_b->wait(m_b->chat().fileUrl(QStringLiteral("m999"))), std::nullopt);
    }

    void oneByteOverIsRefusedBeforeAnyRequest()
    {
        ChatController &a = m_a->chat();
        const qsizetype requests = m_a->asked.size();
        m_a->wait(a.sendFile({{}, randomBytes(chat::FileLimit + 1), {}, QStringLiteral("video.mov"), std::nullopt}));
        QCOMPARE(state(), QStringLiteral("failed Files can be up to 25 MB."));
        QCOMPARE(m_a->asked.size(), requests);
        // Picked, it is refused before it is read, with its size.
        QCOMPARE(chat::fileRefusal(QStringLiteral("video.mov"), chat::FileLimit + 1),
                 std::optional<QString>(QStringLiteral("video.mov is 26 MB. Files can be up to 25 MB.")));
        QCOMPARE(chat::fileRefusal(QStringLiteral("video.mov"), chat::FileLimit), std::nullopt);
        QCOMPARE(a.messages().last()["attachment"]["mime"], json::Json("application/octet-stream"));
    }

    void failedUploads_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("why");
        QTest::newRow("address expired") << "expired" << "The upload link expired. Tap to try again.";
        QTest::newRow("refused") << "403" << "Upload failed (403).";
        QTest::newRow("connection dropped") << "dropped" << "Upload failed. Tap to try again.";
        QTest::newRow("no address given") << "no address" << "The server did not give a place to put it.";
        QTest::newRow("address refused") << "upload-url 429" << "Too many messages at once. Wait a moment and try again.";
        QTest::newRow("not a usable address") << "bad address" << "Upload failed. Tap to try again.";
        QTest::newRow("signed out") << "signed out" << "Sign in to send.";
    }
    void failedUploads()
    {
        QFETCH(QString, how);
        QFETCH(QString, why);
        const auto hand = [this](const char *address) {
            m_rig->script(SeedJson{{"path", "/line/chat/upload-url"}, {"times", 1}, {"content_type", "application/json"},
                                   {"body", SeedJson{{"signed_upload_url", address}, {"path", "chat/x"}}.dump()}});
        };
        const QString host = m_rig->service.host();
        const std::string put = "https://" + host.toStdString() + "/_put";
        if (how == u"expired") {
            m_rig->control(SeedJson{{"upload_seconds", 0}});
        } else if (how == u"403") {
            hand(put.c_str());
            m_rig->script(SeedJson{{"method", "PUT"}, {"path", "/_put"}, {"status", 403}, {"times", 1}});
        } else if (how == u"dropped") {
            hand(put.c_str());
            // (Every time: the HTTP client tries a dropped PUT once more.)
            m_rig->script(SeedJson{{"method", "PUT"}, {"path", "/_put"}, {"drop", true}});
        } else if (how == u"no address") {
            m_rig->script(SeedJson{{"path", "/line/chat/upload-url"}, {"times", 1}, {"content_type", "application/json"},
                                   {"body", R"({"path": "chat/x"})"}});
        } else if (how == u"upload-url 429") {
            m_rig->script(SeedJson{{"path", "/line/chat/upload-url"}, {"status", 429}, {"times", 1}});
        } else if (how == u"bad address") {
            hand("http://127.0.0.1:1/plain");
        } else if (how == u"signed out") {
            m_a->password.clear();
        }
        ChatController &a = m_a->chat();
        const QByteArray bytes = randomBytes(1500);
        m_a->wait(a.sendFile({QStringLiteral("caption"), bytes, QStringLiteral("text/csv"), QStringLiteral("list.csv"),
                              std::nullopt}));
        QCOMPARE(state(), QStringLiteral("failed ") + why);
        const json::Json failed = a.messages().last();
        QCOMPARE(a.pendingBytes(failed), std::optional<QByteArray>(bytes)); // kept for the retry
        QVERIFY(!m_a->asked.contains(QStringLiteral("send")));

        // Tapping the bubble asks for a new address and this time it goes.
        m_rig->control(SeedJson{{"upload_seconds", 900}});
        m_a->password = QStringLiteral("rig-1001-Pw");
        const qsizetype asks = m_a->count(QStringLiteral("upload-url"));
        m_a->wait(a.sendFile({{}, std::nullopt, {}, {}, failed}));
        QCOMPARE(m_a->count(QStringLiteral("upload-url")), asks + 1);
        QCOMPARE(a.messages().size(), 1);
        const json::Json sent = a.messages().last();
        QVERIFY2(!sent.contains("_state"), qPrintable(json::dump(sent)));
        QCOMPARE(textOf(sent, "client_id"), textOf(failed, "client_id"));
        QCOMPARE(sent["attachment"], (json::Json{{"name", "list.csv"}, {"mime", "text/csv"}, {"size", 1500}}));
        QCOMPARE(chat::bodyOf(sent), QStringLiteral("caption"));
        QVERIFY(!a.pendingBytes(sent));
    }
};

QTEST_GUILESS_MAIN(TestChatFiles)
#include "tst_chatfiles.moc"
