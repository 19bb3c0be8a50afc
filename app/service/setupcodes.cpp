#include "service/setupcodes.h"

#include <QRegularExpression>
#include <QUrlQuery>

namespace tellwick {

namespace {

bool isAsciiLetterOrDigit(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

bool isTokenChar(QChar c)
{
    return isAsciiLetterOrDigit(c) || c == u'_' || c == u'-';
}

// The value of the first "p" query parameter, decoded and trimmed.
QString pValue(const QUrl &url)
{
    return QUrlQuery(url).queryItemValue(QStringLiteral("p"), QUrl::FullyDecoded).trimmed();
}

} // namespace

std::optional<QString> asPairingCode(const QString &text)
{
    static const QRegularExpression shape{QLatin1String(pairingCodeShape)};
    QString code;
    for (const QChar c : text.toUpper()) {
        if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
            code.append(c);
    }
    if (!shape.match(code).hasMatch())
        return std::nullopt;
    return code;
}

QUrl setupLink(const QString &token, const QString &serviceHost)
{
    // A token of "." or ".." would be read as a step in the path, not as a
    // name in "/p/"; such a token names no setup link.
    if (token.isEmpty() || token == u"." || token == u"..")
        return {};
    return QUrl::fromEncoded("https://" + serviceHost.toUtf8() + "/p/" + QUrl::toPercentEncoding(token),
                             QUrl::StrictMode);
}

std::optional<QUrl> provisionUri(const QString &text, const QString &serviceHost)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;

    if (trimmed.startsWith(u"http://") || trimmed.startsWith(u"https://")) {
        const QUrl url(trimmed);
        if (!url.isValid() || url.scheme() != u"https")
            return std::nullopt;
        const QString p = pValue(url);
        if (p.isEmpty())
            return url;
        const QUrl link = setupLink(p, serviceHost);
        if (!link.isValid())
            return std::nullopt;
        return link;
    }

    // A bare token, possibly with the rest of a link around it.
    QString token = trimmed;
    const qsizetype lastP = token.lastIndexOf(u"p=");
    if (lastP >= 0)
        token = token.mid(lastP + 2);
    for (qsizetype i = 0; i < token.size(); ++i) {
        const QChar c = token.at(i);
        if (c == u'&' || c == u'#' || c.isSpace()) {
            if (i > 0)
                token.truncate(i);
            break;
        }
    }
    token.removeIf([](QChar c) { return !isTokenChar(c); });
    if (token.isEmpty())
        return std::nullopt;
    const QUrl link = setupLink(token, serviceHost);
    if (!link.isValid())
        return std::nullopt;
    return link;
}

std::optional<QString> tokenFrom(const QUrl &link)
{
    const QString p = pValue(link);
    if (p.isEmpty())
        return std::nullopt;
    return p;
}

} // namespace tellwick
