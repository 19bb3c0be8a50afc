#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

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
