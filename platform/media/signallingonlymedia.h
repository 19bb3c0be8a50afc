#pragma once

#include "media/peerconnection.h"

namespace tellwick {

// A media backend that negotiates a fixed SDP and carries no sound or
// picture: its captures are tracks that only remember being stopped. It lets
// the signalling run end to end where no WebRTC engine is wired in.
class SignallingOnlyMedia final : public MediaBackend
{
public:
    QCoro::Task<StreamResult> getUserMedia(MediaConstraints constraints) override;
    std::unique_ptr<PeerConnection> createPeerConnection(const PeerOptions &options) override;
    // There is no sound to mute: the mute is only remembered.
    QCoro::Task<QString> setMicrophoneMute(bool muted) override;

    // Every track this backend handed out (tests check they were all stopped).
    const std::vector<std::weak_ptr<MediaTrack>> &capturedTracks() const { return m_captured; }
    int liveCaptures() const;
    // Makes the next getUserMedia fail with `error` (empty: succeed again).
    void failCaptures(QString error) { m_failure = std::move(error); }
    // The device mute last set.
    bool microphoneMuted() const { return m_muted; }
    // Makes setMicrophoneMute fail with `error` (empty: succeed again).
    void failMute(QString error) { m_muteFailure = std::move(error); }

private:
    bool m_muted = false;
    QString m_muteFailure;
    std::vector<std::weak_ptr<MediaTrack>> m_captured;
    QString m_failure;
    int m_nextId = 1;
};

// The fixed SDP: one audio line (PCMU and telephone events), and a VP8 video
// line when `video` is set; `port` 0 declines a line.
QString fixedSdp(bool video, int audioPort = 40000, int videoPort = 40002);

} // namespace tellwick
