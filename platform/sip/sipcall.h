#pragma once

#include "media/peerconnection.h"
#include "sip/activecall.h"
#include "sip/callcontext.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <cstdint>
#include <memory>

namespace tellwick {

// One call of the user agent: its peer connection and local stream, driven
// by the core's events and by the application. It reaches the core, the
// listener and the media backend only through its line's CallContext.
class SipCall : public ActiveCall
{
    Q_OBJECT
public:
    CallDirection direction() const override { return m_direction; }
    QString remoteIdentity() const override;
    QString remoteDisplayName() const { return m_remoteName; }
    // None until the call needs media: an incoming call gets its connection
    // when it is answered.
    PeerConnection *peerConnection() const { return m_peer.get(); }
    bool remoteHasVideo() const override;
    bool ended() const { return m_ended; }
    bool established() const;

    QCoro::Task<QString> answer(CallOptions options) override;
    // Stops every track of the call's streams, then ends it as its state requires.
    QString hangup() override;
    QCoro::Task<std::optional<StatsResult>> statistics() override;
    QString reject(int status, const QString &reason) override;
    QString hold() override;
    QString unhold() override;
    QString mute(bool audio, bool video) override;
    QString unmute(bool audio, bool video) override;
    QString sendDtmf(QChar tone) override;
    QString refer(const QString &target) override;

    // --- the user agent's side -------------------------------------------
    // A call under `id` with a new peer connection from the line's backend.
    SipCall(CallContext &line, std::uint64_t id, CallDirection direction, QString remoteUri, QString remoteName);
    std::uint64_t id() const { return m_id; }
    // An outgoing call: captures, makes the offer and sends the INVITE; a
    // call that cannot go out fails and leaves the line.
    QCoro::Task<> placeWith(QString target, CallOptions options);
    // Refuses the unanswered incoming call with `status`; the core reports it failed.
    void refuse(int status, const char *reason);
    // The core's Accepted: reports it, then applies the answer.
    QCoro::Task<> onAccepted(QString sdp);
    // The peer's answer in the ACK to our 200 that carried our offer (an
    // INVITE or re-INVITE without one); empty when the ACK had none. A
    // missing or unusable answer ends the call with BYE.
    QCoro::Task<> onAckAnswer(QString sdp);
    // The answer to our re-offer (hold, resume, video); one we cannot use is logged.
    QCoro::Task<> onReofferAnswer(QString sdp);
    // The core's RemoteOffer: answers it (or gives our offer when it had none).
    QCoro::Task<> onRemoteOffer(QString method, QString sdp);
    // Closes the peer connection and stops every track of the call's streams.
    void stopMedia();
    // Takes in an event of this call (Failed and Ended end it) and tells the
    // line's listener.
    void report(const CallEvent &event);

private:
    // The call's connection, made on first use.
    PeerConnection *peer();
    QCoro::Task<> acceptVideoUpgrade();
    QCoro::Task<bool> askConsent();
    // Opens the microphone (and the camera the options ask for) and adds the
    // tracks to the peer connection; what could not be opened, empty on success.
    QCoro::Task<QString> capture(CallOptions options, bool audio);
    QString reoffer(bool holding);

    CallContext &m_line;
    std::uint64_t m_id;
    CallDirection m_direction;
    QString m_remoteUri;
    QString m_remoteName;
    std::unique_ptr<PeerConnection> m_peer;
    std::shared_ptr<MediaStream> m_local;
    bool m_ended = false;
    bool m_held = false;
    bool m_hangupWanted = false;
};

} // namespace tellwick
