/*
 * Keeps the open, saving and error state, and sends each write through run(), which takes its
 * answer only while the same opening is still showing.
 */
#include "settings/editdialog.h"

#include <QPointer>

namespace tellwick {

void EditDialog::openDialog()
{
    ++m_opening;
    m_open = true;
    m_saving = false;
    m_error.reset();
    Q_EMIT changed();
}

void EditDialog::close()
{
    if (!m_open)
        return;
    m_open = false;
    m_saving = false;
    Q_EMIT changed();
}

QCoro::Task<> EditDialog::run(Write write)
{
    if (!m_open || m_saving)
        co_return;
    const int opening = m_opening;
    m_saving = true;
    m_error.reset();
    Q_EMIT changed();

    QPointer<EditDialog> self(this);
    const std::optional<QString> message = co_await write();
    // A close and reopen while waiting raises m_opening, so that reply is dropped.
    if (!self || !m_open || opening != m_opening)
        co_return;
    if (!message) {
        close();
        co_return;
    }
    m_saving = false;
    m_error = *message;
    Q_EMIT changed();
}

} // namespace tellwick
