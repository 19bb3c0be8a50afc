/*
 * Runs the in-call actions: hold, mute, choosing the sound output, transfer, and moving the call
 * into a conference room, along with the dialog state for those choices. Actions work on
 * shownCall() and report through write, which logs only when a log writer is set, and through
 * statusWanted for short screen messages. The asynchronous steps hold a QPointer to this and
 * return if the object is gone after an await. m_dialog gates acceptTransfer, acceptConference and
 * chooseOutput, so an answer to a dialog that has been closed or replaced is ignored.
 */
#include "call/incallcontrols.h"

#include "call/numberrules.h"

#include <QRegularExpression>
#include <QVariantMap>

namespace tellwick {

namespace {

// A sound output whose name says it sits on or in the ears.
bool onTheEars(const QString &label)
{
    static const QRegularExpression ears(QStringLiteral("head|ear|bluetooth|airpod|buds"));
    // Matches substrings of the lowercased label, so "Headphones" and "Galaxy Buds" both count.
    return ears.match(label.toLower()).hasMatch();
}

} // namespace

void InCallControls::write(const QString &line) const
{
    if (m_parts.log)
        m_parts.log(line);
}

void InCallControls::setInCallKeypad(bool shown)
{
    if (shown == m_inCallKeypad)
        return;
    m_inCallKeypad = shown;
    Q_EMIT changed();
}

void InCallControls::setRoomCall(const std::optional<QString> &room)
{
    m_roomCall = room;
    Q_EMIT changed();
}

void InCallControls::setTransferTarget(const std::optional<QString> &target)
{
    m_transferTarget = target;
    Q_EMIT changed();
}

void InCallControls::setPendingRoom(const std::optional<QString> &room)
{
    m_pendingRoom = room;
    Q_EMIT changed();
}

std::optional<QString> InCallControls::takePendingRoom()
{
    // Emits changed even when no room was pending.
    std::optional<QString> room = std::exchange(m_pendingRoom, std::nullopt);
    Q_EMIT changed();
    return room;
}

void InCallControls::releaseDeviceMute(const QString &reason)
{
    if (!m_parts.media)
        return;
    // Runs on by itself; nothing waits for it.
    [](QPointer<InCallControls> self, QPointer<MediaEngine> media, QString reason) -> QCoro::Task<> {
        const QString error = co_await media->setMicrophoneMute(false);
        if (!error.isEmpty() && self)
            self->write(QStringLiteral("Could not release the microphone mute ") + reason + QStringLiteral(": ") + error);
    }(this, m_parts.media, reason);
}

void InCallControls::resetCallFlags()
{
    m_muted = false;
    m_micCut = false;
    m_held = false;
    m_inCallKeypad = false;
    Q_EMIT changed();
    // A dialog about the call that ended has nothing left to act on.
    if (m_dialog == QLatin1String("transfer") || m_dialog == QLatin1String("conference"))
        closeDialog();
}

void InCallControls::toggleHold()
{
    ActiveCall *call = shownCall();
    if (!call) {
        write(QStringLiteral("Hold pressed with no active call"));
        return;
    }
    // m_held flips only after hold or unhold returns no error, so a failed request leaves the
    // toggle as it was.
    const bool holding = !m_held;
    // The re-INVITE's outcome is not waited for.
    const QString error = holding ? call->hold() : call->unhold();
    if (!error.isEmpty()) {
        write(QStringLiteral("Could not ") + (holding ? QStringLiteral("hold") : QStringLiteral("resume"))
              + QStringLiteral(" the call: ") + error);
        return;
    }
    m_held = holding;
    Q_EMIT changed();
    write(holding ? QStringLiteral("Call on hold") : QStringLiteral("Call resumed"));
}

QCoro::Task<> InCallControls::doToggleMute()
{
    QPointer<InCallControls> self(this);
    QPointer<ActiveCall> call(shownCall());
    if (!call) {
        write(QStringLiteral("Mute pressed with no active call"));
        co_return;
    }
    const bool muting = !m_muted;
    QString error;
    // Muting tries the device microphone mute first. If that fails, the call's own audio is muted
    // instead and m_micCut records this. The next unmute then goes through the call, not the
    // device. With no media engine, deviceError is "no media engine", so call->mute runs, m_micCut
    // becomes true, and the next press takes the call->unmute branch.
    if (muting || !m_micCut) {
        QString deviceError = QStringLiteral("no media engine");
        if (m_parts.media) {
            deviceError = co_await m_parts.media->setMicrophoneMute(muting);
            if (!self)
                co_return;
        }
        if (!deviceError.isEmpty() && muting) {
            write(QStringLiteral("Silent mute unavailable here (") + deviceError
                  + QStringLiteral(") - switching the microphone off instead. A long mute may end a call to the agent."));
            // call is a QPointer, so a call that ended during the await is reported as gone
            // instead of being used.
            error = call ? call->mute(true, false) : QStringLiteral("the call is gone");
            if (error.isEmpty())
                m_micCut = true;
        } else {
            // When unmuting the device, its error, if any, is the result, and no fallback runs.
            error = deviceError;
        }
    } else {
        error = call->unmute(true, false);
        if (error.isEmpty())
            m_micCut = false;
    }
    if (!error.isEmpty()) {
        write(QStringLiteral("Could not ") + (muting ? QStringLiteral("mute") : QStringLiteral("unmute"))
              + QStringLiteral(" the microphone: ") + error);
        Q_EMIT changed();
        co_return;
    }
    // Once the screen is unmounted the new state is not recorded, though the device or the call
    // may already be muted.
    if (!mounted())
        co_return;
    m_muted = muting;
    Q_EMIT changed();
    write(muting ? QStringLiteral("Microphone muted") : QStringLiteral("Microphone live"));
}

QCoro::Task<> InCallControls::pickSoundOutput()
{
    QPointer<InCallControls> self(this);
    if (!m_parts.media)
        co_return;
    const DeviceListResult listed = co_await m_parts.media->enumerateDevices();
    if (!self)
        co_return;
    if (!listed.ok) {
        write(QStringLiteral("Could not list sound outputs: ") + listed.error);
        co_return;
    }
    if (!mounted())
        co_return;
    QList<MediaDeviceInfo> outputs;
    // Only audio outputs are listed. The list is kept, so a row index chosen later maps to the
    // same device.
    for (const MediaDeviceInfo &device : listed.devices)
        if (device.kind == QLatin1String("audiooutput"))
            outputs << device;
    if (outputs.isEmpty()) {
        write(QStringLiteral("No sound output found on this computer"));
        co_return;
    }
    m_outputs = outputs;
    openDialog(QStringLiteral("output"));
}

QVariantList InCallControls::outputRows() const
{
    QVariantList rows;
    for (const MediaDeviceInfo &device : m_outputs) {
        // An empty label is shown as "Unnamed device". A row is selected when its label equals the
        // label last switched to successfully.
        rows << QVariantMap{
            {QStringLiteral("label"), device.label.isEmpty() ? QStringLiteral("Unnamed device") : device.label},
            {QStringLiteral("icon"), onTheEars(device.label) ? QStringLiteral("headset") : QStringLiteral("speaker")},
            {QStringLiteral("selected"), m_outputLabel && *m_outputLabel == device.label},
        };
    }
    return rows;
}

void InCallControls::chooseOutput(int row)
{
    // Acts only while the output dialog is open and the row is in range. The device is copied
    // before closeDialog runs.
    if (m_dialog != QLatin1String("output") || row < 0 || row >= m_outputs.size())
        return;
    const MediaDeviceInfo device = m_outputs.at(row);
    closeDialog();
    selectOutput(device);
}

QCoro::Task<> InCallControls::selectOutput(MediaDeviceInfo device)
{
    QPointer<InCallControls> self(this);
    const QString error = co_await m_parts.media->selectAudioOutput(device.deviceId);
    if (!self)
        co_return;
    if (!error.isEmpty()) {
        write(QStringLiteral("Could not switch the sound output to ") + device.label + QStringLiteral(": ") + error);
        co_return;
    }
    // The label is stored only while the screen is mounted, but the switch is logged either way.
    if (mounted()) {
        m_outputLabel = device.label;
        Q_EMIT changed();
    }
    write(QStringLiteral("Call audio now plays on ") + device.label);
}

void InCallControls::promptTransfer()
{
    m_transferNumber.clear();
    openDialog(QStringLiteral("transfer"));
}

void InCallControls::acceptTransfer(const QString &text)
{
    if (m_dialog != QLatin1String("transfer"))
        return;
    closeDialog();
    // Blank text, or text that numbers::normalise turns into nothing, closes the dialog without a
    // transfer.
    const QString typed = text.trimmed();
    if (typed.isEmpty())
        return;
    const QString target = numbers::normalise(typed);
    if (!target.isEmpty())
        transferTo(target, target);
}

void InCallControls::transferTo(const QString &target, const QString &label)
{
    // target is what is referred to and label is what the log shows. The conference path passes
    // the room number with a "conference room" label.
    ActiveCall *call = shownCall();
    if (!call)
        return;
    // A bare number is completed by the user agent into the line's domain.
    const QString error = call->refer(target);
    if (!error.isEmpty()) {
        write(QStringLiteral("Transfer failed: ") + error);
        Q_EMIT statusWanted(QStringLiteral("Transfer failed"));
        return;
    }
    // The user agent ends this call once the far end takes the transfer;
    // the end of the call says where the caller went.
    setTransferTarget(label);
    write(QStringLiteral("Transferring to ") + label + QStringLiteral("…"));
    Q_EMIT statusWanted(QStringLiteral("Transferring…"));
}

QString InCallControls::roomFor(const QString &user)
{
    // Keeps ASCII digits only, then pads them to three or keeps the last three, with "8" in front.
    // User "42" gives "8042", "sip:1234" gives "8234", and no digits gives "8000".
    QString digits;
    for (const QChar c : user.trimmed())
        if (c.isDigit() && c.unicode() < 128)
            digits += c;
    if (digits.isEmpty())
        return QStringLiteral("8000");
    digits = digits.size() < 4 ? digits.rightJustified(3, u'0') : digits.right(3);
    return QStringLiteral("8") + digits;
}

QString InCallControls::myRoom() const
{
    return roomFor(m_parts.user ? m_parts.user() : QString());
}

void InCallControls::promptConference()
{
    ActiveCall *call = shownCall();
    if (!call)
        return;
    m_conferenceCall = call;
    // The last room used in this object wins over the room derived from the user.
    m_offeredRoom = m_lastRoom.value_or(myRoom());
    m_roomNumber.setText(m_offeredRoom);
    openDialog(QStringLiteral("conference"));
}

void InCallControls::acceptConference(const QString &text)
{
    if (m_dialog != QLatin1String("conference"))
        return;
    // The call is copied before closeDialog clears m_conferenceCall. The move goes ahead only if
    // that call is still the one shown.
    const QPointer<ActiveCall> remembered = m_conferenceCall;
    closeDialog();
    const QString room = text.trimmed();
    if (room.isEmpty())
        return;
    // A room numbers::isRoom rejects is reported in the log and on the status line.
    if (!numbers::isRoom(room)) {
        write(QStringLiteral("Conference rooms are 8000 to 8999 - \"") + room + QStringLiteral("\" is not one"));
        Q_EMIT statusWanted(QStringLiteral("Rooms are 8000 to 8999"));
        return;
    }
    if (!remembered || shownCall() != remembered)
        return;
    // The room is remembered for the next prompt and marked pending before the transfer, so it
    // stays pending even if the refer fails.
    m_lastRoom = room;
    setPendingRoom(room);
    transferTo(room, QStringLiteral("conference room ") + room);
    // A move the room never took is not followed there.
    if (!m_parts.clock)
        return;
    // After RoomMoveCheck, the pending room is dropped only if the same call is still shown and
    // the same room is still pending. A pending room that was taken or replaced meanwhile is left
    // alone. Without a clock, no check runs.
    m_roomCheck = m_parts.clock->singleShot(RoomMoveCheck, this, [this, remembered, room] {
        if (!remembered || shownCall() != remembered || m_pendingRoom != room)
            return;
        setPendingRoom(std::nullopt);
        write(QStringLiteral("The move to room ") + room + QStringLiteral(" did not happen - not joining it"));
    });
}

void InCallControls::openDialog(const QString &which)
{
    // Replaces any open dialog without going through closeDialog, so m_conferenceCall is left as
    // it was.
    m_dialog = which;
    Q_EMIT dialogChanged();
}

void InCallControls::closeDialog()
{
    // Closing when no dialog is open emits nothing.
    if (m_dialog.isEmpty())
        return;
    m_dialog.clear();
    m_conferenceCall = nullptr;
    Q_EMIT dialogChanged();
}

} // namespace tellwick
