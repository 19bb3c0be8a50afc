/*
 * Reads and rewrites SDP text as lists of lines. Parts::split cuts it into session lines and one
 * list per m= section, each editing function changes those lists, and join writes them back with
 * CRLF endings, so every rewrite also normalizes line ends and drops blank lines. check tests the
 * overall shape, and withDefaultCandidates copies each line's best UDP candidate into its m=, c=
 * and a=rtcp: lines. The direction helpers read and set the a=sendrecv family per line;
 * payloadType and withTelephoneEvent find or add a telephone-event codec, the second overload
 * copying the offer's number and fmtp into an answer.
 */
#include "media/gst/sdptext.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <optional>

namespace tellwick::sdp {

namespace {

bool isDirection(const QString &line)
{
    // Only these four exact attribute lines count as a direction.
    return line == QLatin1String("a=sendrecv") || line == QLatin1String("a=sendonly")
        || line == QLatin1String("a=recvonly") || line == QLatin1String("a=inactive");
}

struct Candidate
{
    int component = 0;
    QString transport;
    quint64 priority = 0;
    QString address;
    int port = 0;
};

// "a=candidate:<foundation> <component> <transport> <priority> <address> <port> typ <type> ..."
std::optional<Candidate> parseCandidate(const QString &line)
{
    if (!line.startsWith(QLatin1String("a=candidate:")))
        return std::nullopt;
    // 12 skips "a=candidate:", so f[0] is the foundation; fewer than 8 fields means the line stops
    // before "typ <type>".
    const QStringList f = line.mid(12).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (f.size() < 8)
        return std::nullopt;
    Candidate c;
    bool ok1 = false, ok2 = false, ok3 = false;
    c.component = f[1].toInt(&ok1);
    c.transport = f[2].toUpper();
    c.priority = f[3].toULongLong(&ok2);
    c.address = f[4];
    c.port = f[5].toInt(&ok3);
    // A non-numeric field, a port outside 1..65535 or an empty address rejects the whole line.
    if (!ok1 || !ok2 || !ok3 || c.port <= 0 || c.port > 65535 || c.address.isEmpty())
        return std::nullopt;
    return c;
}

std::optional<Candidate> defaultCandidate(const QStringList &section)
{
    std::optional<Candidate> best;
    for (const QString &line : section) {
        const auto c = parseCandidate(line);
        // Only component 1 over UDP qualifies; the highest priority wins, and on a tie the first
        // one seen stays.
        if (!c || c->component != 1 || c->transport != QLatin1String("UDP"))
            continue;
        if (!best || c->priority > best->priority)
            best = c;
    }
    return best;
}

QString mid(const QStringList &section)
{
    for (const QString &line : section)
        if (line.startsWith(QLatin1String("a=mid:")))
            return line.mid(6).trimmed();
    return {};
}

// The m= line's fields: kind, port, proto, formats.
QStringList mFields(const QStringList &section)
{
    // Example: "m=audio 9 UDP/TLS/RTP/SAVPF 111 0" gives audio, 9, UDP/TLS/RTP/SAVPF, 111, 0.
    return section.isEmpty() ? QStringList() : section.first().mid(2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QString addressLine(const QString &address)
{
    // A colon marks the address as IPv6.
    return QStringLiteral("c=IN %1 %2").arg(address.contains(QLatin1Char(':')) ? QStringLiteral("IP6") : QStringLiteral("IP4"), address);
}

} // namespace

Parts Parts::split(const QString &sdp)
{
    Parts parts;
    for (const QString &raw : sdp.split(QLatin1Char('\n'))) {
        // CR, and the stray spaces some peers leave at line ends, mean nothing.
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        // Lines before the first m= are session-level; each m= opens a new section that collects
        // the lines after it.
        if (line.startsWith(QLatin1String("m=")))
            parts.media.push_back(QStringList{line});
        else if (parts.media.empty())
            parts.session << line;
        else
            parts.media.back() << line;
    }
    return parts;
}

QString Parts::join() const
{
    QString out;
    for (const QString &line : session)
        out += line + QStringLiteral("\r\n");
    for (const QStringList &section : media)
        for (const QString &line : section)
            out += line + QStringLiteral("\r\n");
    return out;
}

QString check(const QString &sdp)
{
    // Returns an empty string when the text passes, and otherwise one reason for the first problem
    // found.
    if (sdp.trimmed().isEmpty())
        return QStringLiteral("the session description is empty");
    const Parts parts = Parts::split(sdp);
    if (parts.session.isEmpty() || parts.session.first() != QLatin1String("v=0"))
        return QStringLiteral("the session description does not start with v=0");
    static const QRegularExpression lineShape(QStringLiteral("^[a-z]=.*$"));
    // Port of one to five digits with an optional /count, a protocol token and at least one
    // format; the regex cannot bound the port, so the check below does.
    static const QRegularExpression mShape(QStringLiteral("^m=[a-z]+ (\\d{1,5})(/\\d+)? [A-Za-z0-9/]+( [^ ]+)+$"));
    bool origin = false;
    // Counts non-empty lines across session and media, so the number in a message skips blank
    // lines.
    int lineNo = 0;
    auto bad = [&](const QString &line) {
        // Quotes at most 40 characters of the offending line.
        return QStringLiteral("line %1 of the session description is malformed: \"%2\"").arg(lineNo).arg(line.left(40));
    };
    for (const QString &line : parts.session) {
        ++lineNo;
        if (!lineShape.match(line).hasMatch())
            return bad(line);
        origin = origin || line.startsWith(QLatin1String("o="));
    }
    if (!origin)
        return QStringLiteral("the session description has no o= line");
    if (parts.media.empty())
        return QStringLiteral("the session description has no media line");
    if (parts.media.size() > size_t(kMaxMediaLines))
        return QStringLiteral("the session description has more than %1 media lines").arg(kMaxMediaLines);
    for (const QStringList &section : parts.media) {
        for (const QString &line : section) {
            ++lineNo;
            if (!lineShape.match(line).hasMatch())
                return bad(line);
        }
        const auto m = mShape.match(section.first());
        if (!m.hasMatch() || m.captured(1).toInt() > 65535)
            return bad(section.first());
    }
    return {};
}

QString withDefaultCandidates(const QString &sdp)
{
    Parts parts = Parts::split(sdp);
    // Candidates of each line, and the BUNDLE group that lends its first
    // line's candidates to the others.
    std::vector<std::optional<Candidate>> defaults;
    for (const QStringList &section : parts.media)
        defaults.push_back(defaultCandidate(section));
    QStringList bundle;
    for (const QString &line : parts.session)
        if (line.startsWith(QLatin1String("a=group:BUNDLE ")))
            bundle = line.mid(15).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QSet<QString> bundled(bundle.cbegin(), bundle.cend());
    std::optional<Candidate> bundleDefault;
    // bundleDefault is the candidate of the line whose mid opens the group; it stays empty when
    // that line has none.
    if (!bundle.isEmpty())
        for (size_t i = 0; i < parts.media.size(); ++i)
            if (mid(parts.media[i]) == bundle.first())
                bundleDefault = defaults[i];

    std::optional<Candidate> first;
    for (size_t i = 0; i < parts.media.size(); ++i) {
        QStringList &section = parts.media[i];
        QStringList m = mFields(section);
        // Lines with too few fields or port 0 are left alone.
        if (m.size() < 4 || m[1] == QLatin1String("0"))
            continue;
        std::optional<Candidate> chosen = defaults[i];
        if (!chosen && bundled.contains(mid(section)))
            chosen = bundleDefault;
        if (!chosen)
            continue;
        if (!first)
            first = chosen;
        // Example: a chosen candidate on port 54400 turns "m=audio 9 ..." into "m=audio 54400
        // ...".
        m[1] = QString::number(chosen->port);
        section[0] = QStringLiteral("m=") + m.join(QLatin1Char(' '));
        bool hasAddress = false;
        bool hasEnd = false;
        int lastCandidate = -1;
        for (int j = 1; j < section.size(); ++j) {
            QString &line = section[j];
            if (line.startsWith(QLatin1String("c="))) {
                line = addressLine(chosen->address);
                hasAddress = true;
            } else if (line.startsWith(QLatin1String("a=rtcp:"))) {
                // mid(2) drops "c=", leaving "IN IP4 <address>" after the port.
                line = QStringLiteral("a=rtcp:%1 %2").arg(chosen->port).arg(addressLine(chosen->address).mid(2));
            } else if (line.startsWith(QLatin1String("a=candidate:"))) {
                lastCandidate = j;
            } else if (line == QLatin1String("a=end-of-candidates")) {
                hasEnd = true;
            }
        }
        // Gathering is over by now: say so (after the candidates, or at the
        // end of a bundled line that lists none of its own).
        if (!hasEnd) {
            if (lastCandidate >= 0)
                section.insert(lastCandidate + 1, QStringLiteral("a=end-of-candidates"));
            else
                section << QStringLiteral("a=end-of-candidates");
        }
        if (!hasAddress) {
            // c= follows the m=, i= and b= lines' order: after m= (and i=).
            int at = 1;
            // Only i= lines directly after m= are skipped, so c= lands right after m= or after
            // those lines.
            while (at < section.size() && section[at].startsWith(QLatin1String("i=")))
                ++at;
            section.insert(at, addressLine(chosen->address));
        }
    }
    // The session's c= line, if any, takes the address of the first line that got a candidate;
    // none is added when it is absent.
    if (first)
        for (QString &line : parts.session)
            if (line.startsWith(QLatin1String("c=")))
                line = addressLine(first->address);
    return parts.join();
}

QStringList directions(const QString &sdp)
{
    const Parts parts = Parts::split(sdp);
    // Lines without a direction of their own inherit the session's, which is sendrecv when absent;
    // within a scope the last direction line wins.
    QString session = QStringLiteral("sendrecv");
    for (const QString &line : parts.session)
        if (isDirection(line))
            session = line.mid(2);
    QStringList out;
    for (const QStringList &section : parts.media) {
        QString own;
        for (const QString &line : section)
            if (isDirection(line))
                own = line.mid(2);
        out << (own.isEmpty() ? session : own);
    }
    return out;
}

QString withDirectionAt(const QString &sdp, int index, const QString &direction)
{
    Parts parts = Parts::split(sdp);
    // An out-of-range index returns the text unchanged apart from the normalizing done by split
    // and join.
    if (index < 0 || index >= int(parts.media.size()))
        return parts.join();
    // A session-level direction would still apply to the other lines: move it
    // onto each of them first.
    QString session;
    for (const QString &line : parts.session)
        if (isDirection(line))
            session = line;
    if (!session.isEmpty()) {
        // Copying the session direction onto lines lacking one keeps their effective direction
        // once it leaves the session part.
        parts.session.removeIf(isDirection);
        for (QStringList &section : parts.media)
            if (std::none_of(section.begin(), section.end(), isDirection))
                section << session;
    }
    QStringList &section = parts.media[size_t(index)];
    section.removeIf(isDirection);
    // The new direction is appended at the end of the chosen line's section.
    section << QStringLiteral("a=") + direction;
    return parts.join();
}

QString withDirection(const QString &sdp, const QString &direction)
{
    Parts parts = Parts::split(sdp);
    // Every media line gets the direction, port 0 lines included, and no session-level one
    // remains.
    parts.session.removeIf(isDirection);
    for (QStringList &section : parts.media) {
        section.removeIf(isDirection);
        section << QStringLiteral("a=") + direction;
    }
    return parts.join();
}

QString answerDirection(const QString &offered)
{
    if (offered == QLatin1String("sendonly"))
        return QStringLiteral("recvonly");
    if (offered == QLatin1String("recvonly"))
        return QStringLiteral("sendonly");
    if (offered == QLatin1String("inactive"))
        return QStringLiteral("inactive");
    // sendrecv and any other value answer sendrecv.
    return QStringLiteral("sendrecv");
}

std::vector<MediaLine> mediaLines(const QString &sdp)
{
    std::vector<MediaLine> out;
    for (const QStringList &section : Parts::split(sdp).media) {
        const QStringList m = mFields(section);
        // The port before any '/' is kept, so "9/2" gives 9; a missing or non-numeric port gives
        // 0.
        out.push_back(MediaLine{m.value(0), m.value(1).section(QLatin1Char('/'), 0, 0).toInt()});
    }
    return out;
}

int payloadType(const QString &sdp, int index, const QString &encoding, int clockRate)
{
    return payloadType(Parts::split(sdp), index, encoding, clockRate);
}

int payloadType(const Parts &parts, int index, const QString &encoding, int clockRate)
{
    if (index < 0 || index >= int(parts.media.size()))
        return -1;
    // Formats are the m= fields from index 3 on. An rtpmap counts only when its number is among
    // them, its encoding matches ignoring case, and its clock rate is equal. Example:
    // "a=rtpmap:101 telephone-event/48000" with 101 listed gives 101 for 48000 and -1 for 8000.
    const QStringList formats = mFields(parts.media[size_t(index)]).mid(3);
    const QSet<QString> offered(formats.cbegin(), formats.cend());
    static const QRegularExpression rtpmap(QStringLiteral("^a=rtpmap:(\\d+) ([^/]+)/(\\d+)"));
    for (const QString &line : parts.media[size_t(index)]) {
        const auto m = rtpmap.match(line);
        if (m.hasMatch() && offered.contains(m.captured(1)) && m.captured(2).compare(encoding, Qt::CaseInsensitive) == 0
            && m.captured(3).toInt() == clockRate)
            return m.captured(1).toInt();
    }
    return -1;
}

QString withTelephoneEvent(const QString &sdpText, int payloadType, int clockRate, const QString &fmtp)
{
    Parts parts = Parts::split(sdpText);
    const QString pt = QString::number(payloadType);
    for (size_t i = 0; i < parts.media.size(); ++i) {
        QStringList &section = parts.media[i];
        QStringList m = mFields(section);
        // Skips non-audio lines, port 0 lines and lines whose format list already has this number.
        if (m.value(0) != QLatin1String("audio") || m.value(1) == QLatin1String("0") || m.mid(3).contains(pt))
            continue;
        // Line i is still as the caller gave it: only lines before it changed.
        if (sdp::payloadType(parts, int(i), QStringLiteral("telephone-event"), clockRate) >= 0)
            continue;
        m << pt;
        section[0] = QStringLiteral("m=") + m.join(QLatin1Char(' '));
        // After the last rtpmap/fmtp/rtcp-fb of the line's codecs.
        int at = 1;
        for (int j = 1; j < section.size(); ++j)
            if (section[j].startsWith(QLatin1String("a=rtpmap:")) || section[j].startsWith(QLatin1String("a=fmtp:"))
                || section[j].startsWith(QLatin1String("a=rtcp-fb:")))
                at = j + 1;
        if (!fmtp.isEmpty())
            section.insert(at, QStringLiteral("a=fmtp:%1 %2").arg(pt, fmtp));
        // Inserted at the same index after the fmtp, so the rtpmap ends up before it.
        section.insert(at, QStringLiteral("a=rtpmap:%1 telephone-event/%2").arg(pt).arg(clockRate));
    }
    return parts.join();
}

QString withTelephoneEvent(const QString &answer, const QString &offer, int clockRate)
{
    const Parts o = Parts::split(offer);
    // The answer goes through split and join even when nothing is added.
    QString out = Parts::split(answer).join();
    for (size_t i = 0; i < o.media.size(); ++i) {
        if (mFields(o.media[i]).value(0) != QLatin1String("audio"))
            continue;
        const int offered = payloadType(o, int(i), QStringLiteral("telephone-event"), clockRate);
        if (offered < 0)
            continue;
        // 0-15 is used when the offer has no fmtp for that number.
        QString fmtp = QStringLiteral("0-15");
        const QString prefix = QStringLiteral("a=fmtp:%1 ").arg(offered);
        for (const QString &line : o.media[i])
            if (line.startsWith(prefix))
                fmtp = line.mid(prefix.size());
        out = withTelephoneEvent(out, offered, clockRate, fmtp);
        // Only the first offered audio line with telephone-event at this rate is used. Its number
        // goes into every audio line of the answer with a nonzero port and no telephone-event at
        // this rate.
        break;
    }
    return out;
}

} // namespace tellwick::sdp
