/*
 * Holds the fixed table of audio codecs and the text helpers around it. audioCodec finds an entry
 * by encoding name, and rtpCaps and telephoneEventCaps write caps strings for a payload type.
 * hasAudio and chooseAudio read offer text through sdptext's parsers. chooseAudio walks the m=
 * line of the first active audio section, maps each payload type to a table entry by its rtpmap
 * or, lacking one, by static number, and pairs it with a telephone-event payload.
 */
#include "media/gst/gstcodecs.h"

#include "media/gst/sdptext.h"

#include <QHash>
#include <QRegularExpression>

namespace tellwick::gst {

namespace {

// The narrowband and G.722 payloaders packetise what they are given, up to
// the MTU, unless told the packet time: 20 ms, as phones expect.
const QString ptime20 = QStringLiteral(" min-ptime=20000000 max-ptime=20000000");

// The name and clock of one rtpmap line; any channel count is not kept.
struct Format
{
    QString name;
    int clockRate = 0;
};

} // namespace

const std::vector<AudioCodec> &audioCodecs()
{
    // Built once on first use; the pointers that audioCodec and chooseAudio return point into it
    // and stay valid.
    static const std::vector<AudioCodec> codecs{
        {QStringLiteral("OPUS"), QStringLiteral("opus"), 48000, 2, -1, 111, 48000,
         QStringLiteral("opusenc ! rtpopuspay name=pay"), QStringLiteral("rtpopusdepay ! opusdec plc=true")},
        {QStringLiteral("G722"), QStringLiteral("G722"), 8000, 1, 9, 9, 8000,
         QStringLiteral("audioconvert ! audioresample ! audio/x-raw,rate=16000,channels=1 ! avenc_g722 ! rtpg722pay name=pay")
             + ptime20,
         QStringLiteral("rtpg722depay ! avdec_g722")},
        {QStringLiteral("PCMU"), QStringLiteral("PCMU"), 8000, 1, 0, 0, 8000,
         QStringLiteral("audioconvert ! audioresample ! audio/x-raw,rate=8000,channels=1 ! mulawenc ! rtppcmupay name=pay")
             + ptime20,
         QStringLiteral("rtppcmudepay ! mulawdec")},
        {QStringLiteral("PCMA"), QStringLiteral("PCMA"), 8000, 1, 8, 8, 8000,
         QStringLiteral("audioconvert ! audioresample ! audio/x-raw,rate=8000,channels=1 ! alawenc ! rtppcmapay name=pay")
             + ptime20,
         QStringLiteral("rtppcmadepay ! alawdec")},
    };
    return codecs;
}

const AudioCodec *audioCodec(const QString &encoding)
{
    for (const AudioCodec &c : audioCodecs())
        if (c.encoding.compare(encoding, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

QString rtpCaps(const AudioCodec &codec, int payload)
{
    QString caps = QStringLiteral("application/x-rtp,media=(string)audio,encoding-name=(string)%1,payload=(int)%2,"
                                  "clock-rate=(int)%3")
                       .arg(codec.encoding)
                       .arg(payload)
                       .arg(codec.clockRate);
    // Only Opus has two channels, so only it gets encoding-params. Payload 111 yields
    // "...payload=(int)111,clock-rate=(int)48000,encoding-params=(string)2".
    if (codec.channels > 1)
        caps += QStringLiteral(",encoding-params=(string)%1").arg(codec.channels);
    return caps;
}

QString telephoneEventCaps(int payload, int clockRate)
{
    return QStringLiteral("application/x-rtp,media=(string)audio,encoding-name=(string)TELEPHONE-EVENT,payload=(int)%1,"
                          "clock-rate=(int)%2")
        .arg(payload)
        .arg(clockRate);
}

bool hasAudio(const QString &text)
{
    for (const sdp::MediaLine &line : sdp::mediaLines(text))
        if (line.kind == QLatin1String("audio") && line.port != 0)
            return true;
    return false;
}

std::optional<AudioChoice> chooseAudio(const QString &text, const AudioCodec *keep)
{
    const sdp::Parts parts = sdp::Parts::split(text);
    for (int i = 0; i < int(parts.media.size()); ++i) {
        const QStringList &section = parts.media[size_t(i)];
        // The section's first line is the m= line; mid(2) strips "m=". So "m=audio 5004 RTP/AVP 0
        // 8" gives kind, port and protocol, with formats from index 3.
        const QStringList m = section.isEmpty() ? QStringList()
                                                : section.first().mid(2).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Fewer than four fields means no formats; a non-audio section or port 0 is skipped.
        if (m.size() < 4 || m[0] != QLatin1String("audio") || m[1] == QLatin1String("0"))
            continue;
        static const QRegularExpression rtpmap(QStringLiteral("^a=rtpmap:(\\d+) +([^/ ]+)/(\\d+)"));
        QHash<int, Format> formats;
        for (const QString &line : section) {
            const auto match = rtpmap.match(line);
            if (match.hasMatch())
                formats.insert(match.captured(1).toInt(), {match.captured(2), match.captured(3).toInt()});
        }
        std::optional<AudioChoice> first;
        for (const QString &field : m.mid(3)) {
            bool ok = false;
            const int pt = field.toInt(&ok);
            if (!ok || pt < 0 || pt > 127)
                continue;
            const AudioCodec *codec = nullptr;
            // An rtpmap wins over the static number: payload 0 mapped by rtpmap to another name is
            // not taken as PCMU.
            if (const auto f = formats.constFind(pt); f != formats.cend()) {
                for (const AudioCodec &c : audioCodecs())
                    if (c.rtpmapName.compare(f->name, Qt::CaseInsensitive) == 0 && c.clockRate == f->clockRate)
                        codec = &c;
            } else {
                for (const AudioCodec &c : audioCodecs())
                    if (c.staticPayload == pt)
                        codec = &c;
            }
            // Skips unknown formats and any repeat of the codec already held as the fallback.
            if (!codec || (first && first->codec == codec))
                continue;
            // Events at the codec's own clock, else at the other one: a plain
            // phone behind a media bridge sends Opus calls 8 kHz events.
            AudioChoice choice{codec, pt, sdp::payloadType(parts, i, QStringLiteral("telephone-event"), codec->eventRate),
                               codec->eventRate};
            // If Opus is offered with only "telephone-event/8000", the lookup at 48000 fails, so
            // this one at 8000 sets eventsRate to 8000.
            if (choice.eventsPayload < 0) {
                const int other = codec->eventRate == 48000 ? 8000 : 48000;
                choice.eventsPayload = sdp::payloadType(parts, i, QStringLiteral("telephone-event"), other);
                if (choice.eventsPayload >= 0)
                    choice.eventsRate = other;
            }
            // Without keep, the first known format returns here. With keep, scanning goes on until
            // keep appears, falling back to the first known format.
            if (!keep || codec == keep)
                return choice;
            if (!first)
                first = choice;
        }
        // Returns inside the first qualifying section even when it is empty, so later audio
        // sections are never looked at.
        return first; // only the first audio line counts
    }
    return std::nullopt;
}

} // namespace tellwick::gst
