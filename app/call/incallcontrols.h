#pragma once

#include "media/mediaengine.h"
#include "records/hooks.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>
#include <utility>

namespace tellwick {

// Hold, mute, sound output, transfer, the conference room move and the in-call
// keypad of the call.
class InCallControls : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the main screen state")
    Q_PROPERTY(bool muted READ muted NOTIFY changed)
    Q_PROPERTY(bool held READ held NOTIFY changed)
    Q_PROPERTY(QString roomCallNumber READ roomCallNumber NOTIFY changed) // empty: not a room call
    Q_PROPERTY(bool inCallKeypad READ inCallKeypad WRITE setInCallKeypad NOTIFY changed)
public:
    explicit InCallControls(QObject *parent = nullptr) : QObject(parent) {}

    bool muted() const { return m_muted; }
    bool micCut() const { return m_micCut; }
    bool held() const { return m_held; }
    const std::optional<QString> &outputLabel() const { return m_outputLabel; }
    const std::optional<QString> &transferTarget() const { return m_transferTarget; }
    const std::optional<QString> &pendingRoom() const { return m_pendingRoom; }
    const std::optional<QString> &lastRoom() const { return m_lastRoom; }
    const std::optional<QString> &roomCall() const { return m_roomCall; }
    QString roomCallNumber() const { return m_roomCall.value_or(QString()); }
    // The keypad shown in place of the call's controls.
    bool inCallKeypad() const { return m_inCallKeypad; }
    void setInCallKeypad(bool shown)
    {
        if (shown == m_inCallKeypad)
            return;
        m_inCallKeypad = shown;
        Q_EMIT changed();
    }

    void setRoomCall(const std::optional<QString> &room)
    {
        m_roomCall = room;
        Q_EMIT changed();
    }
    void setTransferTarget(const std::optional<QString> &target)
    {
        m_transferTarget = target;
        Q_EMIT changed();
    }
    void setPendingRoom(const std::optional<QString> &room)
    {
        m_pendingRoom = room;
        Q_EMIT changed();
    }
    std::optional<QString> takePendingRoom()
    {
        std::optional<QString> room = std::exchange(m_pendingRoom, std::nullopt);
        Q_EMIT changed();
        return room;
    }
    // The engine whose device-level microphone mute releaseDeviceMute lifts,
    // and where it writes a failure (the activity log).
    void useDeviceMute(MediaEngine *media, LogWriter log)
    {
        m_media = media;
        m_log = std::move(log);
    }
    // Lifts the device-level microphone mute without waiting for it; a
    // failure is logged with `reason` ("at call start", "at call end").
    void releaseDeviceMute(const QString &reason)
    {
        if (!m_media)
            return;
        QCoro::Task<> running = release(this, m_media, reason);
        Q_UNUSED(running) // runs on by itself
    }
    // What a call leaves behind when it ends.
    void resetCallFlags()
    {
        m_muted = false;
        m_micCut = false;
        m_held = false;
        m_inCallKeypad = false;
        Q_EMIT changed();
    }

Q_SIGNALS:
    void changed();

private:
    static QCoro::Task<> release(QPointer<InCallControls> self, QPointer<MediaEngine> media, QString reason)
    {
        auto unmute = media->setMicrophoneMute(false);
        const QString error = co_await std::move(unmute);
        if (!error.isEmpty() && self && self->m_log)
            self->m_log(QStringLiteral("Could not release the microphone mute ") + reason + QStringLiteral(": ") + error);
    }

    QPointer<MediaEngine> m_media;
    LogWriter m_log;
    bool m_muted = false;
    bool m_micCut = false;
    bool m_held = false;
    bool m_inCallKeypad = false;
    std::optional<QString> m_outputLabel;
    std::optional<QString> m_transferTarget;
    std::optional<QString> m_pendingRoom;
    std::optional<QString> m_lastRoom;
    std::optional<QString> m_roomCall;
};

} // namespace tellwick
