#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>

namespace tellwick::gst {

// The one way from GStreamer's threads (signals, pad probes, promise replies,
// the bus) to the UI thread. Each owner (a peer connection, the backend)
// holds one link to a QObject of its own on the UI thread; GStreamer's
// callbacks hold a shared reference and post through it. Work posted runs
// later on the receiver's thread, and never once the owner has cut the link,
// so a callback that fires while its owner is being destroyed does nothing.
class UiLink : public std::enable_shared_from_this<UiLink>
{
public:
    static std::shared_ptr<UiLink> create(QObject *receiver);

    // Queues `work` to run on the receiver's thread (also when called there).
    void post(std::function<void()> work);
    // From the receiver's thread, before the receiver goes: nothing queued or
    // posted later runs.
    void cut();
    bool isCut() const;

private:
    explicit UiLink(QObject *receiver) : m_receiver(receiver) {}
    mutable std::mutex m_mutex;
    QObject *m_receiver;
    bool m_cut = false;
};

using UiLinkPtr = std::shared_ptr<UiLink>;

} // namespace tellwick::gst
