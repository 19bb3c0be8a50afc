/*
 * A backend that sends and plays nothing: captures are silent tracks, and each peer connection
 * offers and answers with fixedSdp's text. A remote offer or answer is accepted when it starts
 * with "v=0". The first one accepted makes the single remote stream and passes it to the
 * onRemoteStream handler; that stream has a video track when the text has a video line with a
 * non-zero port. getUserMedia and setMicrophoneMute fail with m_failure or m_muteFailure when
 * those are not empty, and liveCaptures counts the captures that are still open.
 */
#include "media/signallingonlymedia.h"

#include <algorithm>

namespace tellwick {

namespace {

// A capture that carries nothing: it only records whether it is enabled and stopped, and it has no
// frames.
class SilentTrack final : public MediaTrack
{
public:
    SilentTrack(QString kind, QString id) : m_kind(std::move(kind)), m_id(std::move(id)) {}
    QString kind() const override { return m_kind; }
    QString id() const override { return m_id; }
    bool enabled() const override { return m_enabled; }
    void setEnabled(bool enabled) override { m_enabled = enabled; }
    void stop() override { m_stopped = true; }
    bool stopped() const override { return m_stopped; }

private:
    QString m_kind;
    QString m_id;
    bool m_enabled = true;
    bool m_stopped = false;
};

// Lines are trimmed, so texts with CRLF and with LF line ends both work. "m=video 9
// UDP/TLS/RTP/SAVPF 96" counts as video; "m=video 0 RTP/AVP 96", a declined line, does not.
bool offersVideo(const QString &sdp)
{
    for (const QString &line : sdp.split(QLatin1Char('\n'))) {
        const QString l = line.trimmed();
        if (l.startsWith(QLatin1String("m=video ")) && !l.startsWith(QLatin1String("m=video 0 ")))
            return true;
    }
    return false;
}

class FixedSdpPeer final : public PeerConnection
{
public:
    QCoro::Task<SdpResult> createOffer() override
    {
        if (m_closed)
            co_return SdpResult{{}, QStringLiteral("peer connection closed")};
        // The offer has a video line exactly when a video track has been added.
        co_return SdpResult{fixedSdp(sendsVideo()), {}};
    }
    QCoro::Task<SdpResult> answerOffer(QString remoteOffer) override
    {
        if (m_closed)
            co_return SdpResult{{}, QStringLiteral("peer connection closed")};
        if (!remoteOffer.startsWith(QLatin1String("v=0")))
            co_return SdpResult{{}, QStringLiteral("not an SDP offer")};
        // The remote stream is made, and the handler called, before the answer is returned.
        takeRemote(remoteOffer);
        // Video is answered only when we send it; otherwise the line is declined.
        const bool video = offersVideo(remoteOffer);
        QString answer = fixedSdp(video && sendsVideo());
        // An offered video line that we do not send to gets a port-0 line, so it is declined
        // rather than left out. An offer whose video line already had port 0 gets no video line
        // back.
        if (video && !sendsVideo())
            answer += QStringLiteral("m=video 0 RTP/AVP 96\r\n");
        co_return SdpResult{answer, {}};
    }
    QCoro::Task<QString> applyAnswer(QString remoteAnswer) override
    {
        if (!remoteAnswer.startsWith(QLatin1String("v=0")))
            co_return QStringLiteral("not an SDP answer");
        takeRemote(remoteAnswer);
        co_return QString();
    }
    void addTrack(std::shared_ptr<MediaTrack> track, std::shared_ptr<MediaStream> stream) override
    {
        // The same track added twice appears twice in senders(). A stream is kept only once,
        // compared by pointer.
        m_senders.push_back(track);
        if (std::find(m_local.begin(), m_local.end(), stream) == m_local.end())
            m_local.push_back(stream);
    }
    std::vector<std::shared_ptr<MediaTrack>> senders(QString *) const override { return m_senders; }
    std::vector<std::shared_ptr<MediaStream>> localStreams() const override { return m_local; }
    std::vector<std::shared_ptr<MediaStream>> remoteStreams() const override { return m_remote; }
    void onRemoteStream(std::function<void(std::shared_ptr<MediaStream>)> handler) override
    {
        m_onRemote = std::move(handler);
    }
    bool insertDtmf(QChar) override
    {
        // No tone is sent; the answer is true as long as some audio sender is not stopped, whether
        // or not it is enabled.
        for (const auto &t : m_senders)
            if (t->kind() == QLatin1String("audio") && !t->stopped())
                return true;
        return false;
    }
    void setSending(bool sending) override { m_sending = sending; }
    QCoro::Task<StatsResult> getStats() override { co_return StatsResult{}; }
    void onFailure(std::function<void(QString)>) override {}
    void close() override { m_closed = true; }

private:
    bool sendsVideo() const
    {
        for (const auto &t : m_senders)
            if (t->kind() == QLatin1String("video"))
                return true;
        return false;
    }
    void takeRemote(const QString &sdp)
    {
        // Only the first remote description makes a stream; a later one, even one that adds video,
        // changes nothing.
        if (!m_remote.empty())
            return;
        auto stream = std::make_shared<MediaStream>(QStringLiteral("remote"));
        stream->addTrack(std::make_shared<SilentTrack>(QStringLiteral("audio"), QStringLiteral("remote-audio")));
        if (offersVideo(sdp))
            stream->addTrack(std::make_shared<SilentTrack>(QStringLiteral("video"), QStringLiteral("remote-video")));
        m_remote.push_back(stream);
        if (m_onRemote)
            m_onRemote(stream);
    }

    std::vector<std::shared_ptr<MediaTrack>> m_senders;
    std::vector<std::shared_ptr<MediaStream>> m_local;
    std::vector<std::shared_ptr<MediaStream>> m_remote;
    std::function<void(std::shared_ptr<MediaStream>)> m_onRemote;
    bool m_sending = true;
    bool m_closed = false;
};

} // namespace

QString fixedSdp(bool video, int audioPort, int videoPort)
{
    // A loopback address and PCMU, with telephone events on payload 101; the ports are only
    // written into the text.
    QString sdp = QStringLiteral("v=0\r\n"
                                 "o=- 1 1 IN IP4 127.0.0.1\r\n"
                                 "s=-\r\n"
                                 "c=IN IP4 127.0.0.1\r\n"
                                 "t=0 0\r\n"
                                 "m=audio %1 RTP/AVP 0 101\r\n"
                                 "a=rtpmap:0 PCMU/8000\r\n"
                                 "a=rtpmap:101 telephone-event/8000\r\n"
                                 "a=sendrecv\r\n")
                      .arg(audioPort);
    if (video)
        sdp += QStringLiteral("m=video %1 RTP/AVP 96\r\n"
                              "a=rtpmap:96 VP8/90000\r\n"
                              "a=sendrecv\r\n")
                   .arg(videoPort);
    return sdp;
}

QCoro::Task<StreamResult> SignallingOnlyMedia::getUserMedia(MediaConstraints constraints)
{
    if (!m_failure.isEmpty())
        co_return StreamResult{nullptr, m_failure};
    // m_nextId counts up for the stream and for each track. With audio and video, one call makes
    // local-n, mic-n+1 and cam-n+2, and the next call starts at n+3.
    auto stream = std::make_shared<MediaStream>(QStringLiteral("local-%1").arg(m_nextId++));
    if (constraints.audio)
        stream->addTrack(std::make_shared<SilentTrack>(QStringLiteral("audio"), QStringLiteral("mic-%1").arg(m_nextId++)));
    if (constraints.video)
        stream->addTrack(std::make_shared<SilentTrack>(QStringLiteral("video"), QStringLiteral("cam-%1").arg(m_nextId++)));
    // Kept without owning them (liveCaptures locks each one), so a track that its holders have
    // dropped is no longer counted.
    for (const auto &t : stream->tracks())
        m_captured.push_back(t);
    co_return StreamResult{stream, {}};
}

std::unique_ptr<PeerConnection> SignallingOnlyMedia::createPeerConnection(const PeerOptions &)
{
    return std::make_unique<FixedSdpPeer>();
}

QCoro::Task<QString> SignallingOnlyMedia::setMicrophoneMute(bool muted)
{
    if (!m_muteFailure.isEmpty())
        co_return QString(m_muteFailure); // a copy: QCoro moves from a non-const lvalue
    m_muted = muted;
    co_return QString();
}

int SignallingOnlyMedia::liveCaptures() const
{
    // Counts captures still held somewhere and not stopped; one that is released or stopped does
    // not count.
    int live = 0;
    for (const auto &w : m_captured)
        if (auto t = w.lock(); t && !t->stopped())
            ++live;
    return live;
}

} // namespace tellwick
