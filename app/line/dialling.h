#pragma once

#include "shell/contact.h"
#include "shell/textfield.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>

namespace tellwick {

class DialerPageState;

// The number being dialled and what the keypad does with it: key presses
// (a digit, or a DTMF tone during a call), delete, putting a number on the
// keypad from another screen and calling a contact.
class Dialling : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the main screen state")
    Q_PROPERTY(tellwick::TextField *number READ number CONSTANT)
    // The saved contact's name for the number on the keypad, empty for none.
    Q_PROPERTY(QString contactName READ contactName NOTIFY numberNoteChanged)
    // Whether the line under the number offers "Add to contacts".
    Q_PROPERTY(bool offersAddContact READ offersAddContact NOTIFY numberNoteChanged)
public:
    using DigitAction = std::function<void(const QString &digit)>;
    using CallPlacer = std::function<void(bool video)>;

    // Without a root no call is ever in progress and no tab is switched.
    explicit Dialling(DialerPageState *root = nullptr, QObject *parent = nullptr);

    TextField *number() { return &m_number; }

    // What a keypad key does: plays the digit's key tone, then sends the
    // digit as a DTMF tone while a call is in progress, or else appends it to
    // the number.
    Q_INVOKABLE void press(const QString &digit);
    // Removes the last character of the number, if any. Plays no tone.
    Q_INVOKABLE void backspace();
    // Puts a number on the keypad and shows the Keypad tab directly; an empty
    // number does nothing.
    Q_INVOKABLE void loadToKeypad(const QString &number);
    // Puts the contact's number on the keypad, shows the Keypad tab and
    // places the call.
    void callContact(const Contact &contact);
    Q_INVOKABLE void callContact(const QString &name, const QString &number) { callContact(Contact{name, number}); }
    // Places a call to the number on the keypad, with video when asked.
    Q_INVOKABLE void placeCall(bool video = false);

    QString contactName() const;
    bool offersAddContact() const;
    // Opens the contact editor on the Contacts tab with the trimmed number.
    Q_INVOKABLE void addContactForNumber();
    // Starts following the phone book; called once the root has built it.
    void followPhoneBook();

    // Where key tones, DTMF tones and calls go; the tone players plug in
    // here. Without a DTMF sender or a call placer, tones and calls go
    // through the line's call.
    void setKeyTone(DigitAction playTone) { m_playTone = std::move(playTone); }
    void setDtmfSender(DigitAction sendDtmf) { m_sendDtmf = std::move(sendDtmf); }
    void setCallPlacer(CallPlacer placer) { m_placeCall = std::move(placer); }

    // Opens the microphone once and closes it again, so the first call does
    // not wait for the device.
    QCoro::Task<> primeMicrophone();
    void release() { m_number.release(); }

Q_SIGNALS:
    void numberNoteChanged();

private:
    bool callInProgress() const;
    void showKeypadTab();

    DialerPageState *m_root = nullptr;
    TextField m_number;
    DigitAction m_playTone;
    DigitAction m_sendDtmf;
    CallPlacer m_placeCall;
};

} // namespace tellwick
