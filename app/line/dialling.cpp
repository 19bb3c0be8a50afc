/*
 * Holds the number on the keypad and routes each keypad action: a digit is appended or, during a
 * call, sent as DTMF, and numbers from other screens are loaded and optionally dialled. Tones,
 * DTMF and calls go through the plugged-in callbacks when set, else through the root's call
 * session and placeOutgoingCall. The contact note under the number is refreshed on each text
 * change and, once followPhoneBook has run, on each phone-book change.
 */
#include "line/dialling.h"

#include "chat/chatstate.h"
#include "line/callsession.h"
#include "line/outgoingcall.h"
#include "media/mediaengine.h"
#include "shell/dialerpagestate.h"
#include "shell/phonebook.h"
#include "ui/navigation.h"

namespace tellwick {

Dialling::Dialling(DialerPageState *root, QObject *parent) : QObject(parent), m_root(root)
{
    connect(&m_number, &TextField::textChanged, this, &Dialling::numberNoteChanged);
}

void Dialling::followPhoneBook()
{
    if (m_root)
        connect(m_root->phoneBook(), &PhoneBook::changed, this, &Dialling::numberNoteChanged);
}

QString Dialling::contactName() const
{
    const QString number = m_number.text().trimmed();
    if (number.isEmpty() || !m_root)
        return {};
    for (const Contact &c : m_root->phoneBook()->contacts()) {
        // Matches only the exact trimmed text and skips nameless contacts, so "0123 456" does not
        // match a contact saved as "0123456".
        if (!c.name.isEmpty() && c.number.trimmed() == number)
            return c.name;
    }
    return {};
}

bool Dialling::offersAddContact() const
{
    return !m_number.text().trimmed().isEmpty() && contactName().isEmpty();
}

void Dialling::addContactForNumber()
{
    const QString number = m_number.text().trimmed();
    if (number.isEmpty() || !m_root)
        return;
    m_root->navigation()->selectTab(Navigation::Contacts);
    PhoneBook *book = m_root->phoneBook();
    book->openNewContact();
    book->contactName()->clear();
    book->contactNumber()->setText(number);
}

bool Dialling::callInProgress() const
{
    return m_root && m_root->call()->callUp();
}

void Dialling::showKeypadTab()
{
    if (!m_root)
        return;
    m_root->chat()->chat().setChatVisible(false);
    m_root->navigation()->setTab(Navigation::Keypad);
}

void Dialling::press(const QString &digit)
{
    // The key tone plays whether the digit ends up sent or appended.
    if (m_playTone)
        m_playTone(digit);
    // During a call the digit is sent and never added to the number.
    if (callInProgress()) {
        if (m_sendDtmf)
            m_sendDtmf(digit);
        else
            m_root->call()->sendDtmf(digit);
        return;
    }
    m_number.setText(m_number.text() + digit);
}

void Dialling::backspace()
{
    const QString &text = m_number.text();
    if (!text.isEmpty())
        m_number.setText(text.left(text.size() - 1));
}

void Dialling::loadToKeypad(const QString &number)
{
    if (number.isEmpty())
        return;
    m_number.setText(number);
    showKeypadTab();
}

void Dialling::callContact(const Contact &contact)
{
    m_number.setText(contact.number);
    showKeypadTab();
    placeCall(false);
}

void Dialling::placeCall(bool video)
{
    // A plugged-in placer takes over completely; the root's outgoing call path is used only when
    // none is set.
    if (m_placeCall)
        m_placeCall(video);
    else if (m_root)
        placeOutgoingCall(*m_root, video);
}

QCoro::Task<> Dialling::primeMicrophone()
{
    if (m_root)
        co_await tellwick::primeMicrophone(m_root->media().backend());
}

} // namespace tellwick
