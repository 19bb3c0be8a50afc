#include "store/credentialstore.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <coroutine>
#include <memory>

Q_LOGGING_CATEGORY(lcCredentials, "tellwick.store.credentials")

namespace tellwick {

namespace {

struct JobOutcome {
    QKeychain::Error error = QKeychain::OtherError;
    QString errorString;
    QString text; // read jobs only
};

// Starts a keychain job and suspends until it has finished. The job deletes
// itself afterwards (autoDelete). The coroutine is resumed from the event
// loop, never from inside the job's signal and never from inside start(), so
// it cannot run while the job is still on the stack.
class JobAwaiter
{
public:
    explicit JobAwaiter(QKeychain::Job *job) : m_job(job) {}

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle)
    {
        JobOutcome *out = &m_outcome;
        auto answered = std::make_shared<bool>(false);
        QObject::connect(
            m_job, &QKeychain::Job::finished, m_job,
            [out, handle, answered](QKeychain::Job *job) {
                if (*answered)
                    return;
                *answered = true;
                out->error = job->error();
                out->errorString = job->errorString();
                if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(job);
                    read && out->error == QKeychain::NoError)
                    out->text = read->textData();
                QTimer::singleShot(0, [handle] { handle.resume(); });
            },
            Qt::DirectConnection);
        // A job that goes away without an answer must not leave the task hanging.
        QObject::connect(m_job, &QObject::destroyed, [out, handle, answered] {
            if (*answered)
                return;
            *answered = true;
            out->error = QKeychain::OtherError;
            out->errorString = QStringLiteral("the keychain request ended without an answer");
            QTimer::singleShot(0, [handle] { handle.resume(); });
        });
        m_job->start();
    }

    JobOutcome await_resume() { return std::move(m_outcome); }

private:
    QKeychain::Job *m_job;
    JobOutcome m_outcome;
};

template<typename JobType>
JobType *makeJob()
{
    auto *job = new JobType(QString::fromLatin1(CredentialStore::EntryName));
    job->setKey(QString::fromLatin1(CredentialStore::EntryName));
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    return job;
}

} // namespace

CredentialStore::CredentialStore(QObject *parent) : QObject(parent) {}

QCoro::Task<CredentialStore::ReadResult> CredentialStore::readPassword()
{
    QPointer<CredentialStore> self(this);
    JobOutcome outcome = co_await JobAwaiter(makeJob<QKeychain::ReadPasswordJob>());

    ReadResult result;
    switch (outcome.error) {
    case QKeychain::NoError:
        result.ok = true;
        result.password = std::move(outcome.text);
        break;
    case QKeychain::EntryNotFound:
        result.ok = true;
        break;
    default:
        result.error = QStringLiteral("Could not read the saved password: %1").arg(outcome.errorString);
        qCWarning(lcCredentials).noquote() << result.error;
        break;
    }
    if (self)
        self->m_lastError = result.error;
    co_return result;
}

QCoro::Task<bool> CredentialStore::writePassword(QString password)
{
    QPointer<CredentialStore> self(this);
    auto *job = makeJob<QKeychain::WritePasswordJob>();
    job->setTextData(password);
    const JobOutcome outcome = co_await JobAwaiter(job);

    QString error;
    if (outcome.error != QKeychain::NoError) {
        error = QStringLiteral("Could not save the password: %1").arg(outcome.errorString);
        qCWarning(lcCredentials).noquote() << error;
    }
    if (self)
        self->m_lastError = error;
    co_return error.isEmpty();
}

QCoro::Task<bool> CredentialStore::removePassword()
{
    QPointer<CredentialStore> self(this);
    const JobOutcome outcome = co_await JobAwaiter(makeJob<QKeychain::DeletePasswordJob>());

    QString error;
    if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound) {
        error = QStringLiteral("Could not remove the saved password: %1").arg(outcome.errorString);
        qCWarning(lcCredentials).noquote() << error;
    }
    if (self)
        self->m_lastError = error;
    co_return error.isEmpty();
}

} // namespace tellwick
