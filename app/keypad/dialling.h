#pragma once

#include "records/contact.h"
#include "ui/textfield.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>

namespace tellwick {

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

    // Whether a call is in progress: keys then send DTMF tones.
    using BusyCheck = std::function<bool()>;

    // Without a lookup no number has a name; without a busy check no call is
    // ever in progress.
    explicit Dialling(NameLookup nameFor = {}, BusyCheck callUp = {}, QObject *parent = nullptr);

    TextField *number() { return &m_number; }

    // What a keypad key does: plays the digit's key tone, then sends the
    // digit as a DTMF tone while a call is in progress, or else appends it to
    // the number.
    Q_INVOKABLE void press(const QString &digit);
    // Removes the last character of the number, if any. Plays no tone.
    Q_INVOKABLE void backspace();
    // Puts a number on the keypad and asks for the Keypad tab (keypadWanted);
    // an empty number does nothing.
    Q_INVOKABLE void loadToKeypad(const QString &number);
    // Puts the contact's number on the keypad, shows the Keypad tab and
    // places the call.
    void callContact(const Contact &contact);
    Q_INVOKABLE void callContact(const QString &name, const QString &number) { callContact(Contact{name, number}); }
    // Places a call to the number on the keypad, with video when asked.
    Q_INVOKABLE void placeCall(bool video = false);

    QString contactName() const;
    bool offersAddContact() const;
    // Asks for the contact editor with the trimmed number (addContactWanted).
    Q_INVOKABLE void addContactForNumber();
    // Whether a typed text is one dial character (a digit, "*", "#" or "+"):
    // what the keypad pane takes from the keyboard wherever its focus is.
    Q_INVOKABLE static bool isDialCharacter(const QString &text)
    {
        return text.size() == 1 && ((text.at(0).isDigit() && text.at(0).unicode() < 128) || text == u'*' || text == u'#'
                                    || text == u'+');
    }
    // Asks the number field to take the keyboard focus.
    Q_INVOKABLE void focusNumber() { Q_EMIT numberFocusWanted(); }

    // Where key tones, DTMF tones and calls go; the main screen plugs the
    // tone player, the call's DTMF and the outgoing calls in here.
    void setKeyTone(DigitAction playTone) { m_playTone = std::move(playTone); }
    void setDtmfSender(DigitAction sendDtmf) { m_sendDtmf = std::move(sendDtmf); }
    void setCallPlacer(CallPlacer placer) { m_placeCall = std::move(placer); }

    void release() { m_number.release(); }

Q_SIGNALS:
    // The name under the number may have changed (the number or the phone book did).
    void numberNoteChanged();
    // A number was put on the keypad from elsewhere: show the Keypad tab.
    void keypadWanted();
    // "Add to contacts" was pressed for this number.
    void addContactWanted(const QString &number);
    // The number field should take the keyboard focus (the wide layout's
    // "New call").
    void numberFocusWanted();

private:
    bool callInProgress() const { return m_callUp && m_callUp(); }

    NameLookup m_nameFor;
    BusyCheck m_callUp;
    TextField m_number;
    DigitAction m_playTone;
    DigitAction m_sendDtmf;
    CallPlacer m_placeCall;
};

} // namespace tellwick
