/*
 * Converts between webrtcbin's session descriptions and candidates and what the LiveKit signalling
 * side carries. The helpers are independent, line-based string rewrites: candidates go to and from
 * compact JSON, midsOf indexes sections, onlyWhatWeReceive trims the server's offer, withTrackIds
 * labels our own offer, and turnUri reshapes a TURN URL with its credentials. None of them parse a
 * description fully; they count sections by lines starting with "m=" and act on the a= lines
 * inside each.
 */
#include "rooms/roomsdp.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <map>
#include <set>

namespace tellwick::rooms {

QString IceCandidate::toJson() const
{
    QJsonObject o{{QStringLiteral("candidate"), candidate},
                  {QStringLiteral("sdpMid"), sdpMid},
                  {QStringLiteral("sdpMLineIndex"), sdpMLineIndex}};
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

std::optional<IceCandidate> IceCandidate::fromJson(const QString &json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
    if (!doc.isObject() || !doc.object().value(QStringLiteral("candidate")).isString())
        return std::nullopt;
    const QJsonObject o = doc.object();
    IceCandidate c;
    c.candidate = o.value(QStringLiteral("candidate")).toString();
    c.sdpMid = o.value(QStringLiteral("sdpMid")).toString();
    // A missing or non-numeric sdpMLineIndex becomes -1, not the struct's default 0; a missing
    // sdpMid becomes an empty string.
    c.sdpMLineIndex = o.value(QStringLiteral("sdpMLineIndex")).toInt(-1);
    return c;
}

QString candidateFrom(const QString &line)
{
    // webrtcbin gives "candidate:..." lines; some senders prefix "a=".
    return line.startsWith(QLatin1String("a=")) ? line.mid(2) : line;
}

QStringList midsOf(const QString &sdp)
{
    // Splitting on '\n' and trimming handles both CRLF and bare LF descriptions. Lines before the
    // first m= are session-level and ignored; a section with no a=mid keeps an empty entry, so
    // index i always matches m-line i.
    QStringList mids;
    int section = -1;
    for (const QString &raw : sdp.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1String("m="))) {
            ++section;
            mids << QString();
        } else if (section >= 0 && line.startsWith(QLatin1String("a=mid:"))) {
            mids[section] = line.mid(6);
        }
    }
    return mids;
}

QString onlyWhatWeReceive(const QString &sdp)
{
    // Unlike midsOf, this splits and rejoins only on CRLF, so a description with bare LF line ends
    // would be seen as one line.
    const QStringList lines = sdp.split(QStringLiteral("\r\n"));
    QStringList out;
    QSet<QString> keep; // payload types of the current section
    QSet<QString> dropSsrc;
    for (int i = 0; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (line.startsWith(QLatin1String("m="))) {
            keep.clear();
            dropSsrc.clear();
            // The section's payload types we keep, from its rtpmap lines.
            for (int j = i + 1; j < lines.size() && !lines.at(j).startsWith(QLatin1String("m=")); ++j) {
                const QString &a = lines.at(j);
                if (!a.startsWith(QLatin1String("a=rtpmap:")))
                    continue;
                const QString pt = a.mid(9).section(QLatin1Char(' '), 0, 0);
                const QString codec = a.section(QLatin1Char(' '), 1).section(QLatin1Char('/'), 0, 0).toUpper();
                if (codec == QLatin1String("OPUS") || codec == QLatin1String("VP8"))
                    keep.insert(pt);
            }
            // For "a=ssrc-group:FID 111 222" the second SSRC, 222, is marked so its a=ssrc lines
            // are dropped below; every ssrc-group line itself is dropped.
            for (int j = i + 1; j < lines.size() && !lines.at(j).startsWith(QLatin1String("m=")); ++j)
                if (lines.at(j).startsWith(QLatin1String("a=ssrc-group:FID ")))
                    dropSsrc.insert(lines.at(j).section(QLatin1Char(' '), 2, 2)); // the repair stream
            // The first three fields (media, port, protocol) stay, then the kept payload types in
            // their offered order; e.g. "m=video 9 UDP/TLS/RTP/SAVPF 96 97" becomes "m=video 9
            // UDP/TLS/RTP/SAVPF 96".
            const QStringList parts = line.split(QLatin1Char(' '));
            QStringList head = parts.mid(0, 3);
            for (const QString &pt : parts.mid(3))
                if (keep.contains(pt))
                    head << pt;
            if (head.size() == 3 && parts.size() > 3)
                head << parts.at(3); // nothing we speak: keep it valid, we refuse it anyway
            out << head.join(QLatin1Char(' '));
            continue;
        }
        const auto payloadOf = [&line](int prefix) { return line.mid(prefix).section(QLatin1Char(' '), 0, 0); };
        // Attribute lines of dropped payload types go; rtcp-fb lines with the wildcard "*" apply
        // to every payload type and are kept.
        if (line.startsWith(QLatin1String("a=rtpmap:")) && !keep.contains(payloadOf(9)))
            continue;
        if (line.startsWith(QLatin1String("a=fmtp:")) && !keep.contains(payloadOf(7)))
            continue;
        if (line.startsWith(QLatin1String("a=rtcp-fb:")) && !keep.contains(payloadOf(10)) && payloadOf(10) != QLatin1String("*"))
            continue;
        if (line.startsWith(QLatin1String("a=ssrc-group:")))
            continue;
        if (line.startsWith(QLatin1String("a=ssrc:")) && dropSsrc.contains(line.mid(7).section(QLatin1Char(' '), 0, 0)))
            continue;
        out << line;
    }
    return out.join(QStringLiteral("\r\n"));
}

QString turnUri(const QString &url, const IceServer &server)
{
    // webrtcbin takes turn(s)://user:password@host:port.
    const QString scheme = url.section(QLatin1Char(':'), 0, 0);
    QString rest = url.section(QLatin1Char(':'), 1).section(QLatin1Char('?'), 0, 0);
    if (rest.startsWith(QLatin1String("//")))
        rest = rest.mid(2);
    return scheme + QStringLiteral("://") + QString::fromUtf8(QUrl::toPercentEncoding(server.username)) + QLatin1Char(':')
        + QString::fromUtf8(QUrl::toPercentEncoding(server.credential)) + QLatin1Char('@') + rest;
}

QString withTrackIds(const QString &sdp, const std::vector<SentTrack> &tracks)
{
    // webrtcbin names a sent track after its transceiver, and only beside
    // its SSRCs once media flows: each of our sections says its stream and
    // track (the id the server was told when the track was added) in an
    // a=msid line, and on its SSRC lines too. Sections are found by their
    // m-line, or, for a track whose m-line is not known yet, by kind.
    std::map<int, const SentTrack *> byLine;
    // used holds the tracks already placed, so a track with a known m-line is never also matched
    // by kind, and each track without one fills at most one section.
    std::set<const SentTrack *> used;
    for (const SentTrack &t : tracks)
        if (t.mline >= 0) {
            byLine[t.mline] = &t;
            used.insert(&t);
        }
    static const QRegularExpression ssrcMsid(QStringLiteral("^a=ssrc:(\\d+) msid:.*$"));
    const QStringList lines = sdp.split(QStringLiteral("\r\n"));
    QStringList out;
    int section = -1;
    const SentTrack *current = nullptr;
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("m="))) {
            ++section;
            const auto it = byLine.find(section);
            current = it == byLine.end() ? nullptr : it->second;
            if (!current) {
                const QString kind = line.mid(2).section(QLatin1Char(' '), 0, 0);
                for (const SentTrack &t : tracks)
                    if (!current && t.kind == kind && !used.count(&t))
                        current = &t;
                used.insert(current);
            }
            out << line;
            if (current)
                out << QStringLiteral("a=msid:%1 %2").arg(current->streamId, current->trackId);
            continue;
        }
        if (current && line.startsWith(QLatin1String("a=msid:")))
            continue; // ours is at the top of the section
        if (current) {
            // Each "a=ssrc:N msid:..." line of a labelled section is rewritten with the same SSRC;
            // other SSRC lines, and every line of sections without a track, pass unchanged.
            const auto m = ssrcMsid.match(line);
            if (m.hasMatch()) {
                out << QStringLiteral("a=ssrc:%1 msid:%2 %3").arg(m.captured(1), current->streamId, current->trackId);
                continue;
            }
        }
        out << line;
    }
    return out.join(QStringLiteral("\r\n"));
}

} // namespace tellwick::rooms
