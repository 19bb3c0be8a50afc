#pragma once

// One signed-in line against a reference line service of the test's own: a
// line API over TLS, a store in a throwaway folder and an activity log, with
// what the service received at hand.

#include "refservicerig.h"

#include "core/scheduler.h"
#include "records/activitylog.h"
#include "records/hooks.h"
#include "service/lineapi.h"
#include "store/keyvaluestore.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace tellwick::testing {

// A line of the seed with a password of its own: "pw-" + its name.
inline SeedJson seedLine(const std::string &username, SeedJson members = SeedJson::object())
{
    SeedJson line{{"username", username}, {"password", "pw-" + username}, {"e164", "+35315559" + username}};
    for (auto it = members.begin(); it != members.end(); ++it)
        line[it.key()] = it.value();
    return line;
}

// The standard seed, recording what it receives, with `lines` added.
inline SeedJson recordingSeed(const SeedJson &lines = SeedJson::array())
{
    SeedJson seed = RefService::standardSeed();
    seed["record"] = true;
    for (const SeedJson &line : lines)
        seed["lines"].push_back(line);
    return seed;
}

// What a recording reference service at `host` received at `path` (the
// bodies without the password), oldest first, read over `http`.
inline QList<SeedJson> receivedAt(ServiceHttp &http, const QString &host, const QString &path)
{
    const HttpReply reply = QCoro::waitFor(
        http.get(QUrl(QStringLiteral("https://") + host + QStringLiteral("/_received")), {}, std::chrono::seconds(5)));
    QList<SeedJson> out;
    const SeedJson all = SeedJson::parse(reply.body.toStdString(), nullptr, false);
    if (!all.is_array())
        qFatal("no request list from the service");
    for (const SeedJson &request : all) {
        if (request["path"] == path.toStdString())
            out << request["body"];
    }
    return out;
}

struct LineRig {
    LineRig(const TestCa &ca, const SeedJson &seed,
            const QString &user = QStringLiteral("1001"))
        : service(ca, seed),
            user(user), password(user == u"1001" ? QStringLiteral("rig-1001-Pw") : QStringLiteral("pw-") + user)
    {
        if (!service.start())
            qFatal("the reference line service did not start");
        store = std::make_unique<KeyValueStore>(dir.filePath(QStringLiteral("store.json")));
        log = std::make_unique<ActivityLog>(clock, *store);
        log->setEchoEnabled(false);
        api = std::make_unique<LineApi>(
            clock, service.host(),
            [this] {
                return LineApi::SignIn{QString(), this->user, password};
            },
            [this](const QString &line) { log->write(line); });
        api->http().setTlsConfiguration(ca.trustOnlyThis());
    }

    LogWriter logWriter()
    {
        return [this](const QString &line) { log->write(line); };
    }
    MountedCheck mountedCheck()
    {
        return [this] { return mounted; };
    }

    template<typename T>
    T wait(QCoro::Task<T> task)
    {
        return QCoro::waitFor(std::move(task));
    }
    void wait(QCoro::Task<> task) { QCoro::waitFor(std::move(task)); }

    // What the service received at `path` (the body without the password),
    // oldest first.
    QList<SeedJson> received(const QString &path) { return receivedAt(api->http(), service.host(), path); }

    // The log's lines without their time stamps.
    QStringList logged() const
    {
        QStringList out;
        for (const QString &line : log->lines())
            out << line.mid(line.indexOf(QLatin1String("  ")) + 2);
        return out;
    }

    std::optional<QString> stored(const char *key) { return wait(store->getString(QString::fromLatin1(key))); }

    RefService service;
    QString user;
    QString password;
    bool mounted = true;
    Scheduler clock;
    QTemporaryDir dir;
    std::unique_ptr<KeyValueStore> store;
    std::unique_ptr<ActivityLog> log;
    std::unique_ptr<LineApi> api;
};

} // namespace tellwick::testing
