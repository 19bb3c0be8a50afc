#pragma once

#include <QObject>

#include <functional>

namespace tellwick {

// Call states, registration states and transport states the user agent reports.
enum class CallState { None, CallInitiation, Connecting, Progress, Accepted, Confirmed, Stream, Hold, Unhold, Muted, Unmuted, Refer, Failed, Ended };

class SipListener
{
public:
    virtual ~SipListener() = default;
};

// The SIP user agent of the line. The signalling arrives with its own change;
// for now it holds its listener and the video-upgrade consent hook.
class SipUserAgent : public QObject
{
    Q_OBJECT
public:
    // Asked before a peer's re-offer adds video; answers whether to accept.
    using VideoConsentHook = std::function<void(std::function<void(bool)> answer)>;

    explicit SipUserAgent(QObject *parent = nullptr) : QObject(parent) {}

    void addListener(SipListener *listener) { m_listener = listener; }
    void removeListener(SipListener *listener)
    {
        if (m_listener == listener)
            m_listener = nullptr;
    }
    SipListener *listener() const { return m_listener; }

    void setVideoConsentHook(VideoConsentHook hook) { m_consent = std::move(hook); }
    bool hasVideoConsentHook() const { return bool(m_consent); }

private:
    SipListener *m_listener = nullptr;
    VideoConsentHook m_consent;
};

} // namespace tellwick
