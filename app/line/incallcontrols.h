#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <utility>

namespace tellwick {

// Hold, mute, sound output, transfer and the conference room move of the call.
class InCallControls : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the main screen state")
    Q_PROPERTY(bool muted READ muted NOTIFY changed)
    Q_PROPERTY(bool held READ held NOTIFY changed)
    Q_PROPERTY(QString roomCallNumber READ roomCallNumber NOTIFY changed) // empty: not a room call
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
    // Lifts the device-level microphone mute; arrives with the in-call
    // controls, until then there is no such mute to lift.
    void releaseDeviceMute(const QString &reason) { Q_UNUSED(reason) }
    // What a call leaves behind when it ends.
    void resetCallFlags()
    {
        m_muted = false;
        m_micCut = false;
        m_held = false;
        Q_EMIT changed();
    }

Q_SIGNALS:
    void changed();

private:
    bool m_muted = false;
    bool m_micCut = false;
    bool m_held = false;
    std::optional<QString> m_outputLabel;
    std::optional<QString> m_transferTarget;
    std::optional<QString> m_pendingRoom;
    std::optional<QString> m_lastRoom;
    std::optional<QString> m_roomCall;
};

} // namespace tellwick
