#pragma once

// Video rooms through the reference line service over TLS on loopback: the
// service hands out tokens for a room server and lists its open rooms, read
// from that server's GET /_rooms. Here a small HTTP server of the test's own
// stands in for the room server: it answers /_rooms with what the test set.

#include "../chat/chatrig.h"

#include "rooms/roomstatus.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace tellwick::testing {

class RoomServerStandIn : public QObject
{
public:
    RoomServerStandIn()
    {
        if (!m_server.listen(QHostAddress::LocalHost, 0))
            qFatal("the stand-in room server cannot listen");
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_partial[socket] += socket->readAll();
                    if (!m_partial[socket].contains("\r\n\r\n"))
                        return;
                    const QByteArray request = m_partial.take(socket);
                    ++requests;
                    lastRequestLine = request.left(request.indexOf("\r\n"));
                    const QByteArray body = QByteArray::fromStdString(rooms.dump());
                    socket->write(QByteArrayLiteral("HTTP/1.1 ") + (status == 200 ? "200 OK" : "500 Oops")
                        + "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
                        + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    // "http://127.0.0.1:PORT"
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    QString wsUrl() const { return QStringLiteral("ws://127.0.0.1:%1").arg(m_server.serverPort()); }

    // What GET /_rooms answers.
    SeedJson rooms = SeedJson{{"rooms", SeedJson::object()}};
    int status = 200;
    int requests = 0;
    QByteArray lastRequestLine;

private:
    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_partial;
};

inline const QByteArray RoomApiKey = QByteArrayLiteral("rig-key");
inline const QByteArray RoomApiSecret = QByteArrayLiteral("rig-secret-for-room-tokens");

// The standard business, recording what it receives, with the stand-in as
// its room server.
inline SeedJson roomSeed(const RoomServerStandIn &server)
{
    SeedJson seed = RefService::standardSeed();
    seed["record"] = true;
    seed["video"] = {{"url", server.wsUrl().toStdString()},
                     {"http", server.base().toStdString()},
                     {"api_key", RoomApiKey.toStdString()},
                     {"api_secret", RoomApiSecret.toStdString()}};
    return seed;
}

// What the service received, oldest first, for one path.
inline QList<SeedJson> received(ChatRig &rig, const QString &path)
{
    ServiceHttp http(rig.clock);
    http.setTlsConfiguration(rig.ca.trustOnlyThis());
    const HttpReply reply =
        QCoro::waitFor(http.get(QUrl(QStringLiteral("https://") + rig.service.host() + QStringLiteral("/_received")),
                                     {}, std::chrono::seconds(5)));
    QList<SeedJson> out;
    const SeedJson all = SeedJson::parse(reply.body.toStdString(), nullptr, false);
    if (!all.is_array())
        return out;
    for (const SeedJson &r : all) {
        if (r.value("path", std::string()) == path.toStdString())
            out << r.value("body", SeedJson());
    }
    return out;
}

// The line's requests as the room status and the opener send them.
inline RoomStatus::LineRequest requestsOf(ChatLine &line)
{
    return [api = line.api.get()](QString path, json::Json extra, LineCallOptions options) {
        return api->lineCall(std::move(path), std::move(extra), options);
    };
}

} // namespace tellwick::testing
