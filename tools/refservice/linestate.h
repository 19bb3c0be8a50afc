#pragma once

#include "chatservice.h"
#include "httpserver.h"
#include "videorooms.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>

namespace refservice {

using Json = nlohmann::ordered_json;

// The reference line service's state: one business with its lines, staff,
// agent messages, setup links and pairing codes, loaded from a seed and kept
// in memory. handle() answers one request the way the hosted service does.
class LineState
{
public:
    // Throws nothing: an unusable seed gives an error text instead.
    static std::optional<LineState> fromSeed(const Json &seed, QString *error);

    HttpResponse handle(const HttpRequest &request);

    // The clock, replaceable so that expiry can be seen without waiting.
    void setClock(std::function<QDateTime()> now) { m_now = std::move(now); }

private:
    struct Line {
        Json record; // username, password, name, extension, e164, ai_mode, ...
        QString username() const;
    };
    struct SetupLink {
        QString token;
        QString line;
        bool used = false;
        std::optional<QDateTime> expiresAt;
    };
    struct PairingCode {
        QString code;
        QString line;
        std::optional<QDateTime> expiresAt;
    };
    struct Scripted {
        QByteArray method;
        QString path;
        HttpResponse response;
        // Answers with what was received: {"content_type": ..., "body": ...}.
        bool echo = false;
        // Used this many more times, then forgotten; negative: for ever.
        int times = -1;
        // Waits this long before answering; with nothing else scripted the
        // request is then served as usual.
        int delayMs = 0;
        bool passThrough = false;
    };

    static Scripted scriptedFrom(const Json &reply);
    HttpResponse serve(const HttpRequest &request);
    HttpResponse control(const HttpRequest &request);
    ChatService &chat();
    VideoRooms &video();
    HttpResponse videoRequest(const QString &path, const Line &line, const Json &body);

    HttpResponse lineRequest(const HttpRequest &request, Line &line, const Json &body);
    HttpResponse setupLink(const HttpRequest &request);
    HttpResponse pair(const HttpRequest &request);
    Json setupReply(const HttpRequest &request, const Line &line) const;
    Line *findLine(const QString &username);
    Json transferReply() const;
    Json *findStaff(const QString &id);
    QString issueCode();

    Json m_business;
    // The seed's "record": every request is kept (without its password) and
    // listed at GET /_received, so that tests can read what was sent.
    bool m_record = false;
    Json m_received = Json::array();
    QList<Line> m_lines;
    QList<SetupLink> m_setupLinks;
    QList<PairingCode> m_pairingCodes;
    QList<Scripted> m_scripted;
    Json m_chatSeed = Json::object();
    std::shared_ptr<ChatService> m_chat; // made on first use, once the state is in place
    Json m_videoSeed = Json::object();
    std::shared_ptr<VideoRooms> m_video; // made on first use, as the chat
    Json m_sip;
    int m_pairFailureLimit = 5;
    qint64 m_pairWindowMs = 10 * 60 * 1000;
    QHash<QString, QList<QDateTime>> m_pairFailures; // by client address
    qint64 m_nextStaffId = 1;
    std::function<QDateTime()> m_now = [] { return QDateTime::currentDateTimeUtc(); };
};

} // namespace refservice
