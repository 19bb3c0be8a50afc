// tellwick_refservice: the reference line service. A stand-in for the hosted
// service that the line service requests are tested against, and the service
// of the local sandbox. Its state lives in memory, loaded from a seed file.
//
//   tellwick_refservice --seed FILE [--cert PEM --key PEM] [--listen ADDRESS] [--port N]
//                       [--sip-server TEMPLATE] [--sip-domain TEMPLATE]
//                       [--video-url URL] [--video-http URL] [--video-api-key KEY] [--video-api-secret SECRET]
//
// With a certificate it speaks HTTPS, otherwise plain HTTP (behind a TLS
// proxy). Once listening it prints "listening on PORT" to standard output.
// --sip-server and --sip-domain replace the seed's "sip" members, so that one
// seed serves both the tests and a sandbox whose SIP domain differs from its
// host name. The --video-* options replace the seed's "video" members: the
// room server that "/line/video/token" hands out tokens for and whose rooms
// "/line/video/rooms" lists.
// Each request is logged to standard error as method, path and status only.

#include "httpserver.h"
#include "linestate.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>

#include <cstdio>

using namespace refservice;

namespace {

QByteArray readFile(const QString &path, bool *ok)
{
    QFile file(path);
    *ok = file.open(QIODevice::ReadOnly);
    return *ok ? file.readAll() : QByteArray();
}

int fail(const QString &why)
{
    std::fprintf(stderr, "tellwick_refservice: %s\n", qPrintable(why));
    return 2;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser args;
    args.addHelpOption();
    args.addOption({QStringLiteral("seed"), QStringLiteral("Seed file (JSON)."), QStringLiteral("file")});
    args.addOption({QStringLiteral("cert"), QStringLiteral("Server certificate chain (PEM)."), QStringLiteral("file")});
    args.addOption({QStringLiteral("key"), QStringLiteral("Server private key (PEM)."), QStringLiteral("file")});
    args.addOption({QStringLiteral("listen"), QStringLiteral("Address to listen on."), QStringLiteral("address"),
                    QStringLiteral("127.0.0.1")});
    args.addOption({QStringLiteral("port"), QStringLiteral("Port; 0 picks a free one."), QStringLiteral("port"),
                    QStringLiteral("0")});
    args.addOption({QStringLiteral("sip-server"),
                    QStringLiteral("SIP WebSocket address handed out with accounts ({host}: the request's Host)."),
                    QStringLiteral("template")});
    args.addOption({QStringLiteral("sip-domain"),
                    QStringLiteral("Domain of the SIP addresses handed out ({hostname}: the Host without its port)."),
                    QStringLiteral("template")});
    const QStringList videoOptions{QStringLiteral("video-url"), QStringLiteral("video-http"),
                                   QStringLiteral("video-api-key"), QStringLiteral("video-api-secret")};
    for (const QString &option : videoOptions)
        args.addOption({option, QStringLiteral("The video room server's ") + option.mid(6) + QStringLiteral("."),
                        QStringLiteral("value")});
    args.process(app);

    bool ok = false;
    const QByteArray seedText = readFile(args.value(QStringLiteral("seed")), &ok);
    if (!ok)
        return fail(QStringLiteral("cannot read the seed file"));
    Json seed = Json::parse(seedText.toStdString(), nullptr, false);
    if (seed.is_object() && (args.isSet(QStringLiteral("sip-server")) || args.isSet(QStringLiteral("sip-domain")))) {
        if (!seed.value("sip", Json()).is_object())
            seed["sip"] = Json::object();
        if (args.isSet(QStringLiteral("sip-server")))
            seed["sip"]["server"] = args.value(QStringLiteral("sip-server")).toStdString();
        if (args.isSet(QStringLiteral("sip-domain")))
            seed["sip"]["domain"] = args.value(QStringLiteral("sip-domain")).toStdString();
    }
    for (const QString &option : videoOptions) {
        if (!seed.is_object() || !args.isSet(option))
            continue;
        if (!seed.value("video", Json()).is_object())
            seed["video"] = Json::object();
        // "video-api-key" is the seed's "api_key".
        seed["video"][option.mid(6).replace(u'-', u'_').toStdString()] = args.value(option).toStdString();
    }
    QString why;
    std::optional<LineState> state = LineState::fromSeed(seed, &why);
    if (!state)
        return fail(QStringLiteral("bad seed: ") + why);

    std::optional<QSslConfiguration> tls;
    if (args.isSet(QStringLiteral("cert"))) {
        const QByteArray certText = readFile(args.value(QStringLiteral("cert")), &ok);
        const QList<QSslCertificate> chain = QSslCertificate::fromData(certText, QSsl::Pem);
        if (!ok || chain.isEmpty())
            return fail(QStringLiteral("cannot read the certificate"));
        const QByteArray keyText = readFile(args.value(QStringLiteral("key")), &ok);
        QSslKey key(keyText, QSsl::Ec, QSsl::Pem);
        if (key.isNull())
            key = QSslKey(keyText, QSsl::Rsa, QSsl::Pem);
        if (!ok || key.isNull())
            return fail(QStringLiteral("cannot read the private key"));
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificateChain(chain);
        config.setPrivateKey(key);
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        tls = config;
    }

    HttpServer server(
        [&state](const HttpRequest &request) {
            HttpResponse response;
            try {
                response = state->handle(request);
            } catch (const std::exception &) {
                response = {400, "application/json", R"({"error":"bad_request"})"};
            }
            const auto logLine = [method = request.method, path = request.path](const HttpResponse &r) {
                std::fprintf(stderr, "%s %s %d%s\n", method.constData(), qPrintable(path), r.status,
                             r.drop ? " (dropped)" : r.stall ? " (held)" : "");
                std::fflush(stderr);
            };
            if (!response.later) {
                logLine(response);
                return response;
            }
            // Answered later: logged when it is answered.
            response.later = [inner = response.later, logLine](HttpResponse::Answer answer) {
                inner([answer, logLine](const HttpResponse &late) {
                    logLine(late);
                    answer(late);
                });
            };
            return response;
        },
        tls);
    const quint16 port = quint16(args.value(QStringLiteral("port")).toUInt());
    if (!server.listen(QHostAddress(args.value(QStringLiteral("listen"))), port))
        return fail(QStringLiteral("cannot listen: ") + server.errorString());
    std::printf("listening on %u\n", unsigned(server.port()));
    std::fflush(stdout);
    return app.exec();
}
