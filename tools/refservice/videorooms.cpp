#include "videorooms.h"

#include "replies.h"

#include <QMessageAuthenticationCode>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrl>

namespace refservice {

namespace {

QString text(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? qstr(it->get<std::string>()) : QString();
}

QByteArray base64url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// How long a token lets its holder in, as LiveKit's own default.
constexpr qint64 TokenSeconds = 6 * 60 * 60;

} // namespace

VideoRooms::VideoRooms(Server server, std::function<QDateTime()> now)
    : m_server(std::move(server)),
      m_now(std::move(now)),
      m_network(std::make_unique<QNetworkAccessManager>())
{
    if (m_server.http.isEmpty() && !m_server.url.isEmpty()) {
        QUrl http(m_server.url);
        http.setScheme(http.scheme() == u"wss" ? QStringLiteral("https") : QStringLiteral("http"));
        m_server.http = http.toString(QUrl::StripTrailingSlash);
    }
}

VideoRooms::~VideoRooms() = default;

VideoRooms::Server VideoRooms::serverFrom(const Json &video)
{
    if (!video.is_object())
        return {};
    return {text(video, "url"), text(video, "http"), text(video, "api_key"), text(video, "api_secret")};
}

bool VideoRooms::goodRoomName(const QString &room)
{
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return name.match(room).hasMatch();
}

QByteArray VideoRooms::signedToken(const Json &claims, const QByteArray &secret)
{
    const Json header{{"alg", "HS256"}, {"typ", "JWT"}};
    const QByteArray signingInput =
        base64url(QByteArray::fromStdString(header.dump())) + '.' + base64url(QByteArray::fromStdString(claims.dump()));
    const QByteArray signature = QMessageAuthenticationCode::hash(signingInput, secret, QCryptographicHash::Sha256);
    return signingInput + '.' + base64url(signature);
}

HttpResponse VideoRooms::token(const Json &line, const QString &room) const
{
    const qint64 now = m_now().toSecsSinceEpoch();
    const QString name = text(line, "name");
    const Json claims{
        {"iss", utf8(m_server.apiKey)},
        {"sub", utf8(text(line, "username"))},
        {"name", utf8(name.isEmpty() ? text(line, "username") : name)},
        {"nbf", now},
        {"exp", now + TokenSeconds},
        {"video", Json{{"roomJoin", true}, {"room", utf8(room)}}},
    };
    const QByteArray token = signedToken(claims, m_server.apiSecret.toUtf8());
    return json(200, Json{{"url", utf8(m_server.url)}, {"token", token.toStdString()}});
}

HttpResponse VideoRooms::rooms(const QStringList &rooms)
{
    if (!available() || rooms.isEmpty())
        return json(200, Json{{"rooms", Json::object()}});
    HttpResponse later;
    later.later = [this, rooms](HttpResponse::Answer answer) {
        QNetworkRequest request(QUrl(m_server.http + QStringLiteral("/_rooms")));
        request.setTransferTimeout(5000);
        QNetworkReply *reply = m_network->get(request);
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, rooms, answer] {
            reply->deleteLater();
            const Json listed = Json::parse(reply->readAll().toStdString(), nullptr, false);
            if (reply->error() != QNetworkReply::NoError || !listed.is_object()
                || !listed.value("rooms", Json()).is_object()) {
                answer(error(502, "rooms_unreachable"));
                return;
            }
            Json open = Json::object();
            for (const QString &room : rooms) {
                const auto it = listed["rooms"].find(utf8(room));
                if (it != listed["rooms"].end() && it->is_object())
                    open[utf8(room)] = *it;
            }
            answer(json(200, Json{{"rooms", open}}));
        });
    };
    return later;
}

} // namespace refservice
