#pragma once

#include "media/peerconnection.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace tellwick {

// Call states, registration states and who caused an event, as the user
// agent reports them.
enum class CallState { None, CallInitiation, Connecting, Progress, Accepted, Confirmed, Stream, Hold, Unhold, Muted, Unmuted, Refer, Failed, Ended };
enum class RegistrationState { Registered, Unregistered, RegistrationFailed };
enum class CallOriginator { Local, Remote, System };
enum class CallDirection { Incoming, Outgoing };

QString callDirectionText(CallDirection direction);

// One call event: the state, who caused it, the stream it concerns (stream
// events) and the cause of a failure or an end.
struct CallEvent
{
    CallState state = CallState::None;
    CallOriginator originator = CallOriginator::System;
    std::shared_ptr<MediaStream> stream;
    QString cause;
};

// The options of placing and answering a call.
struct CallOptions
{
    bool video = false;
    // The media constraints these options capture with (the preferred camera included).
    MediaConstraints constraints(const QString &preferredCamera) const;
};

// One call of the line, as the application drives it. The user agent's
// SipCall is the real one; tests drive the call lifecycle with a fake.
// Operations answer with an error text, empty on success; what they change
// arrives later as call events.
class ActiveCall : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual CallDirection direction() const = 0;
    // The user part of the remote URI; empty when there is none.
    virtual QString remoteIdentity() const = 0;
    // Whether the peer's SDP has a video media line (false without remote SDP).
    virtual bool remoteHasVideo() const = 0;

    // Answers an incoming call: captures with the options, answers the offer.
    virtual QCoro::Task<QString> answer(CallOptions options) = 0;
    // Ends the call as its state requires (rejects an unanswered incoming call).
    virtual QString hangup() = 0;
    // Turns an unanswered incoming call away with a final status (486 Busy Here).
    virtual QString reject(int status, const QString &reason) = 0;
    virtual QString hold() = 0;
    virtual QString unhold() = 0;
    virtual QString mute(bool audio, bool video) = 0;
    virtual QString unmute(bool audio, bool video) = 0;
    virtual QString sendDtmf(QChar tone) = 0;
    // Transfers by REFER; a bare number is completed with the line's domain.
    virtual QString refer(const QString &target) = 0;
    // The statistics reports of the call's media; none while the call has no
    // media connection yet.
    virtual QCoro::Task<std::optional<StatsResult>> statistics() = 0;
};

} // namespace tellwick
