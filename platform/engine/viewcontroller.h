#pragma once

#include "enginestartrecord.h"

#include <QObject>

#include <functional>
#include <memory>

class QQuickWindow;

namespace kestrel {

class Engine;

// Picks the scene graph backend for the process, before the first
// QQuickWindow exists: Qt Quick's software renderer, unless the user chose a
// backend (QT_QUICK_BACKEND, QMLSCENE_DEVICE or QSG_RHI_BACKEND). Under
// Xvfb the software renderer shows its first frame several times sooner than
// OpenGL on llvmpipe and needs a third of the memory (see bench/README.md).
// ViewController::create() calls it; later calls change nothing.
void chooseSceneGraphBackend();

// The engine and its view: a top-level QQuickWindow whose content item holds
// the application's root item. The view is created hidden; the host shows it.
class ViewController : public QObject
{
    Q_OBJECT

public:
    // Runs before the application's entry point, with the engine that will
    // run it, so the application finds every plug-in channel when it starts.
    using PluginRegistration = std::function<void(Engine &)>;

    // Creates the engine from `record`, a view of `width` x `height`
    // device-independent pixels, registers the plug-ins and runs the
    // application in the view. Null when the application library is missing,
    // cannot be loaded, has no entry point, or its entry point returns false;
    // then "Failed to create view controller." goes to standard error.
    static std::unique_ptr<ViewController> create(int width, int height, const EngineStartRecord &record,
                                                  const PluginRegistration &registerPlugins = {});
    // Shuts the application down (see Engine), destroying the view after the
    // root item and before the QML engine.
    ~ViewController() override;

    Engine *engine() const { return m_engine.get(); }
    // The view's native window.
    QQuickWindow *view() const { return m_view.get(); }

    // `callback` runs once, from the event loop, after the next frame of the
    // view has been rendered. A later call replaces a callback not yet run.
    void setNextFrameCallback(std::function<void()> callback);

    // Renders a new frame. A view that is not exposed (not yet mapped) gets
    // no frames from Qt Quick's render loop, so its frame is rendered here
    // and now: with the software renderer into the window's own backing
    // store, which is what the window shows the moment it is mapped; with a
    // hardware backend (OpenGL, Vulkan) into a throw-away offscreen target,
    // after which the scene is complete and polished and the window's first
    // on-screen frame follows its mapping.
    void forceRedraw();

    // Qt follows system font changes itself; this redraws with them.
    void reloadSystemFonts();

private:
    ViewController() = default;
    void frameRendered();
    void postNextFrameCallback();

    // Declared before the view so that the view goes first.
    std::unique_ptr<Engine> m_engine;
    std::unique_ptr<QQuickWindow> m_view;
    std::function<void()> m_nextFrameCallback;
    bool m_firstFrameSeen = false;
    bool m_firstFrameOnScreen = false;
};

} // namespace kestrel
