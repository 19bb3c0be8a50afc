#pragma once

#include "records/accountstore.h"
#include "store/credentialstore.h"
#include "store/keyvaluestore.h"

#include <QCoro/QCoroTask>

#include <QFile>
#include <QMutex>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>
#include <utility>

namespace tellwick::testing {

template<typename T>
T await(QCoro::Task<T> task)
{
    return QCoro::waitFor(std::move(task));
}

// Every message the program logs while a test runs, to prove that no
// password ever reaches one.
class LogCapture
{
public:
    static void install() { s_previous = qInstallMessageHandler(&LogCapture::handle); }
    static QStringList take()
    {
        QMutexLocker lock(&s_mutex);
        return std::exchange(s_lines, {});
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        {
            QMutexLocker lock(&s_mutex);
            s_lines << message;
        }
        if (s_previous)
            s_previous(type, context, message);
    }
    static inline QtMessageHandler s_previous = nullptr;
    static inline QMutex s_mutex;
    static inline QStringList s_lines;
};

// A fresh store file per test with the account's stores over it.
struct AccountRig {
    QTemporaryDir dir;
    std::unique_ptr<KeyValueStore> store = std::make_unique<KeyValueStore>(dir.path() + QStringLiteral("/store.json"));
    CredentialStore credentials;
    AccountStore accounts{*store, credentials};

    static QString key() { return QString::fromLatin1(store_keys::Account); }

    void putRecord(const QString &text) { QVERIFY(await(store->setString(key(), text))); }
    std::optional<QString> record() { return await(store->getString(key())); }
    QByteArray fileBytes()
    {
        store->flush();
        QFile f(store->filePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// Four parts joined by U+0000, the oldest stored form of the account.
inline QString nulJoined(const QStringList &parts)
{
    return parts.join(QChar(u'\0'));
}

} // namespace tellwick::testing
