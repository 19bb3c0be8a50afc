#pragma once

#include "shell/textfield.h"

#include <QDateTime>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <optional>

namespace tellwick {

// Setting this device up from a setup link or pairing code, and issuing codes
// for another device.
class DeviceSetup : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the main screen state")
    Q_PROPERTY(tellwick::TextField *setupField READ setupField CONSTANT)
    Q_PROPERTY(bool settingUp READ settingUp NOTIFY changed)
public:
    explicit DeviceSetup(QObject *parent = nullptr) : QObject(parent) {}

    TextField *setupField() { return &m_setupField; }
    bool settingUp() const { return m_settingUp; }

    // The setup token of the link the program was opened with, if any.
    std::optional<QString> initialSetupToken() const { return std::nullopt; }
    // Redeems a setup token; arrives with the line service.
    QCoro::Task<bool> provision(QString) { co_return false; }
    // Subscribes to setup links that arrive while the program runs.
    void subscribeToLinks() {}
    void release() { m_setupField.release(); }

Q_SIGNALS:
    void changed();

private:
    TextField m_setupField;
    bool m_settingUp = false;
    std::optional<QString> m_deviceCode;
    bool m_gettingCode = false;
    std::optional<QDateTime> m_codeIssuedAt;
    std::optional<QString> m_codeError;
};

} // namespace tellwick
