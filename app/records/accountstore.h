#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace tellwick {

class CredentialStore;
class KeyValueStore;

namespace store_keys {
inline constexpr const char *Account = "tellwick.softphone.account";
} // namespace store_keys

// The four sign-in fields, each exactly as typed (not trimmed).
struct AccountFields {
    QString server;
    QString uri;
    QString user;
    QString password;

    bool operator==(const AccountFields &other) const = default;
};

// The stored account. The record under "tellwick.softphone.account" is the
// JSON object {"server", "uri", "user"}; the password lives only in the
// protected credential entry. Two older forms are still read and moved to
// the current one: a JSON object with a "password" member, and the four
// fields joined by U+0000.
//
// The operations run one at a time, in the order they were started: each
// one's keychain and record writes belong together, and a restore that waits
// for the keychain must not interleave with a save (or a save with a forget).
//
// Both stores must outlive every task started here; the AccountStore itself
// may go away while a task is under way.
class AccountStore
{
public:
    AccountStore(KeyValueStore &store, CredentialStore &credentials);

    // Writes the password to the credential entry, then the record. Both are
    // attempted; false when either failed (the caller logs "Could not save
    // credentials on this device.").
    QCoro::Task<bool> save(AccountFields fields);

    // The stored account, or nullopt when there is none or it cannot be read
    // (the caller then leaves the sign-in fields as they are):
    // - a JSON object: "server", "uri", "user" converted to text (missing or
    //   null: empty), the server passed through forceDirect(); the password
    //   is its "password" member when present and not null, otherwise the
    //   credential entry's (empty when there is none; nullopt when the
    //   keychain fails);
    // - otherwise the text split at U+0000 into exactly four parts, taken as
    //   they are (the server is not passed through forceDirect()).
    // A password found in the record is written to the credential entry, and
    // only once that succeeded is the record rewritten in the current form,
    // without it; when the keychain write fails the old record is kept so the
    // password is not lost, and the fields are still returned.
    QCoro::Task<std::optional<AccountFields>> restore();

    // The user name of the stored record, read without the keychain: what
    // is stored even while its password cannot be read. None without a
    // record.
    QCoro::Task<std::optional<QString>> storedUser();

    // Removes the record and the credential entry; true when both are gone
    // (removing what is not there succeeds). The caller logs "Could not clear
    // the saved account on this device." on false.
    QCoro::Task<bool> forget();

    // The record text of the current form for `fields` (without the password).
    static QString recordText(const AccountFields &fields);

private:
    class Queue;

    KeyValueStore &m_store;
    CredentialStore &m_credentials;
    std::shared_ptr<Queue> m_queue;
};

} // namespace tellwick
