#pragma once

#include "call/callsession.h"
#include "call/callvideo.h"
#include "call/cameracontrols.h"
#include "call/incallcontrols.h"
#include "line/lineconnection.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace tellwick {

// What the call screen shows of the call: the facts it reads from the call,
// its controls and its video, and the choices made from them (caption, title,
// which toggles are offered and how each looks). The screen only lays these
// out; the buttons come back here with the name of their action.
class CallViewState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Where the facts come from: the call, its controls, its video and the line.
    Q_PROPERTY(tellwick::CallSession *session READ session WRITE setSession NOTIFY partsChanged)
    Q_PROPERTY(tellwick::InCallControls *controls READ controls WRITE setControls NOTIFY partsChanged)
    Q_PROPERTY(tellwick::CallVideo *video READ video WRITE setVideo NOTIFY partsChanged)
    Q_PROPERTY(tellwick::LineConnection *line READ line WRITE setLine NOTIFY partsChanged)
    // Where the camera's actions go.
    Q_PROPERTY(tellwick::CameraControls *camera READ camera WRITE setCamera NOTIFY partsChanged)
    Q_PROPERTY(bool ringingIn READ ringingIn NOTIFY changed)
    Q_PROPERTY(bool offersVideo READ offersVideo NOTIFY changed)
    Q_PROPERTY(bool ignored READ ignored NOTIFY changed)
    Q_PROPERTY(bool showsVideoStage READ showsVideoStage NOTIFY changed)
    Q_PROPERTY(bool inRoom READ inRoom NOTIFY changed)
    Q_PROPERTY(bool cameraOff READ cameraOff NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString captionIcon READ captionIcon NOTIFY changed)
    Q_PROPERTY(QString captionText READ captionText NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
    Q_PROPERTY(QString avatarName READ avatarName NOTIFY changed)
    Q_PROPERTY(QString avatarIcon READ avatarIcon NOTIFY changed)
    Q_PROPERTY(QString answerIcon READ answerIcon NOTIFY changed)
    Q_PROPERTY(bool inCallKeypad READ inCallKeypad NOTIFY changed)
    // Of maps: key, label, icon, on, accessibleName, start, end.
    Q_PROPERTY(QVariantList toggles READ toggles NOTIFY changed)
public:
    // Everything the screen reads from the call.
    struct Facts {
        bool ringingIn = false;
        bool offersVideo = false;
        bool ignored = false;
        bool incoming = false;
        QString remoteName;
        QString user;
        QString subtitle;
        bool muted = false;
        bool held = false;
        bool video = false;
        bool cameraOff = false;
        std::optional<QString> roomCall;
        bool inCallKeypad = false;
    };
    using FactsSource = std::function<Facts()>;
    using ActionHandler = std::function<void(const QString &action)>;

    explicit CallViewState(QObject *parent = nullptr);

    CallSession *session() const { return m_session; }
    InCallControls *controls() const { return m_controls; }
    CallVideo *video() const { return m_video; }
    LineConnection *line() const { return m_line; }
    CameraControls *camera() const { return m_camera; }
    void setCamera(CameraControls *camera)
    {
        m_camera = camera;
        Q_EMIT partsChanged();
    }
    void setSession(CallSession *session);
    void setControls(InCallControls *controls);
    void setVideo(CallVideo *video);
    void setLine(LineConnection *line);

    // Replaces where the facts come from (by default the parts above), and
    // where the actions go.
    void setFactsSource(FactsSource source);
    void setActionHandler(ActionHandler handler) { m_handler = std::move(handler); }
    Facts facts() const;

    bool ringingIn() const { return facts().ringingIn; }
    bool offersVideo() const { return facts().offersVideo; }
    bool ignored() const { return facts().ignored; }
    bool showsVideoStage() const;
    bool inRoom() const { return facts().roomCall.has_value(); }
    bool cameraOff() const { return facts().cameraOff; }
    bool inCallKeypad() const { return facts().inCallKeypad; }
    QString title() const;
    QString captionIcon() const;
    QString captionText() const;
    QString subtitle() const { return facts().subtitle; }
    QString avatarName() const { return facts().remoteName; }
    QString avatarIcon() const;
    QString answerIcon() const;
    QVariantList toggles() const;

    // Runs a button's action: "keypad" and "hideKeypad" show and hide the
    // in-call keypad here; every other action ("mute", "speaker", "hold",
    // "transfer", "conference", "camera", "flip", "answer", "answerVideo",
    // "reject", "ignore", "handToAgent", "hangup") goes to the handler, or
    // without one, the in-call controls' actions to the controls and the
    // answers and the hang-up to the call.
    Q_INVOKABLE void trigger(const QString &action);

Q_SIGNALS:
    void partsChanged();
    void changed();

private:
    Facts partsFacts() const;
    void followParts();

    QPointer<CallSession> m_session;
    QPointer<InCallControls> m_controls;
    QPointer<CallVideo> m_video;
    QPointer<LineConnection> m_line;
    QPointer<CameraControls> m_camera;
    QList<QMetaObject::Connection> m_connections;
    FactsSource m_source;
    ActionHandler m_handler;
};

} // namespace tellwick
