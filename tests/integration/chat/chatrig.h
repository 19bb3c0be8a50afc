#pragma once

// Lines of one business chatting through a reference line service of the
// test's own over TLS on loopback: each line with its line API and its chat
// controller, and what its controller asked the service for.

#include "../service/refservicerig.h"

#include "chat/chatcontroller.h"
#include "chat/chatline.h"
#include "core/scheduler.h"
#include "service/lineapi.h"

#include <QtTest>

#include <memory>

namespace tellwick::testing {

// One line's chat. The controller's requests go through the line API
// unchanged; `asked` lists their operations in the order they were sent and
// `answered` in the order their results came back.
struct ChatLine {
    ChatLine(Scheduler &clock, const TestCa &ca, const QString &host, QString user, QString password)
        : user(std::move(user)), password(std::move(password))
    {
        api = std::make_unique<LineApi>(
            clock, host, [this] { return LineApi::SignIn{QString(), this->user, this->password}; },
            [](const QString &) {});
        api->http().setTlsConfiguration(ca.trustOnlyThis());
        api->http().setMaxReplyBytes(30 * 1024 * 1024);
        const ChatController::Request direct = chat::requestOver(*api);
        controller = std::make_unique<ChatController>(
            clock,
            [this, direct](QString op, json::Json extra, std::chrono::milliseconds timeout) -> QCoro::Task<LineResult> {
                asked << op;
                askedAtMs << QDateTime::currentMSecsSinceEpoch();
                sentBodies << extra;
                LineResult result = co_await direct(op, std::move(extra), timeout);
                answered << op;
                co_return result;
            },
            chat::uploadOver(*api));
        controller->setNewMessageCallback([this](const QString &title, const QString &text, const QString &id) {
            notices << QStringList{title, text, id};
        });
    }

    ChatController &chat() { return *controller; }
    qsizetype count(const QString &op) const { return asked.count(op); }

    template<typename T>
    T wait(QCoro::Task<T> task)
    {
        return QCoro::waitFor(std::move(task));
    }
    void wait(QCoro::Task<> task) { QCoro::waitFor(std::move(task)); }

    QString user;
    QString password;
    std::unique_ptr<LineApi> api;
    std::unique_ptr<ChatController> controller;
    QStringList asked;
    QList<qint64> askedAtMs; // wall time of each request, for the benchmark
    QStringList answered;
    QList<json::Json> sentBodies;
    QList<QStringList> notices;
};

// The standard business (lines 1001 "Reception", 1002 "Surgery", 1003 "Back
// office"; account ids 1, 2 and 3) with a service of its own.
struct ChatRig {
    explicit ChatRig(const TestCa &ca, SeedJson seed = RefService::standardSeed()) : ca(ca), service(ca, seed)
    {
        if (!service.start())
            qFatal("the reference line service did not start");
    }

    ChatLine &line(const QString &user, Scheduler *on = nullptr)
    {
        const QString password = user == u"1001"   ? QStringLiteral("rig-1001-Pw")
                                 : user == u"1002" ? QStringLiteral("rig-1002-Pw")
                                                   : QStringLiteral("rig-1003-Pw");
        lines.push_back(std::make_unique<ChatLine>(on ? *on : clock, ca, service.host(), user, password));
        return *lines.back();
    }

    // Adds a scripted reply (see tools/refservice/README.md) or changes the
    // chat's hold and upload times while the service runs.
    void script(const SeedJson &reply) { post(QStringLiteral("/_script"), reply); }
    void control(const SeedJson &settings) { post(QStringLiteral("/_control"), settings); }

    void post(const QString &path, const SeedJson &body)
    {
        ServiceHttp http(clock);
        http.setTlsConfiguration(ca.trustOnlyThis());
        const HttpReply reply = QCoro::waitFor(http.postJson(QUrl(QStringLiteral("https://") + service.host() + path),
                                                             QByteArray::fromStdString(body.dump()),
                                                             std::chrono::seconds(5)));
        if (!reply.isSuccess())
            qFatal("the service refused a test control");
    }

    const TestCa &ca;
    RefService service;
    Scheduler clock;
    std::vector<std::unique_ptr<ChatLine>> lines;
};

} // namespace tellwick::testing
