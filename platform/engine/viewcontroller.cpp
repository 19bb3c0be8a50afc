#include "viewcontroller.h"

#include "engine.h"
#include "startuptrace.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <cstdio>
#include <utility>

namespace kestrel {

void chooseSceneGraphBackend()
{
    static bool chosen = false;
    if (chosen)
        return;
    chosen = true;
    for (const char *userChoice : {"QT_QUICK_BACKEND", "QMLSCENE_DEVICE", "QSG_RHI_BACKEND"}) {
        if (!qEnvironmentVariableIsEmpty(userChoice))
            return;
    }
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

std::unique_ptr<ViewController> ViewController::create(int width, int height, const EngineStartRecord &record,
                                                       const PluginRegistration &registerPlugins)
{
    chooseSceneGraphBackend();
    std::unique_ptr<ViewController> controller(new ViewController);
    controller->m_engine = Engine::load(record);
    if (controller->m_engine) {
        controller->m_view = std::make_unique<QQuickWindow>();
        QQuickWindow *view = controller->m_view.get();
        view->resize(width, height);
        QObject::connect(view, &QQuickWindow::frameSwapped, controller.get(), &ViewController::frameRendered);
        if (registerPlugins)
            registerPlugins(*controller->m_engine);
        if (controller->m_engine->run(view)) {
            startup::mark("app started");
            return controller;
        }
    }
    std::fputs("Failed to create view controller.\n", stderr);
    std::fflush(stderr);
    return nullptr;
}

ViewController::~ViewController()
{
    if (m_engine)
        m_engine->releaseRoot();
    m_view.reset();
    m_engine.reset();
}

void ViewController::setNextFrameCallback(std::function<void()> callback)
{
    m_nextFrameCallback = std::move(callback);
}

void ViewController::forceRedraw()
{
    if (m_view->isExposed()) {
        m_view->update();
        return;
    }
    // The render loop leaves an unexposed window alone, so render its frame
    // here. The software renderer paints into the window's own backing
    // store, which the window shows the moment it is mapped. A hardware
    // backend renders into a temporary offscreen target and renders again
    // once the window is mapped; that costs 100-180 ms more with llvmpipe,
    // but the scene is then complete, polished and its shaders compiled
    // before the window maps (with a cold shader cache the window would
    // otherwise stay blank for a second).
    m_view->grabWindow();
    if (!m_firstFrameSeen) {
        m_firstFrameSeen = true;
        startup::mark("first frame");
    }
    frameRendered();
}

void ViewController::frameRendered()
{
    if (m_view->isExposed()) {
        if (!m_firstFrameSeen) {
            m_firstFrameSeen = true;
            startup::mark("first frame");
        }
        if (!m_firstFrameOnScreen) {
            m_firstFrameOnScreen = true;
            startup::mark("first frame on screen");
        }
    }
    postNextFrameCallback();
}

void ViewController::postNextFrameCallback()
{
    if (!m_nextFrameCallback)
        return;
    // Posted, never run inside the render loop's frame: the callback may
    // show or resize the window.
    QMetaObject::invokeMethod(
        this, [callback = std::exchange(m_nextFrameCallback, {})] { callback(); }, Qt::QueuedConnection);
}

void ViewController::reloadSystemFonts()
{
    m_view->update();
}

} // namespace kestrel
