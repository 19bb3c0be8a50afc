#include "kestrelwindow.h"

#include "plugins.h"

#include <engine/engine.h>
#include <engine/startuptrace.h>
#include <engine/viewcontroller.h>

#include <QEvent>
#include <QQuickWindow>

namespace tellwick {

KestrelWindow::KestrelWindow(kestrel::EngineStartRecord record) : m_record(std::move(record)) {}

KestrelWindow::~KestrelWindow()
{
    // Here, not in the base's destructor, so that this class's hook runs.
    destroy();
}

bool KestrelWindow::onCreate()
{
    if (!HostWindow::onCreate())
        return false;
    const QSize size = clientSize();
    m_controller = kestrel::ViewController::create(size.width(), size.height(), m_record, registerPlugins);
    if (!m_controller || !m_controller->view())
        return false;
    setContent(m_controller->view());
    m_controller->setNextFrameCallback([this] {
        if (QWindow *window = handle()) {
            window->showNormal();
            kestrel::startup::mark("window shown");
        }
    });
    m_controller->forceRedraw();
    return true;
}

void KestrelWindow::onDestroy()
{
    m_controller.reset();
    HostWindow::onDestroy();
}

bool KestrelWindow::handleEvent(QEvent *event)
{
    if (m_controller && (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange)) {
        m_controller->reloadSystemFonts();
    }
    return HostWindow::handleEvent(event);
}

} // namespace tellwick
