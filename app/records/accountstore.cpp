#include "records/accountstore.h"

#include <QPointer>

#include "core/jsonutil.h"
#include "records/serverurl.h"
#include "store/credentialstore.h"
#include "store/keyvaluestore.h"

#include <QLoggingCategory>
#include <QStringList>
#include <QTimer>

#include <coroutine>
#include <deque>

Q_LOGGING_CATEGORY(lcAccount, "tellwick.shell.account")

namespace tellwick {

using json::Json;

namespace {

QString accountKey()
{
    return QString::fromLatin1(store_keys::Account);
}

} // namespace

// Lets one operation run at a time. Shared with the running tasks, so that
// it outlives the AccountStore when they do.
class AccountStore::Queue
{
public:
    // Held by the running operation; letting go of it starts the next one.
    class Turn
    {
    public:
        explicit Turn(std::shared_ptr<Queue> queue) : m_queue(std::move(queue)) {}
        Turn(Turn &&other) noexcept = default;
        Turn(const Turn &) = delete;
        Turn &operator=(const Turn &) = delete;
        Turn &operator=(Turn &&) = delete;
        ~Turn()
        {
            if (m_queue)
                m_queue->next();
        }

    private:
        std::shared_ptr<Queue> m_queue;
    };

    // co_await queue->turn(queue): resumes once the operations started
    // earlier have finished.
    static auto turn(std::shared_ptr<Queue> queue)
    {
        struct Awaiter {
            std::shared_ptr<Queue> queue;
            bool await_ready()
            {
                if (queue->m_busy)
                    return false;
                queue->m_busy = true;
                return true;
            }
            void await_suspend(std::coroutine_handle<> waiting) { queue->m_waiting.push_back(waiting); }
            Turn await_resume() { return Turn(std::move(queue)); }
        };
        return Awaiter{std::move(queue)};
    }

private:
    void next()
    {
        if (m_waiting.empty()) {
            m_busy = false;
            return;
        }
        // The turn passes on directly; the next operation starts from the
        // event loop, not inside the one that is ending.
        const std::coroutine_handle<> waiting = m_waiting.front();
        m_waiting.pop_front();
        QTimer::singleShot(0, [waiting] { waiting.resume(); });
    }

    bool m_busy = false;
    std::deque<std::coroutine_handle<>> m_waiting;
};

AccountStore::AccountStore(KeyValueStore &store, CredentialStore &credentials)
    : m_store(store),
      m_credentials(credentials),
      m_queue(std::make_shared<Queue>())
{}

QString AccountStore::recordText(const AccountFields &fields)
{
    Json record = Json::object();
    record["server"] = json::utf8(fields.server);
    record["uri"] = json::utf8(fields.uri);
    record["user"] = json::utf8(fields.user);
    return json::dump(record);
}

// The tasks below copy what they need from `this` first and never touch it
// after a wait; they check that the stores are still there.

QCoro::Task<bool> AccountStore::save(AccountFields fields)
{
    // The stores may go before a keychain answer arrives (a test's fixture,
    // say): then nothing more is written.
    QPointer<KeyValueStore> store(&m_store);
    QPointer<CredentialStore> credentials(&m_credentials);
    const Queue::Turn turn = co_await Queue::turn(m_queue);
    if (!store || !credentials)
        co_return false;

    const bool passwordSaved = co_await credentials->writePassword(fields.password);
    if (!store)
        co_return false;
    const bool recordSaved = co_await store->setString(accountKey(), recordText(fields));
    const bool saved = passwordSaved && recordSaved;
    co_return saved;
}

QCoro::Task<std::optional<AccountFields>> AccountStore::restore()
{
    QPointer<KeyValueStore> store(&m_store);
    QPointer<CredentialStore> credentials(&m_credentials);
    const Queue::Turn turn = co_await Queue::turn(m_queue);
    if (!store || !credentials)
        co_return std::nullopt;

    const std::optional<QString> text = co_await store->getString(accountKey());
    if (!text || !store || !credentials)
        co_return std::nullopt;

    AccountFields fields;
    std::optional<QString> heldPassword; // a password kept in the record itself (older forms)
    if (text->startsWith(QLatin1Char('{'))) {
        const std::optional<Json> record = json::parse(*text);
        if (!record || !record->is_object())
            co_return std::nullopt;
        fields.server = forceDirect(json::text(*record, "server"));
        fields.uri = json::text(*record, "uri");
        fields.user = json::text(*record, "user");
        const auto password = record->find("password");
        if (password != record->end() && !password->is_null())
            heldPassword = json::text(*record, "password");
    } else {
        const QStringList parts = text->split(QChar(u'\0'));
        if (parts.size() != 4)
            co_return std::nullopt;
        fields.server = parts[0];
        fields.uri = parts[1];
        fields.user = parts[2];
        heldPassword = parts[3];
    }

    if (heldPassword) {
        // The record's password is what the user typed last: it replaces the
        // credential entry. The record loses it only once it is safe there.
        fields.password = *heldPassword;
        if (co_await credentials->writePassword(fields.password)) {
            if (store && !co_await store->setString(accountKey(), recordText(fields)))
                qCWarning(lcAccount) << "Could not rewrite the stored account without its password";
        } else {
            qCWarning(lcAccount)
                << "The stored password could not be moved to the keychain; the record is kept as it is";
        }
        co_return fields;
    }

    const CredentialStore::ReadResult stored = co_await credentials->readPassword();
    if (!stored.ok)
        co_return std::nullopt;
    fields.password = stored.password.value_or(QString());
    co_return fields;
}

QCoro::Task<std::optional<QString>> AccountStore::storedUser()
{
    QPointer<KeyValueStore> store(&m_store);
    const std::optional<QString> text = co_await m_store.getString(accountKey());
    if (!text || !store)
        co_return std::nullopt;
    if (text->startsWith(QLatin1Char('{'))) {
        const std::optional<Json> record = json::parse(*text);
        co_return record && record->is_object() ? json::text(*record, "user") : QString();
    }
    co_return text->section(QChar(u'\0'), 2, 2);
}

QCoro::Task<bool> AccountStore::forget()
{
    QPointer<KeyValueStore> store(&m_store);
    QPointer<CredentialStore> credentials(&m_credentials);
    const Queue::Turn turn = co_await Queue::turn(m_queue);
    if (!store || !credentials)
        co_return false;

    const bool recordRemoved = co_await store->remove(accountKey());
    if (!credentials)
        co_return false;
    const bool passwordRemoved = co_await credentials->removePassword();
    const bool removed = recordRemoved && passwordRemoved;
    co_return removed;
}

} // namespace tellwick
