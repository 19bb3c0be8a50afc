#pragma once

#include "httpserver.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>

class QNetworkAccessManager;

namespace refservice {

using Json = nlohmann::ordered_json;

// The video rooms of the business's conversations, one room per
// conversation, named by its id, on a LiveKit-protocol room server.
//
// The room server is named by the seed's "video" member or the command line:
// "url" (what clients connect to), "http" (its HTTP base, where GET /_rooms
// lists the rooms; by default the url with ws/wss read as http/https),
// "api_key" and "api_secret" (the pair its tokens are signed with). Without a
// url and a secret no room server is known.
class VideoRooms
{
public:
    struct Server {
        QString url;
        QString http;
        QString apiKey;
        QString apiSecret;
    };

    VideoRooms(Server server, std::function<QDateTime()> now);
    ~VideoRooms();

    static Server serverFrom(const Json &video);
    bool available() const { return !m_server.url.isEmpty() && !m_server.apiSecret.isEmpty(); }

    // POST /line/video/token for `line` (its seed record), the room checked by
    // the caller: the server's url and a token for that room alone.
    HttpResponse token(const Json &line, const QString &room) const;
    // POST /line/video/rooms: the open rooms among `rooms` (conversations the
    // line is in), read from the room server as it is now.
    HttpResponse rooms(const QStringList &rooms);

    // An HS256 JSON Web Token with these claims, signed with `secret`.
    static QByteArray signedToken(const Json &claims, const QByteArray &secret);
    // A room name the service hands out tokens for.
    static bool goodRoomName(const QString &room);

private:
    Server m_server;
    std::function<QDateTime()> m_now;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

} // namespace refservice
