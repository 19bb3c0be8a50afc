#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace tellwick {

// The line's password in the operating system's protected credential storage
// (Secret Service on Linux, through QtKeychain, never its plaintext fallback),
// in one entry named "tellwick.softphone.account" (service and key alike).
//
// Every operation completes on the calling thread, from its event loop, once
// the keychain has answered. The password never appears in a log line or in
// an error text. Deleting the store while an operation is under way is safe:
// the operation still completes with the keychain's answer.
class CredentialStore : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *EntryName = "tellwick.softphone.account";

    struct ReadResult {
        bool ok = false;                 // false: the keychain failed (error says why)
        std::optional<QString> password; // nullopt: no entry (or a failure)
        QString error;
    };

    explicit CredentialStore(QObject *parent = nullptr);

    QCoro::Task<ReadResult> readPassword();
    // An empty password is written as empty. Returns false on failure.
    QCoro::Task<bool> writePassword(QString password);
    // A missing entry counts as removed.
    QCoro::Task<bool> removePassword();

    // The error text of the last failed operation; empty after a success.
    QString lastError() const { return m_lastError; }

private:
    QString m_lastError;
};

} // namespace tellwick
