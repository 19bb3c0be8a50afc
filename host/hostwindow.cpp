#include "hostwindow.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>

namespace tellwick {

namespace {
int liveHostWindows = 0;
}

HostWindow::HostWindow()
{
    ++liveHostWindows;
}

HostWindow::~HostWindow()
{
    destroy();
    --liveHostWindows;
}

int HostWindow::liveCount()
{
    return liveHostWindows;
}

bool HostWindow::create(const QString &title, const QPoint &origin, const QSize &size)
{
    destroy();
    m_title = title;
    m_origin = origin;
    m_size = size;
    if (!onCreate())
        return false;
    if (!m_window) {
        m_emptyWindow = std::make_unique<QWindow>();
        attach(m_emptyWindow.get());
    }
    return true;
}

void HostWindow::setContent(QWindow *content)
{
    m_content = content;
    attach(content);
}

void HostWindow::attach(QWindow *window)
{
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    window->setParent(nullptr);
    window->setFlags(Qt::Window);
    window->setTitle(m_title);
    // The origin places the frame, as the window manager draws it, so the
    // position holds with and without decorations.
    window->setFramePosition(m_origin);
    window->resize(m_size);
    window->installEventFilter(this);
    window->create();
}

void HostWindow::destroy()
{
    const bool held = !m_window.isNull();
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = nullptr;
    onDestroy();
    m_content = nullptr;
    m_emptyWindow.reset();
    if (held && m_quitOnClose) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    }
}

bool HostWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    return handleEvent(event);
}

bool HostWindow::handleEvent(QEvent *event)
{
    if (event->type() == QEvent::Close) {
        // The window decides about the close after this filter: an accepted
        // close destroys its native window. Look once the event is done.
        QMetaObject::invokeMethod(this, &HostWindow::closedCheck, Qt::QueuedConnection);
    }
    return false;
}

void HostWindow::closedCheck()
{
    if (m_window && !m_window->handle())
        destroy();
}

bool HostWindow::onCreate()
{
    return true;
}

void HostWindow::onDestroy() {}

} // namespace tellwick
