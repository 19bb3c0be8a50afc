#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWindow>

#include <memory>

namespace tellwick {

// Base of the host's top-level window.
//
// The content (the engine's view) is itself the top-level window: Qt Quick
// renders only windows it can expose, a child under a hidden parent is never
// exposed, and a second X window would buy nothing. So create() records the
// title and geometry and runs the creation hook; the hook attaches the
// content, which the base then turns into the top-level window, created
// hidden. A hook that attaches no content gets an empty window.
class HostWindow : public QObject
{
    Q_OBJECT

public:
    HostWindow();
    ~HostWindow() override;

    HostWindow(const HostWindow &) = delete;
    HostWindow &operator=(const HostWindow &) = delete;

    // Creates the window hidden, titled `title`, with the top-left of its
    // frame at `origin` and a client area of `size`. Both are in
    // device-independent pixels: Qt scales them for the screen (at 144 DPI,
    // (10, 10) and 1280 x 720 become (15, 15) and 1920 x 1080). Destroys a
    // window created earlier first. Returns the creation hook's result.
    bool create(const QString &title, const QPoint &origin, const QSize &size);
    // Runs the destruction hook and lets go of the window.
    void destroy();

    // The top-level window; null until created and after it is destroyed.
    QWindow *handle() const { return m_window; }
    // The attached content; null until attached.
    QWindow *content() const { return m_content; }

    // When set, the event loop is asked to quit (exit code 0) once the
    // window is destroyed, by the user closing it or by destroy().
    void setQuitOnClose(bool quitOnClose) { m_quitOnClose = quitOnClose; }
    bool quitOnClose() const { return m_quitOnClose; }

    // Number of HostWindow objects alive in the process.
    static int liveCount();

protected:
    // Every event of the window passes here before the window sees it;
    // true consumes it. The base notices an accepted close.
    virtual bool handleEvent(QEvent *event);
    // Called by create() with the title and geometry recorded; the base
    // succeeds.
    virtual bool onCreate();
    // Called when the window goes away; the base does nothing.
    virtual void onDestroy();

    // Makes `content` the window: title, flags, frame position and client
    // size as recorded by create(); its native window is created, unmapped.
    void setContent(QWindow *content);
    // The client size that create() was asked for.
    QSize clientSize() const { return m_size; }

private:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closedCheck();
    void attach(QWindow *window);

    QString m_title;
    QPoint m_origin;
    QSize m_size;
    QPointer<QWindow> m_window;
    QPointer<QWindow> m_content;
    std::unique_ptr<QWindow> m_emptyWindow;
    bool m_quitOnClose = false;
};

} // namespace tellwick
