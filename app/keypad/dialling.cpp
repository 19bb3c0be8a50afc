/*
 * Holds the keypad number and routes key presses. A digit goes to the number field, or to the DTMF
 * sender while the busy check reports a call. Calls go to the plugged-in placer. The name lookup
 * turns the trimmed number into the note under it, and each text change in the field emits
 * numberNoteChanged, so contactName and offersAddContact are read again.
 */
#include "keypad/dialling.h"

namespace tellwick {

Dialling::Dialling(NameLookup nameFor, BusyCheck callUp, QObject *parent)
    : QObject(parent), m_nameFor(std::move(nameFor)), m_callUp(std::move(callUp))
{
    connect(&m_number, &TextField::textChanged, this, &Dialling::numberNoteChanged);
}

QString Dialling::contactName() const
{
    const QString number = m_number.text().trimmed();
    if (number.isEmpty() || !m_nameFor)
        return {};
    return m_nameFor(number).value_or(QString());
}

bool Dialling::offersAddContact() const
{
    // A saved contact without a name still has this number: nothing to add.
    const QString number = m_number.text().trimmed();
    // A match whose name is empty still counts as saved: contactName is then empty, but no add is
    // offered either.
    return !number.isEmpty() && !(m_nameFor && m_nameFor(number));
}

void Dialling::addContactForNumber()
{
    const QString number = m_number.text().trimmed();
    if (!number.isEmpty())
        Q_EMIT addContactWanted(number);
}

void Dialling::press(const QString &digit)
{
    // The key tone plays first, even during a call.
    if (m_playTone)
        m_playTone(digit);
    if (callInProgress()) {
        if (m_sendDtmf)
            m_sendDtmf(digit);
        return;
    }
    m_number.setText(m_number.text() + digit);
}

void Dialling::backspace()
{
    const QString &text = m_number.text();
    // Removes one UTF-16 code unit.
    if (!text.isEmpty())
        m_number.setText(text.left(text.size() - 1));
}

void Dialling::loadToKeypad(const QString &number)
{
    if (number.isEmpty())
        return;
    m_number.setText(number);
    Q_EMIT keypadWanted();
}

void Dialling::callContact(const Contact &contact)
{
    m_number.setText(contact.number);
    Q_EMIT keypadWanted();
    // The placer receives only the video flag, so the number has to be on the keypad before the
    // call is placed.
    placeCall(false);
}

void Dialling::placeCall(bool video)
{
    // With no placer set, the press does nothing.
    if (m_placeCall)
        m_placeCall(video);
}

} // namespace tellwick
