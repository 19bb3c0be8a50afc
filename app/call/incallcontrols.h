#pragma once

#include "core/scheduler.h"
#include "media/mediaengine.h"
#include "records/hooks.h"
#include "sip/activecall.h"
#include "ui/textfield.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

namespace tellwick {

// Hold, mute, sound output, transfer, the conference room move and the in-call
// keypad of the call, with the three dialogs they ask through ("Play call
// audio on", "Transfer call", "Conference"). Each operation logs what it did;
// pressed without a call it only logs that.
//
// The dialogs are state here: `dialog` names the one open, the screen shows
// it and comes back with the user's answer (chooseOutput, acceptTransfer,
// acceptConference) or closeDialog.
class InCallControls : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the main screen state")
    Q_PROPERTY(bool muted READ muted NOTIFY changed)
    Q_PROPERTY(bool held READ held NOTIFY changed)
    Q_PROPERTY(QString roomCallNumber READ roomCallNumber NOTIFY changed) // empty: not a room call
    Q_PROPERTY(bool inCallKeypad READ inCallKeypad WRITE setInCallKeypad NOTIFY changed)
    // "" (none), "output", "transfer" or "conference".
    Q_PROPERTY(QString dialog READ dialog NOTIFY dialogChanged)
    // The sound output chooser's rows: maps of label, icon, selected.
    Q_PROPERTY(QVariantList outputRows READ outputRows NOTIFY dialogChanged)
    // The room the conference dialog offers.
    Q_PROPERTY(QString offeredRoom READ offeredRoom NOTIFY dialogChanged)
    // The dialogs' inputs: emptied when the transfer dialog opens, filled
    // with the offered room when the conference dialog opens.
    Q_PROPERTY(tellwick::TextField *transferNumber READ transferNumber CONSTANT)
    Q_PROPERTY(tellwick::TextField *roomNumber READ roomNumber CONSTANT)
public:
    // The agent's extension, and how texts name it.
    static inline const QString AgentNumber = QStringLiteral("601");
    // How long a move to a room may take before it is given up.
    static constexpr std::chrono::seconds RoomMoveCheck{10};

    // What the controls act on. `shownCall` is the call on screen (none
    // when no call is up); `user` the line's user name.
    struct Parts {
        Scheduler *clock = nullptr;
        MediaEngine *media = nullptr;
        LogWriter log;
        MountedCheck mounted;
        std::function<ActiveCall *()> shownCall;
        std::function<QString()> user;
    };

    explicit InCallControls(QObject *parent = nullptr) : QObject(parent) {}
    void use(Parts parts) { m_parts = std::move(parts); }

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
    void setInCallKeypad(bool shown);

    void setRoomCall(const std::optional<QString> &room);
    void setTransferTarget(const std::optional<QString> &target);
    void setPendingRoom(const std::optional<QString> &room);
    std::optional<QString> takePendingRoom();

    // Lifts the device-level microphone mute without waiting for it; a
    // failure is logged with `reason` ("at call start", "at call end").
    void releaseDeviceMute(const QString &reason);
    // What a call leaves behind when it ends.
    void resetCallFlags();

    // Holds the call by re-INVITE, or resumes it.
    Q_INVOKABLE void toggleHold();
    // Mutes at the device (the far end hears silence, nothing is
    // renegotiated); where the engine cannot, switches the call's
    // microphone track off instead.
    QCoro::Task<> doToggleMute();
    Q_INVOKABLE void toggleMute() { doToggleMute(); }
    // Opens the sound output chooser over the engine's outputs.
    Q_INVOKABLE void toggleSpeaker() { pickSoundOutput(); }
    QCoro::Task<> pickSoundOutput();
    // Opens the transfer dialog; the number comes back in acceptTransfer.
    Q_INVOKABLE void promptTransfer();
    // Transfers the call by REFER; `label` names the target in texts.
    void transferTo(const QString &target, const QString &label);
    Q_INVOKABLE void handToAgent() { transferTo(AgentNumber, QStringLiteral("the agent")); }
    // Opens the conference dialog for the call shown now.
    Q_INVOKABLE void promptConference();
    // The user's own room: "8" and the last three digits of the user name.
    QString myRoom() const;
    static QString roomFor(const QString &user);

    QString dialog() const { return m_dialog; }
    QVariantList outputRows() const;
    QString offeredRoom() const { return m_offeredRoom; }
    TextField *transferNumber() { return &m_transferNumber; }
    TextField *roomNumber() { return &m_roomNumber; }
    // The dialogs' answers; closeDialog dismisses the one open.
    Q_INVOKABLE void chooseOutput(int row);
    Q_INVOKABLE void acceptTransfer(const QString &text);
    Q_INVOKABLE void acceptConference(const QString &text);
    Q_INVOKABLE void closeDialog();

    void cancelTimers() { m_roomCheck.cancel(); }

Q_SIGNALS:
    void changed();
    void dialogChanged();
    // The line status the call should show now ("Transferring…",
    // "Transfer failed", "Rooms are 8000 to 8999").
    void statusWanted(const QString &status);

private:
    ActiveCall *shownCall() const { return m_parts.shownCall ? m_parts.shownCall() : nullptr; }
    bool mounted() const { return !m_parts.mounted || m_parts.mounted(); }
    void write(const QString &line) const;
    void openDialog(const QString &which);
    QCoro::Task<> selectOutput(MediaDeviceInfo device);

    Parts m_parts;
    bool m_muted = false;
    bool m_micCut = false;
    bool m_held = false;
    bool m_inCallKeypad = false;
    std::optional<QString> m_outputLabel;
    std::optional<QString> m_transferTarget;
    std::optional<QString> m_pendingRoom;
    std::optional<QString> m_lastRoom;
    std::optional<QString> m_roomCall;

    QString m_dialog;
    QList<MediaDeviceInfo> m_outputs;
    QString m_offeredRoom;
    TextField m_transferNumber;
    TextField m_roomNumber;
    // The call the conference dialog was opened for.
    QPointer<ActiveCall> m_conferenceCall;
    Timer m_roomCheck;
};

} // namespace tellwick
