/*
 * Lets the forward number be saved or removed, asking first when a set number would be removed:
 * submit() parks the number in m_pending, and answerClear() sends it or drops it. Writes go
 * through EditDialog::run, so only one is in flight at a time.
 */
#include "settings/forwardeditor.h"

#include "settings/transfersettings.h"

namespace tellwick {

ForwardEditor::ForwardEditor(TransferSettings &transfer, QObject *parent) : EditDialog(parent), m_transfer(transfer)
{
    // canClear and confirmText read the transfer settings, so their changes are passed on as the
    // dialog's own.
    connect(&transfer, &TransferSettings::changed, this, &EditDialog::changed);
}

bool ForwardEditor::canClear() const
{
    return !m_transfer.forwardPhoneText().isEmpty();
}

QString ForwardEditor::confirmText() const
{
    return m_transfer.clearForwardText();
}

void ForwardEditor::open()
{
    m_number.setText(m_transfer.forwardPhoneText());
    m_confirming = false;
    openDialog();
}

void ForwardEditor::submit(const std::optional<QString> &number)
{
    // While the question is up, another save or clear is ignored until it is answered.
    if (!isOpen() || saving() || m_confirming)
        return;
    if (m_transfer.clearNeedsConfirmation(number)) {
        m_pending = number;
        m_confirming = true;
        Q_EMIT changed();
        return;
    }
    write(number);
}

void ForwardEditor::answerClear(bool remove)
{
    if (!m_confirming)
        return;
    m_confirming = false;
    Q_EMIT changed();
    // A dialog closed meanwhile sends nothing (write() checks).
    if (remove)
        write(m_pending);
}

void ForwardEditor::reset()
{
    m_confirming = false;
    m_pending.reset();
    m_number.clear();
    EditDialog::reset();
}

QCoro::Task<> ForwardEditor::write(const std::optional<QString> &number)
{
    // Not a coroutine itself: g++ 12 destroys a lambda made inside a
    // co_await's operand twice.
    TransferSettings *transfer = &m_transfer;
    return run([transfer, number] { return transfer->saveForward(number); });
}

} // namespace tellwick
