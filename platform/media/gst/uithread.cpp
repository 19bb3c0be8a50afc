#include "media/gst/uithread.h"

#include <QMetaObject>

namespace tellwick::gst {

std::shared_ptr<UiLink> UiLink::create(QObject *receiver)
{
    return std::shared_ptr<UiLink>(new UiLink(receiver));
}

void UiLink::post(std::function<void()> work)
{
    std::lock_guard lock(m_mutex);
    if (m_cut || !m_receiver)
        return;
    // The receiver cannot go while the lock is held: its owner cuts first.
    // Queued calls to a receiver that is destroyed later are dropped by Qt.
    QMetaObject::invokeMethod(
        m_receiver,
        [self = shared_from_this(), work = std::move(work)] {
            if (!self->isCut())
                work();
        },
        Qt::QueuedConnection);
}

void UiLink::cut()
{
    std::lock_guard lock(m_mutex);
    m_cut = true;
    m_receiver = nullptr;
}

bool UiLink::isCut() const
{
    std::lock_guard lock(m_mutex);
    return m_cut;
}

} // namespace tellwick::gst
