#pragma once

#include <QRegularExpression>
#include <QString>

namespace tellwick {

// The service offers its SIP WebSocket on two paths: "/sipws" (direct) and
// "/sipws-pn" (the push-enabled edge).
inline bool isPushEdge(const QString &url)
{
    const QString u = url.trimmed().toLower();
    return u.endsWith(QLatin1String("/sipws-pn")) || u.endsWith(QLatin1String("/sipws-pn/"))
        || u.contains(QLatin1String("/sipws-pn?"));
}

// The direct address for a push edge URL that ends in its path; any other URL
// (including a push edge with a query) is returned unchanged.
inline QString forceDirect(const QString &url)
{
    if (!isPushEdge(url))
        return url;
    static const QRegularExpression tail(QStringLiteral("/sipws-pn/?\\z"));
    const auto m = tail.match(url);
    if (!m.hasMatch())
        return url;
    QString out = url;
    out.replace(m.capturedStart(), m.capturedLength(), QStringLiteral("/sipws"));
    return out;
}

} // namespace tellwick
