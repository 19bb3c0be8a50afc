#pragma once

#include "core/jsonutil.h"
#include "records/hooks.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

namespace tellwick {

class LineApi;

// What the agent does with callers who ask for a person: the forward number
// and the staff list, with the agent's name. Read from the service when the
// line has a public number, and again after every write that it accepted.
class TransferSettings : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the main screen state")
    Q_PROPERTY(bool transferLoaded READ transferLoaded NOTIFY changed)
    Q_PROPERTY(QString transferError READ transferErrorText NOTIFY changed)
    Q_PROPERTY(bool noAgent READ noAgent NOTIFY changed)
    Q_PROPERTY(QString forwardPhone READ forwardPhoneText NOTIFY changed)
    Q_PROPERTY(QString staffNote READ staffNote NOTIFY changed)
    Q_PROPERTY(QString forwardRowText READ forwardRowText NOTIFY changed)
    Q_PROPERTY(bool forwardRowRed READ forwardRowRed NOTIFY changed)
    Q_PROPERTY(QVariantList staffRows READ staffRows NOTIFY changed)
public:
    // A person's fields as typed into the staff dialog.
    struct StaffFields {
        QString name;
        QString title;
        QString transferPhone;
        QString transferExtension;
    };

    TransferSettings(LineApi &api, MountedCheck mounted, QObject *parent = nullptr);

    bool transferLoaded() const { return m_transferLoaded; }
    const std::optional<QString> &transferError() const { return m_transferError; }
    QString transferErrorText() const { return m_transferError.value_or(QString()); }
    bool noAgent() const { return m_noAgent; }
    const std::optional<QString> &forwardPhone() const { return m_forwardPhone; }
    QString forwardPhoneText() const { return m_forwardPhone.value_or(QString()); }
    const std::optional<QString> &agentName() const { return m_agentName; }
    // The staff entries as the service sent them, in its order.
    const std::vector<json::Json> &staff() const { return m_staff; }

    // An entry's identity as it goes into request paths.
    static QString staffId(const json::Json &entry);
    // An entry is active unless its "is_active" is false.
    static bool isActive(const json::Json &entry);
    int activeStaffCount() const;
    // The forward number row's value: the number or "Not set" once loaded,
    // else why it could not be read (in red) or "Loading...".
    QString forwardRowText() const;
    bool forwardRowRed() const { return !m_transferLoaded && m_transferError; }
    // What each staff list row shows (staffrows.h).
    QVariantList staffRows() const;
    // The line under the staff list.
    QString staffNote() const;

    // Reads "/line/transfer". A 404 means the line has no agent.
    QCoro::Task<> loadTransfer();
    // Forgets the line's settings (another line is in use); replies to
    // requests made for the old line are dropped.
    void reset();
    // A tap on a row that is still loading or failed reads them again.
    Q_INVOKABLE void retry() { loadTransfer(); }
    // Sends one write; none once the service took it and the settings were
    // read again, else the message to show.
    QCoro::Task<std::optional<QString>> transferWrite(QString path, json::Json body);

    // Saving the forward number: none (or empty text, sent as it is) removes
    // it. The service checks the number.
    QCoro::Task<std::optional<QString>> saveForward(std::optional<QString> number);
    // Saving `number` removes a forward number that is set: the user confirms
    // first, with clearForwardText().
    bool clearNeedsConfirmation(const std::optional<QString> &number) const;
    static QString clearForwardTitle() { return QStringLiteral("Remove the forward number?"); }
    // What removing the forward number means for callers, by the active staff.
    QString clearForwardText() const;

    // Adds a person (no id) or edits one. A blank name sends nothing.
    QCoro::Task<std::optional<QString>> saveStaff(std::optional<QString> id, StaffFields fields);
    QCoro::Task<std::optional<QString>> removeStaff(QString id);
    QCoro::Task<std::optional<QString>> putBackStaff(QString id);

Q_SIGNALS:
    void changed();

private:
    LineApi &m_api;
    MountedCheck m_mounted;
    bool m_transferLoaded = false;
    std::optional<QString> m_transferError;
    bool m_noAgent = false;
    std::optional<QString> m_forwardPhone;
    std::optional<QString> m_agentName;
    std::vector<json::Json> m_staff;
    quint64 m_generation = 0; // raised by reset()
};

} // namespace tellwick
