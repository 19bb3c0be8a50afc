// libFuzzer entry for what a user may paste and a link may carry to set this
// device up: pairing codes, pasted setup links and tokens, and delivered
// links. Besides memory and UB errors it checks the rules that keep setup on
// the service host: a delivered link's token only ever names a setup link
// there, as does a bare token; a pairing code has the pairing shape; and
// nothing but "https" is ever fetched.

#include "service/setupcodes.h"

#include <QRegularExpression>
#include <QString>
#include <QUrl>

#include <cstddef>
#include <cstdint>

using namespace tellwick;

namespace {

const QString Host = QStringLiteral("service.example:8443");

bool onServiceHost(const QUrl &url)
{
    return url.scheme() == u"https" && url.host() == u"service.example" && url.port() == 8443
           && url.path(QUrl::FullyEncoded).startsWith(QLatin1String("/p/"))
           && url.path(QUrl::FullyEncoded).count(u'/') == 2;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QRegularExpression shape{QLatin1String(pairingCodeShape)};
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    if (const std::optional<QString> code = asPairingCode(text); code && !shape.match(*code).hasMatch())
        __builtin_trap();

    if (const std::optional<QUrl> address = provisionUri(text, Host)) {
        if (address->scheme() != u"https")
            __builtin_trap();
        const QString trimmed = text.trimmed();
        if (!trimmed.startsWith(u"http://") && !trimmed.startsWith(u"https://") && !onServiceHost(*address))
            __builtin_trap();
    }

    // A delivered link: its token names a setup link on the service host or
    // nothing at all.
    const QUrl link(text);
    if (const std::optional<QString> token = tokenFrom(link)) {
        if (token->isEmpty() || *token != token->trimmed())
            __builtin_trap();
        const QUrl setup = setupLink(*token, Host);
        if (setup.isValid() && !onServiceHost(setup))
            __builtin_trap();
    }
    return 0;
}
