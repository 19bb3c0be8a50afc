/*
 * Turns webrtcbin's get-stats reply into StatsReport values under W3C names, then adds figures
 * that webrtcbin does not provide. toReports walks each report structure and converts its scalar
 * fields. It then sets the kind of each inbound and outbound RTP report from the SSRC-to-kind map
 * that onPadAdded fills in Taps. addVideoFigures and addAudioLevels edit those reports in place
 * and choose them by the "kind" value that toReports sets, so they run on its output.
 */
#include "media/gst/gststats.h"

#include "media/gst/gsttaps.h"
#include "media/gst/gsttracks.h"

#ifndef GST_USE_UNSTABLE_API
#define GST_USE_UNSTABLE_API // webrtcbin's library has no stable API yet
#endif
#include <gst/gst.h>
#include <gst/webrtc/webrtc.h>

#include <QVariant>

namespace tellwick::gst {

namespace {

// Gives the W3C type string for each known stats type. Any value outside the switch yields
// "unknown".
QString statsType(GstWebRTCStatsType type)
{
    switch (type) {
    case GST_WEBRTC_STATS_CODEC: return QStringLiteral("codec");
    case GST_WEBRTC_STATS_INBOUND_RTP: return QStringLiteral("inbound-rtp");
    case GST_WEBRTC_STATS_OUTBOUND_RTP: return QStringLiteral("outbound-rtp");
    case GST_WEBRTC_STATS_REMOTE_INBOUND_RTP: return QStringLiteral("remote-inbound-rtp");
    case GST_WEBRTC_STATS_REMOTE_OUTBOUND_RTP: return QStringLiteral("remote-outbound-rtp");
    case GST_WEBRTC_STATS_CSRC: return QStringLiteral("csrc");
    case GST_WEBRTC_STATS_PEER_CONNECTION: return QStringLiteral("peer-connection");
    case GST_WEBRTC_STATS_DATA_CHANNEL: return QStringLiteral("data-channel");
    case GST_WEBRTC_STATS_STREAM: return QStringLiteral("stream");
    case GST_WEBRTC_STATS_TRANSPORT: return QStringLiteral("transport");
    case GST_WEBRTC_STATS_CANDIDATE_PAIR: return QStringLiteral("candidate-pair");
    case GST_WEBRTC_STATS_LOCAL_CANDIDATE: return QStringLiteral("local-candidate");
    case GST_WEBRTC_STATS_REMOTE_CANDIDATE: return QStringLiteral("remote-candidate");
    case GST_WEBRTC_STATS_CERTIFICATE: return QStringLiteral("certificate");
    }
    return QStringLiteral("unknown");
}

// GStreamer's "packets-sent" is W3C's "packetsSent".
QString w3cName(const char *field)
{
    // Each hyphen is dropped and the next character upper-cased. Two hyphens in a row collapse, so
    // "a--b" becomes "aB", and a trailing hyphen just disappears.
    QString out;
    bool upper = false;
    for (const char *c = field; *c; ++c) {
        if (*c == '-') {
            upper = true;
            continue;
        }
        out += upper ? QChar::fromLatin1(*c).toUpper() : QChar::fromLatin1(*c);
        upper = false;
    }
    return out;
}

// Only scalar types convert. Anything else, such as a nested structure or an enum, yields an
// invalid QVariant, which toReports leaves out of the report.
QVariant fromGValue(const GValue *v)
{
    switch (G_VALUE_TYPE(v)) {
    case G_TYPE_STRING: return QString::fromUtf8(g_value_get_string(v));
    case G_TYPE_INT: return g_value_get_int(v);
    case G_TYPE_UINT: return g_value_get_uint(v);
    case G_TYPE_INT64: return qint64(g_value_get_int64(v));
    case G_TYPE_UINT64: return quint64(g_value_get_uint64(v));
    case G_TYPE_DOUBLE: return g_value_get_double(v);
    case G_TYPE_FLOAT: return double(g_value_get_float(v));
    case G_TYPE_BOOLEAN: return bool(g_value_get_boolean(v));
    default: return {};
    }
}

} // namespace

std::vector<StatsReport> toReports(const GstStructure *reply, Taps &taps)
{
    std::vector<StatsReport> reports;
    if (!reply)
        return reports;
    // Copied under the lock so the loop below does not hold the mutex that the streaming threads
    // use to count.
    std::map<quint32, QString> kinds;
    {
        std::lock_guard lock(taps.mutex);
        kinds = taps.kindBySsrc;
    }
    const int n = gst_structure_n_fields(reply);
    for (int i = 0; i < n; ++i) {
        const char *name = gst_structure_nth_field_name(reply, guint(i));
        const GValue *value = gst_structure_get_value(reply, name);
        // Each report is a top-level field holding a structure, and its field name becomes the
        // report id. Other fields are skipped.
        if (!GST_VALUE_HOLDS_STRUCTURE(value))
            continue;
        const GstStructure *s = gst_value_get_structure(value);
        GstWebRTCStatsType type;
        // A structure without a readable stats type is not a report and is skipped.
        if (!gst_structure_get(s, "type", GST_TYPE_WEBRTC_STATS_TYPE, &type, nullptr))
            continue;
        StatsReport report;
        report.type = statsType(type);
        report.id = QString::fromUtf8(name);
        const int m = gst_structure_n_fields(s);
        for (int j = 0; j < m; ++j) {
            const char *field = gst_structure_nth_field_name(s, guint(j));
            // "type" is already carried as report.type.
            if (qstrcmp(field, "type") == 0)
                continue;
            const QVariant v = fromGValue(gst_structure_get_value(s, field));
            if (v.isValid())
                report.values.insert(w3cName(field), v);
        }
        if (report.type == QLatin1String("inbound-rtp") || report.type == QLatin1String("outbound-rtp")) {
            // The SSRC map overrides any kind webrtcbin gave, because insert replaces the value. A
            // report without an ssrc reads as 0, which matches only a stream that really had SSRC
            // 0. An SSRC not in the map keeps webrtcbin's kind, if it gave one.
            const auto known = kinds.find(report.values.value(QStringLiteral("ssrc")).toUInt());
            if (known != kinds.end())
                report.values.insert(QStringLiteral("kind"), known->second);
            // mediaType mirrors kind, whichever source the kind came from.
            if (report.values.contains(QStringLiteral("kind")))
                report.values.insert(QStringLiteral("mediaType"), report.values.value(QStringLiteral("kind")));
        }
        reports.push_back(std::move(report));
    }
    return reports;
}

namespace {

// Width and height are added only when both are positive. The frame rate and count are added only
// once at least one frame has been counted, so a stream that has not yet shown a frame gets
// neither.
void addFrameFigures(QVariantMap &values, const FrameMeter::Figures &f, const char *countName)
{
    if (f.width > 0 && f.height > 0) {
        values.insert(QStringLiteral("frameWidth"), f.width);
        values.insert(QStringLiteral("frameHeight"), f.height);
    }
    if (f.frames > 0) {
        values.insert(QStringLiteral("framesPerSecond"), f.framesPerSecond);
        values.insert(QString::fromLatin1(countName), f.frames);
    }
}

} // namespace

void addVideoFigures(std::vector<StatsReport> &reports, const Taps &taps, qint64 nowMs)
{
    // Each meter is read once at the same nowMs, so every video report shares one snapshot.
    const FrameMeter::Figures captured = taps.capturedVideo->figures(nowMs);
    const FrameMeter::Figures encoded = taps.encodedVideo->figures(nowMs);
    const FrameMeter::Figures received = taps.receivedVideo->figures(nowMs);
    for (StatsReport &report : reports) {
        if (report.values.value(QStringLiteral("kind")).toString() != QLatin1String("video"))
            continue;
        if (report.type == QLatin1String("outbound-rtp")) {
            addFrameFigures(report.values, encoded, "framesEncoded");
            // With 30 captured fps, 23 encoded fps gives 115 < 120, so "cpu"; 24 encoded fps gives
            // 120, not below 120, so "none". Below 5 captured fps the reason is always "none".
            const bool behind = captured.framesPerSecond >= 5 && encoded.framesPerSecond * 5 < captured.framesPerSecond * 4;
            report.values.insert(QStringLiteral("qualityLimitationReason"), behind ? QStringLiteral("cpu") : QStringLiteral("none"));
        } else if (report.type == QLatin1String("inbound-rtp")) {
            addFrameFigures(report.values, received, "framesDecoded");
        }
    }
}

void addAudioLevels(std::vector<StatsReport> &reports, double remoteLevel,
                    const std::vector<std::shared_ptr<MediaTrack>> &senders)
{
    for (StatsReport &report : reports) {
        // Every inbound audio report gets the same remoteLevel.
        if (report.type == QLatin1String("inbound-rtp")
            && report.values.value(QStringLiteral("kind")).toString() == QLatin1String("audio"))
            report.values.insert(QStringLiteral("audioLevel"), remoteLevel);
    }
    for (const auto &t : senders) {
        // Senders that are not LocalTrack fail the cast and are skipped, as are stopped tracks and
        // video tracks.
        auto local = std::dynamic_pointer_cast<LocalTrack>(t);
        if (!local || local->stopped() || local->kind() != QLatin1String("audio"))
            continue;
        StatsReport source;
        source.type = QStringLiteral("media-source");
        // The id is built from the track id, so each audio sender gets one media-source report.
        source.id = QStringLiteral("media-source-") + local->id();
        source.values.insert(QStringLiteral("kind"), QStringLiteral("audio"));
        source.values.insert(QStringLiteral("trackIdentifier"), local->id());
        source.values.insert(QStringLiteral("audioLevel"), local->enabled() ? local->audioLevel() : 0.0);
        reports.push_back(std::move(source));
    }
}

} // namespace tellwick::gst
