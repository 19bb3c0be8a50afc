#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace tellwick {

// What the line settings' edit dialogs share: whether the dialog is open,
// whether its write is in flight (its buttons are disabled meanwhile) and the
// last error, shown in place of its note. A write that succeeds closes the
// dialog; one that fails shows why and keeps it open. A reply that arrives
// after the dialog was closed is dropped.
class EditDialog : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the line settings")
    Q_PROPERTY(bool isOpen READ isOpen NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(QString error READ errorText NOTIFY changed)
public:
    using Write = std::function<QCoro::Task<std::optional<QString>>()>;

    using QObject::QObject;

    bool isOpen() const { return m_open; }
    bool saving() const { return m_saving; }
    const std::optional<QString> &error() const { return m_error; }
    QString errorText() const { return m_error.value_or(QString()); }

    // "Cancel", Escape or a press outside.
    Q_INVOKABLE void cancel() { close(); }
    // Closes the dialog and empties its fields: what it showed belongs to a
    // line that is no longer in use.
    virtual void reset() { close(); }

Q_SIGNALS:
    void changed();

protected:
    // Opens the dialog afresh: no error, nothing in flight.
    void openDialog();
    void close();
    // Sends one write unless one is in flight; completes once it is answered.
    QCoro::Task<> run(Write write);

private:
    bool m_open = false;
    bool m_saving = false;
    std::optional<QString> m_error;
    int m_opening = 0; // tells a reply to this opening from one to an earlier
};

} // namespace tellwick
