// Calls between two engines in each audio codec: the callee stands for a
// phone that speaks only some codecs (the offer it gets is cut down to them,
// or reordered, or renumbered as a media bridge does), and the call must
// carry sound both ways in the codec the answer picked, with telephone
// events, hold and resume, and the received sound's level.

#include "peercall.h"

#include <QRegularExpression>
#include <QtTest>

using namespace tellwick;
using namespace tellwick::gst;
using namespace tellwick::gst::testing;

namespace {

// The description with the first audio line's formats replaced by `keep`
// (in that order) and every attribute of a format not kept dropped.
QString onlyFormats(const QString &text, const QList<int> &keep)
{
    sdp::Parts parts = sdp::Parts::split(text);
    for (QStringList &section : parts.media) {
        QStringList m = section.first().split(QLatin1Char(' '));
        if (m.value(0) != QLatin1String("m=audio"))
            continue;
        QStringList formats;
        for (int pt : keep)
            if (m.mid(3).contains(QString::number(pt)))
                formats << QString::number(pt);
        section.first() = (m.mid(0, 3) + formats).join(QLatin1Char(' '));
        static const QRegularExpression attribute(QStringLiteral("^a=(rtpmap|fmtp|rtcp-fb):(\\d+) "));
        for (qsizetype i = section.size() - 1; i > 0; --i) {
            const auto match = attribute.match(section[i]);
            if (match.hasMatch() && !formats.contains(match.captured(2)))
                section.removeAt(i);
        }
        break;
    }
    return parts.join();
}

// Payload type `from` written as `to` throughout the audio line.
QString renumbered(const QString &text, int from, int to)
{
    sdp::Parts parts = sdp::Parts::split(text);
    for (QStringList &section : parts.media) {
        if (!section.first().startsWith(QLatin1String("m=audio")))
            continue;
        QStringList m = section.first().split(QLatin1Char(' '));
        for (qsizetype i = 3; i < m.size(); ++i)
            if (m[i] == QString::number(from))
                m[i] = QString::number(to);
        section.first() = m.join(QLatin1Char(' '));
        for (QString &line : section)
            line.replace(QRegularExpression(QStringLiteral("^a=(rtpmap|fmtp|rtcp-fb):%1 ").arg(from)),
                         QStringLiteral("a=\\1:%1 ").arg(to));
        break;
    }
    return parts.join();
}

// The first audio line's formats.
QStringList formatsOf(const QString &text)
{
    return sdp::Parts::split(text).media.at(0).first().split(QLatin1Char(' ')).mid(3);
}

quint64 arriving(GstPeerConnection &pc, int payload, int ms)
{
    const quint64 before = pc.receivedPackets(payload);
    QTest::qWait(ms);
    return pc.receivedPackets(payload) - before;
}

} // namespace

class TestGstCodecs : public QObject
{
    Q_OBJECT

    std::unique_ptr<GstMediaBackend> m_backend;

    // Offer from a, cut by `toB` on its way to b; b's answer, cut by `toA`
    // on its way back.
    static QString negotiate(Call &call, const std::function<QString(QString)> &toB, const std::function<QString(QString)> &toA,
                             const QString &direction = QStringLiteral("sendrecv"))
    {
        const SdpResult offer = QCoro::waitFor(call.a->createOffer());
        if (!offer.ok())
            return QStringLiteral("offer: ") + offer.error;
        call.offer = offer.sdp;
        const SdpResult answer = QCoro::waitFor(call.b->answerOffer(sdp::withDirection(toB(offer.sdp), direction)));
        if (!answer.ok())
            return QStringLiteral("answer: ") + answer.error;
        call.answer = answer.sdp;
        const QString applied = QCoro::waitFor(call.a->applyAnswer(toA(answer.sdp)));
        return applied.isEmpty() ? QString() : QStringLiteral("apply: ") + applied;
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString problem = GstMediaBackend::initialize();
        if (!problem.isEmpty())
            QFAIL(qPrintable(problem));
        m_backend = std::make_unique<GstMediaBackend>(GstMediaOptions::forTests());
        m_backend->waitForWarmUp();
    }

    void cleanupTestCase() { m_backend.reset(); }

    void offerListsEveryCodecOpusFirst()
    {
        Call call(*m_backend, *m_backend);
        const SdpResult offer = QCoro::waitFor(call.a->createOffer());
        QVERIFY2(offer.ok(), qPrintable(offer.error));
        const QStringList formats = formatsOf(offer.sdp);
        QCOMPARE(formats.mid(0, 4), (QStringList{"111", "9", "0", "8"}));
        for (const QString &map : {"111 OPUS/48000/2", "9 G722/8000", "0 PCMU/8000", "8 PCMA/8000"})
            QVERIFY2(offer.sdp.contains(QStringLiteral("a=rtpmap:") + map, Qt::CaseInsensitive), qPrintable(offer.sdp));
        QVERIFY2(sdp::payloadType(offer.sdp, 0, QStringLiteral("telephone-event"), 48000) == 101, qPrintable(offer.sdp));
        QVERIFY2(sdp::payloadType(offer.sdp, 0, QStringLiteral("telephone-event"), 8000) == 126, qPrintable(offer.sdp));
        QVERIFY(call.a->audioCodec().isEmpty()); // nothing is sent before the answer
    }

    void callInEachCodec_data()
    {
        QTest::addColumn<QList<int>>("formats"); // what b is offered, in its order (empty: all)
        QTest::addColumn<int>("bridgeOpusAs");    // Opus renumbered on the way to b and back (0: not)
        QTest::addColumn<QString>("codec");
        QTest::addColumn<int>("payload"); // as a sends it
        QTest::addColumn<int>("events");  // telephone-event payload type, as a sends it
        QTest::newRow("all four") << QList<int>{} << 0 << "OPUS" << 111 << 101;
        QTest::newRow("G.722 only") << QList<int>{9, 126} << 0 << "G722" << 9 << 126;
        QTest::newRow("PCMU only") << QList<int>{0, 126} << 0 << "PCMU" << 0 << 126;
        QTest::newRow("PCMA only") << QList<int>{8, 126} << 0 << "PCMA" << 8 << 126;
        QTest::newRow("PCMA before Opus") << QList<int>{8, 111, 101, 126} << 0 << "PCMA" << 8 << 126;
        QTest::newRow("Opus numbered 96 by a media bridge") << QList<int>{111, 101} << 96 << "OPUS" << 111 << 101;
    }
    void callInEachCodec()
    {
        QFETCH(QList<int>, formats);
        QFETCH(int, bridgeOpusAs);
        QFETCH(QString, codec);
        QFETCH(int, payload);
        QFETCH(int, events);
        const int payloadAtB = bridgeOpusAs ? bridgeOpusAs : payload;
        const auto toB = [&](QString text) {
            if (!formats.isEmpty())
                text = onlyFormats(text, formats);
            return bridgeOpusAs ? renumbered(text, 111, bridgeOpusAs) : text;
        };
        const auto toA = [&](QString text) { return bridgeOpusAs ? renumbered(text, bridgeOpusAs, 111) : text; };

        Call call(*m_backend, *m_backend);
        QCOMPARE(negotiate(call, toB, toA), QString());
        QCOMPARE(call.b->audioCodec(), codec);
        QCOMPARE(call.a->audioCodec(), codec);
        QCOMPARE(formatsOf(call.answer).first(), QString::number(payloadAtB));
        if (bridgeOpusAs) {
            // No bridge rewrites the packets here: b sends under the number
            // its offer gave, which a does not know. That b answers and sends
            // at all is the point (its answer used to fail on the number).
            QTRY_VERIFY_WITH_TIMEOUT(statValue(*call.b, QStringLiteral("outbound-rtp"), QStringLiteral("audio"),
                                               QStringLiteral("packetsSent"))
                                             .toULongLong()
                                         > 20,
                                     connectTimeoutMs);
            return;
        }

        // Sound both ways in that codec, decoded: the received level shows the tone.
        QTRY_VERIFY_WITH_TIMEOUT(call.b->receivedPackets(payloadAtB) > 20 && call.a->receivedPackets(payload) > 20,
                                 connectTimeoutMs);
        QTRY_VERIFY(statValue(*call.a, QStringLiteral("inbound-rtp"), QStringLiteral("audio"), QStringLiteral("audioLevel"))
                        .toDouble()
                    > 0.05);
        QTRY_VERIFY(statValue(*call.b, QStringLiteral("inbound-rtp"), QStringLiteral("audio"), QStringLiteral("audioLevel"))
                        .toDouble()
                    > 0.05);

        // Keypad tones as telephone events at the codec's clock, both ways.
        QCOMPARE(call.a->telephoneEventPayload(), events);
        QVERIFY(call.a->insertDtmf(QLatin1Char('5')));
        QTRY_VERIFY_WITH_TIMEOUT(call.b->receivedPackets(call.b->telephoneEventPayload()) >= 3, 5000);
        QVERIFY(call.b->insertDtmf(QLatin1Char('1')));
        QTRY_VERIFY_WITH_TIMEOUT(call.a->receivedPackets(events) >= 3, 5000);

        // Hold and resume: the re-offers keep the codec in use.
        call.a->setSending(false);
        QCOMPARE(negotiate(call, toB, toA, QStringLiteral("sendonly")), QString());
        QCOMPARE(formatsOf(call.offer).first(), QString::number(payload));
        QVERIFY2(!formatsOf(call.offer).contains(QStringLiteral("111")) || codec == QLatin1String("OPUS"), qPrintable(call.offer));
        QTest::qWait(300); // what was in flight
        QVERIFY(arriving(*call.b, payloadAtB, 1000) <= 2);
        call.a->setSending(true);
        QCOMPARE(negotiate(call, toB, toA), QString());
        QCOMPARE(call.a->audioCodec(), codec);
        QTRY_VERIFY(arriving(*call.b, payloadAtB, 500) > 10);
        QTRY_VERIFY(arriving(*call.a, payload, 500) > 10);
    }

    void offerInNoCodecWeSpeakIsRefused()
    {
        Call call(*m_backend, *m_backend);
        const SdpResult offer = QCoro::waitFor(call.a->createOffer());
        QVERIFY(offer.ok());
        // G.729 under a number we would read as PCMU without its rtpmap.
        QString g729 = onlyFormats(offer.sdp, {0, 126});
        g729.replace(QStringLiteral("a=rtpmap:0 PCMU/8000"), QStringLiteral("a=rtpmap:0 G729/8000"));
        const SdpResult answer = QCoro::waitFor(call.b->answerOffer(g729));
        QVERIFY(!answer.ok());
        QVERIFY2(answer.error.contains(QLatin1String("no audio codec we speak")), qPrintable(answer.error));
        // And an answer in a codec we did not offer.
        QVERIFY(!QCoro::waitFor(call.a->applyAnswer(g729)).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestGstCodecs)
#include "tst_gstcodecs.moc"
