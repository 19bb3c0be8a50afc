// Calls from the softphone (the main screen state on the GStreamer engine) to
// baresip through the rig's Kamailio and rtpengine, on loopback: how long a
// call takes from its INVITE to the first sound heard, what one Opus call
// costs in CPU beside baresip, and whether resident memory grows over many
// calls. Run it through bench/callbench.sh, which starts the rig; it prints
// every figure and a summary against the targets. The exit code is 0 when the
// benchmark ran, whatever the figures; non-zero only when it could not run.

#include "baresip.h"
#include "rigphone.h"

#include "call/callsession.h"
#include "keypad/dialling.h"
#include "media/gst/gstmediabackend.h"
#include "recents/callhistory.h"
#include "records/activitylog.h"

#include <QCommandLineParser>
#include <QDir>
#include <QEventLoop>
#include <QJsonObject>
#include <QProcess>
#include <QTimer>

#include <gst/base/gstbasesink.h>
#include <gst/gst.h>

#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

using namespace tellwick;
using namespace tellwick::testing;

namespace {

qint64 nowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Moments of the call being placed, CLOCK_MONOTONIC in ns, 0 until seen.
// GStreamer's streaming threads set some of them.
struct Marks
{
    std::atomic<qint64> dial{0};
    std::atomic<qint64> webrtcMade{0};   // the call's webrtcbin is made
    std::atomic<qint64> gathered{0};     // its ICE gathering is complete
    std::atomic<qint64> invite{0};       // our first INVITE leaves (the 407 round trip follows)
    std::atomic<qint64> ok{0};           // its 200 OK arrives
    std::atomic<qint64> iceConnected{0}; // webrtcbin says "connected"
    std::atomic<qint64> firstDatagram{0}; // first non-STUN datagram out of nicesrc (DTLS)
    std::atomic<qint64> rtpIn{0};        // first decrypted RTP packet into the jitter buffer
    std::atomic<qint64> rtpOut{0};       // first packet out of the jitter buffer
    std::atomic<qint64> decoded{0};      // first decoded buffer at the playback sink
    std::atomic<qint64> heard{0};        // first decoded buffer above silence at the sink
    std::atomic<qint64> farEstablished{0}; // baresip's CALL_ESTABLISHED reaches us

    void reset()
    {
        for (auto *m : {&dial, &webrtcMade, &gathered, &invite, &ok, &iceConnected, &firstDatagram, &rtpIn, &rtpOut, &decoded, &heard,
                        &farEstablished})
            m->store(0);
    }
};
Marks marks;

void markOnce(std::atomic<qint64> &mark)
{
    qint64 zero = 0;
    mark.compare_exchange_strong(zero, nowNs());
}

// Above silence: a peak of -40 dBFS (baresip's tone is near full scale).
constexpr int heardPeak = 328;

// The playback sink of the calls: it drops what it gets, like the tests'
// fakesink, and notes the first decoded buffer and the first one above
// silence. Only S16LE is accepted, so the branch's audioconvert makes it.
struct BenchSink
{
    GstBaseSink parent;
};
struct BenchSinkClass
{
    GstBaseSinkClass parent_class;
};
G_DEFINE_TYPE(BenchSink, bench_sink, GST_TYPE_BASE_SINK)

// Notes the first decoded buffer at the playback sink, and the first one
// above silence (S16LE samples; other formats count as sound at once).
void noteSound(GstBuffer *buffer, bool s16)
{
    markOnce(marks.decoded);
    if (marks.heard.load() != 0)
        return;
    if (!s16) {
        markOnce(marks.heard);
        return;
    }
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return;
    const auto *samples = reinterpret_cast<const qint16 *>(map.data);
    int peak = 0;
    for (gsize i = 0; i < map.size / 2; ++i)
        peak = std::max(peak, std::abs(int(samples[i])));
    gst_buffer_unmap(buffer, &map);
    if (peak >= heardPeak)
        markOnce(marks.heard);
}

GstFlowReturn benchSinkRender(GstBaseSink *, GstBuffer *buffer)
{
    noteSound(buffer, true);
    return GST_FLOW_OK;
}

// The same on the way into the program's own playback sink (pulsesink).
GstPadProbeReturn soundIntoSink(GstPad *pad, GstPadProbeInfo *info, gpointer)
{
    bool s16 = false;
    if (GstCaps *caps = gst_pad_get_current_caps(pad)) {
        const gchar *format = gst_structure_get_string(gst_caps_get_structure(caps, 0), "format");
        s16 = format && qstrcmp(format, "S16LE") == 0;
        gst_caps_unref(caps);
    }
    noteSound(GST_PAD_PROBE_INFO_BUFFER(info), s16);
    return GST_PAD_PROBE_OK;
}

GstStaticPadTemplate benchSinkTemplate = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("audio/x-raw, format=(string)S16LE, layout=(string)interleaved"));

void bench_sink_class_init(BenchSinkClass *klass)
{
    GstElementClass *element = GST_ELEMENT_CLASS(klass);
    gst_element_class_set_static_metadata(element, "Call benchmark sink", "Sink/Audio",
                                          "Drops sound, noting when the first arrives", "Tellwick");
    gst_element_class_add_static_pad_template(element, &benchSinkTemplate);
    GST_BASE_SINK_CLASS(klass)->render = benchSinkRender;
}

void bench_sink_init(BenchSink *self)
{
    gst_base_sink_set_sync(GST_BASE_SINK(self), FALSE);
    gst_base_sink_set_async_enabled(GST_BASE_SINK(self), FALSE);
}

// A tracer whose only hook watches new elements: probes on the receiving
// path note the first datagram, the first packet into and out of the jitter
// buffer. Each probe removes itself after its first buffer.
struct BenchTracer
{
    GstTracer parent;
};
struct BenchTracerClass
{
    GstTracerClass parent_class;
};
G_DEFINE_TYPE(BenchTracer, bench_tracer, GST_TYPE_TRACER)
void bench_tracer_class_init(BenchTracerClass *) {}
void bench_tracer_init(BenchTracer *) {}

GstPadProbeReturn firstBuffer(GstPad *, GstPadProbeInfo *, gpointer mark)
{
    markOnce(*static_cast<std::atomic<qint64> *>(mark));
    return GST_PAD_PROBE_REMOVE;
}

void probeFirst(GstElement *element, const char *pad, std::atomic<qint64> &mark)
{
    if (GstPad *p = gst_element_get_static_pad(element, pad)) {
        gst_pad_add_probe(p, GST_PAD_PROBE_TYPE_BUFFER, firstBuffer, &mark, nullptr);
        gst_object_unref(p);
    }
}

// GStreamer elements and webrtcbins alive (made and not yet finalized).
std::atomic<int> liveElements{0};
std::atomic<int> liveWebrtc{0};

void elementGone(gpointer counter, GObject *) { --*static_cast<std::atomic<int> *>(counter); }

// The calls' pipelines (cleared by GLib when they are finalized), to tell a
// pipeline whose owner forgot it from one that something else holds.
std::mutex pipelinesMutex;
std::vector<GstElement **> pipelines;

void watchPipeline(GstElement *pipeline)
{
    auto **slot = new GstElement *(pipeline);
    g_object_add_weak_pointer(G_OBJECT(pipeline), reinterpret_cast<gpointer *>(slot));
    std::lock_guard lock(pipelinesMutex);
    pipelines.push_back(slot);
}

// "N alive: refcount R, state S" over the pipelines made so far.
QString pipelinesAlive()
{
    std::lock_guard lock(pipelinesMutex);
    std::map<QString, int> kinds;
    int alive = 0;
    int queued = 0;
    for (GstElement **slot : pipelines) {
        if (!*slot)
            continue;
        ++alive;
        GstState state = GST_STATE_VOID_PENDING;
        gst_element_get_state(*slot, &state, nullptr, 0);
        // Messages left on the pipeline's bus hold references to their
        // sources; counted here by taking them off (the end of the run).
        if (GstBus *bus = gst_element_get_bus(*slot)) {
            while (GstMessage *m = gst_bus_pop(bus)) {
                ++queued;
                gst_message_unref(m);
            }
            gst_object_unref(bus);
        }
        ++kinds[QStringLiteral("refcount %1, %2").arg(GST_OBJECT_REFCOUNT_VALUE(*slot)).arg(
            QString::fromUtf8(gst_element_state_get_name(state)))];
    }
    QStringList out;
    for (const auto &[kind, n] : kinds)
        out << QStringLiteral("%1 with %2").arg(n).arg(kind);
    return QStringLiteral("%1 of %2 pipelines alive%3%4; %5 messages were left on their buses")
        .arg(alive)
        .arg(pipelines.size())
        .arg(out.isEmpty() ? QString() : QStringLiteral(": "))
        .arg(out.join(QStringLiteral("; ")))
        .arg(queued);
}

void onGatheringState(GObject *webrtc, GParamSpec *, gpointer)
{
    int state = 0;
    g_object_get(webrtc, "ice-gathering-state", &state, nullptr);
    if (state == 2) // GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE
        markOnce(marks.gathered);
}

// With --jitter-latency: webrtcbin's "latency" (its jitter buffers' delay,
// 200 ms by default) for every connection, set as webrtcbin is made.
int jitterLatencyMs = -1;
// With --faststart: the jitter buffers' "faststart-min-packets" (start
// passing packets after that many in sequence instead of waiting for the
// latency), set as each is made.
int faststartPackets = -1;

void onElementNew(GObject *, GstClockTime, GstElement *element)
{
    GstElementFactory *factory = gst_element_get_factory(element);
    if (!factory)
        return;
    const char *name = GST_OBJECT_NAME(factory);
    ++liveElements;
    g_object_weak_ref(G_OBJECT(element), elementGone, &liveElements);
    if (qstrcmp(name, "pipeline") == 0)
        watchPipeline(element);
    if (qstrcmp(name, "webrtcbin") == 0) {
        ++liveWebrtc;
        g_object_weak_ref(G_OBJECT(element), elementGone, &liveWebrtc);
        markOnce(marks.webrtcMade);
        g_signal_connect(element, "notify::ice-gathering-state", G_CALLBACK(onGatheringState), nullptr);
        if (jitterLatencyMs >= 0)
            g_object_set(element, "latency", guint(jitterLatencyMs), nullptr);
    } else if (qstrcmp(name, "nicesrc") == 0) {
        probeFirst(element, "src", marks.firstDatagram);
    } else if (qstrcmp(name, "rtpjitterbuffer") == 0) {
        // The engine sets its own value when the jitter buffer joins the
        // pipeline, after this; the trial's value goes in just before the
        // first packet, which is when the fast start is decided.
        if (faststartPackets >= 0)
            if (GstPad *sink = gst_element_get_static_pad(element, "sink")) {
                gst_pad_add_probe(
                    sink, GST_PAD_PROBE_TYPE_BUFFER,
                    [](GstPad *pad, GstPadProbeInfo *, gpointer) {
                        if (GstElement *jitter = gst_pad_get_parent_element(pad)) {
                            g_object_set(jitter, "faststart-min-packets", guint(faststartPackets), nullptr);
                            gst_object_unref(jitter);
                        }
                        return GST_PAD_PROBE_REMOVE;
                    },
                    nullptr, nullptr);
                gst_object_unref(sink);
            }
        probeFirst(element, "sink", marks.rtpIn);
        probeFirst(element, "src", marks.rtpOut);
    } else if (qstrcmp(name, "pulsesink") == 0) {
        // Only calls' playback reaches a pulsesink here (no sounds play).
        if (GstPad *p = gst_element_get_static_pad(element, "sink")) {
            gst_pad_add_probe(p, GST_PAD_PROBE_TYPE_BUFFER, soundIntoSink, nullptr, nullptr);
            gst_object_unref(p);
        }
    }
}

// --- figures -------------------------------------------------------------

double ms(qint64 from, qint64 to) { return from && to ? double(to - from) / 1e6 : -1; }

struct Spread
{
    double median = -1, min = -1, max = -1, p95 = -1;
};

Spread spread(std::vector<double> v)
{
    v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return x < -1e5; }), v.end());
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    // Nearest rank.
    const double p95 = v[std::min(n - 1, std::size_t(std::ceil(0.95 * double(n))) - 1)];
    return {median, v.front(), v.back(), p95};
}

QString kb(qint64 v) { return QString::number(double(v) / 1024.0, 'f', 1) + QStringLiteral(" MB"); }

// A field of /proc/PID/status or /proc/PID/smaps_rollup in kB, -1 if absent.
qint64 procKb(const QString &file, const char *field)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// utime + stime of a process (all its threads), in clock ticks.
qint64 cpuTicks(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = f.readAll();
    // Fields after the command name, which is in parentheses and may hold spaces.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // fields[0] is field 3 (state): utime is field 14, stime field 15.
    return fields.size() > 13 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
}

// Time on CPU of a process's current threads in ns (schedstat), a
// finer-grained cross-check of the ticks.
qint64 cpuNs(qint64 pid)
{
    qint64 total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(tid + QStringLiteral("/schedstat")));
        if (f.open(QIODevice::ReadOnly))
            total += f.readAll().split(' ').value(0).toLongLong();
    }
    return total;
}

// CPU ticks of each thread of a process, by thread id, with its name.
std::map<qint64, std::pair<QString, qint64>> threadTicks(qint64 pid)
{
    std::map<qint64, std::pair<QString, qint64>> out;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(tasks.filePath(tid + QStringLiteral("/stat")));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = f.readAll();
        const QString name = QString::fromUtf8(text.mid(text.indexOf('(') + 1, text.lastIndexOf(')') - text.indexOf('(') - 1));
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 13)
            out[tid.toLongLong()] = {name, fields[11].toLongLong() + fields[12].toLongLong()};
    }
    return out;
}

// The busiest threads between two readings, "name pct%" by thread.
QString busiestThreads(const std::map<qint64, std::pair<QString, qint64>> &before,
                       const std::map<qint64, std::pair<QString, qint64>> &after, double ticksPerPercent, int count)
{
    std::vector<std::pair<double, QString>> threads;
    for (const auto &[tid, entry] : after) {
        const auto was = before.find(tid);
        const qint64 used = entry.second - (was == before.end() ? 0 : was->second.second);
        if (used > 0)
            threads.push_back({double(used) / ticksPerPercent, entry.first});
    }
    std::sort(threads.begin(), threads.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
    QStringList out;
    for (int i = 0; i < int(threads.size()) && i < count; ++i)
        out << QStringLiteral("%1 %2%").arg(threads[i].second).arg(threads[i].first, 0, 'f', 2);
    return out.join(QStringLiteral(", "));
}

// Runs the event loop until `done` holds or `timeoutMs` passes; looks every
// 2 ms. Only waits: the moments measured are taken where they happen.
bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer look;
    look.setInterval(2);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    look.start();
    loop.exec();
    return done();
}

void idle(int msToWait)
{
    QEventLoop loop;
    QTimer::singleShot(msToWait, &loop, &QEventLoop::quit);
    loop.exec();
}

// The rtpmap lines of the audio section of an SDP body ("opus/48000/2", ...).
QStringList audioCodecs(const QByteArray &message)
{
    QStringList out;
    bool audio = false;
    for (const QByteArray &raw : message.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith("m="))
            audio = line.startsWith("m=audio");
        else if (audio && line.startsWith("a=rtpmap:"))
            out << QString::fromUtf8(line.mid(line.indexOf(' ') + 1));
        else if (audio && line.startsWith("a=fmtp:"))
            out << QStringLiteral("  fmtp ") + QString::fromUtf8(line.mid(line.indexOf(' ') + 1));
    }
    return out;
}

bool isInviteResponse(const QByteArray &frame, const char *status)
{
    if (!frame.startsWith(QByteArray("SIP/2.0 ") + status))
        return false;
    for (const QByteArray &line : frame.split('\n')) {
        const QByteArray l = line.trimmed().toLower();
        if (l.startsWith("cseq:"))
            return l.endsWith(" invite");
        if (l.isEmpty())
            break;
    }
    return false;
}

struct Bench
{
    bool testEngine = false;
    std::unique_ptr<Phone> phone;
    gst::GstMediaBackend *engine = nullptr;
    // baresip as the far end: auto-answer, sending a 1 kHz tone; what it
    // decodes goes nowhere (no file, no device), so its CPU is the call's
    // alone. Line 1003 as it comes; line 1004, called for the CPU figure,
    // puts its microphone through noise suppression and gain control as
    // ours does, so both ends do the same work there. Registered for long
    // enough not to renew during the run.
    struct FarEnd
    {
        QString line;
        testing::Baresip baresip;
    };
    FarEnd plainFar{QStringLiteral("1003"), testing::Baresip{testing::Baresip::Options{false, 600, false}}};
    FarEnd processingFar{QStringLiteral("1004"), testing::Baresip{testing::Baresip::Options{false, 600, true}}};
    // A desk phone: G.711 (PCMU) alone, its microphone processed likewise.
    FarEnd narrowFar{QStringLiteral("1005"),
                     testing::Baresip{testing::Baresip::Options{false, 600, true, {QStringLiteral("g711")}, QStringLiteral("PCMU")}}};
    FarEnd *far = &plainFar;
    int farEvents(const QString &type) const { return int(far->baresip.eventTypes().count(type)); }
    QByteArray lastAnswer; // the last 200 OK to an INVITE, with its SDP
    int calls = 0;
    std::vector<QPointer<QObject>> callObjects; // each call's SipCall, null once deleted
    QString problem; // why a call did not go through

    int callObjectsAlive() const
    {
        return int(std::count_if(callObjects.begin(), callObjects.end(), [](const auto &p) { return !p.isNull(); }));
    }

    QString start()
    {
        const QString gstProblem = gst::GstMediaBackend::initialize();
        if (!gstProblem.isEmpty())
            return QStringLiteral("no media engine: ") + gstProblem;
        gst_element_register(nullptr, "tellwickbenchsink", GST_RANK_NONE, bench_sink_get_type());
        // Kept for the process's life: the tracing hooks hold it.
        gst_tracing_register_hook(GST_TRACER(g_object_new(bench_tracer_get_type(), nullptr)), "element-new",
                                  G_CALLBACK(onElementNew));

        // The program's engine (app/shell/appruntime.cpp): ICE gathered as
        // the program gathers (for a service on this machine, on loopback),
        // PulseAudio both ways. Or the tests' one:
        // ICE on 127.0.0.1 only, a test tone, the benchmark's sink.
        gst::GstMediaOptions options;
        if (testEngine) {
            options = gst::GstMediaOptions::forTests();
            options.audioSink = QStringLiteral("tellwickbenchsink");
        }
        auto backend = std::make_unique<gst::GstMediaBackend>(options);
        engine = backend.get();
        engine->waitForWarmUp();
        phone = std::make_unique<Phone>(std::make_unique<Scheduler>(), std::move(backend));
        // As the application does: the engine's diagnostics into the media
        // engine's log; the ICE state is also a mark.
        engine->setNativeLog([media = &phone->media](const NativeLogEvent &event) {
            if (event.message.startsWith(QLatin1String("ICE connection state: connected"))
                || event.message.startsWith(QLatin1String("ICE connection state: completed")))
                markOnce(marks.iceConnected);
            media->emitNativeLog(event);
        });
        QObject::connect(&phone->line().ua(), &SipUserAgent::sipTrace, &phone->line().ua(),
                         [this](bool outgoing, const QByteArray &frame) {
                             if (outgoing && frame.startsWith("INVITE ")) {
                                 markOnce(marks.invite);
                             } else if (!outgoing && isInviteResponse(frame, "200")) {
                                 markOnce(marks.ok);
                                 lastAnswer = frame;
                             }
                         });
        phone->fill(QStringLiteral("1001"), passwordOf(QStringLiteral("1001")));
        phone->line().connectLine();
        if (!waitUntil([&] { return phone->line().registered(); }, 10000))
            return QStringLiteral("line 1001 did not register: ") + phone->line().status();

        for (FarEnd *end : {&plainFar, &processingFar, &narrowFar}) {
            // baresip's view of the call, stamped as its event arrives.
            end->baresip.onEvent([](const QJsonObject &event) {
                if (event.value(QStringLiteral("type")).toString() == QLatin1String("CALL_ESTABLISHED"))
                    markOnce(marks.farEstablished);
            });
            const QString farProblem = end->baresip.start(end->line, passwordOf(end->line), rig("TELLWICK_RIG_UDP"),
                                                          rig("TELLWICK_RIG_DOMAIN"));
            if (!farProblem.isEmpty())
                return farProblem;
        }
        return {};
    }

    CallSession &call() { return *phone->state->call(); }

    // Places a call to baresip and waits for its sound; false (with
    // `problem`) when it does not come.
    bool placeCall()
    {
        marks.reset();
        const int established = farEvents(QStringLiteral("CALL_ESTABLISHED"));
        markOnce(marks.dial);
        phone->state->dialling()->number()->setText(far->line);
        phone->state->dialling()->placeCall(false);
        ++calls;
        const bool heard = waitUntil(
            [&] {
                return marks.heard.load() != 0
                    || call().callState() == CallState::Failed || call().callState() == CallState::Ended;
            },
            15000);
        if (!heard || marks.heard.load() == 0) {
            problem = QStringLiteral("call %1: no sound from baresip (call state %2, line status \"%3\")")
                          .arg(calls)
                          .arg(int(call().callState()))
                          .arg(phone->line().status());
            return false;
        }
        callObjects.emplace_back(call().call());
        // baresip's view of the call, for the breakdown.
        waitUntil([&] { return farEvents(QStringLiteral("CALL_ESTABLISHED")) > established; }, 5000);
        return true;
    }

    bool hangUp()
    {
        const int closed = farEvents(QStringLiteral("CALL_CLOSED"));
        call().hangup();
        const bool ended = waitUntil(
            [&] { return !call().hasCall() && farEvents(QStringLiteral("CALL_CLOSED")) > closed; }, 10000);
        if (!ended)
            problem = QStringLiteral("call %1 did not end on both sides").arg(calls);
        // The test fixture keeps every SIP message it saw (about 15 KB a
        // call); that is the benchmark's memory, not the softphone's.
        phone->trace = {};
        // What the call left to delete later goes now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        idle(100);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return ended;
    }
};

struct Memory
{
    int calls = 0;
    qint64 rssKb = -1, pssKb = -1, heapKb = -1;
    qint64 anonKb = -1, fileKb = -1; // VmRSS split: anonymous pages (heap, stacks) and mapped files (libraries)
    int elements = 0, webrtcbins = 0, callObjects = 0;
    int historyRecords = 0, logLines = 0; // the two records the screen keeps, each capped
    int quarks = 0;                        // GLib's interned strings, which are never freed
};

// How many GQuarks exist: they are numbered from 1 up, and
// g_quark_to_string() gives null past the last.
int quarkCount()
{
    GQuark high = 1;
    while (g_quark_to_string(high))
        high *= 2;
    GQuark low = high / 2; // exists (or 0)
    while (high - low > 1) {
        const GQuark mid = low + (high - low) / 2;
        if (g_quark_to_string(mid))
            low = mid;
        else
            high = mid;
    }
    return int(low);
}

Memory memoryNow(const Bench &bench)
{
    Memory m;
    m.calls = bench.calls;
    m.callObjects = bench.callObjectsAlive();
    m.historyRecords = bench.phone->state->history()->count();
    m.logLines = int(bench.phone->state->log()->lines().size());
    m.quarks = quarkCount();
    m.rssKb = procKb(QStringLiteral("/proc/self/status"), "VmRSS");
    m.pssKb = procKb(QStringLiteral("/proc/self/smaps_rollup"), "Pss");
    m.anonKb = procKb(QStringLiteral("/proc/self/status"), "RssAnon");
    m.fileKb = procKb(QStringLiteral("/proc/self/status"), "RssFile");
    const struct mallinfo2 info = mallinfo2();
    m.heapKb = qint64(info.uordblks / 1024);
    m.elements = liveElements.load();
    m.webrtcbins = liveWebrtc.load();
    return m;
}

struct Target
{
    QString figure;
    QString value;
    QString target;
    bool met;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each line as it comes, also into a pipe or file
    QCommandLineParser args;
    args.setApplicationDescription(QStringLiteral("Call set-up time, CPU of a call and memory over many calls"));
    args.addHelpOption();
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Timed calls after the warm-up."),
                                        QStringLiteral("N"), QStringLiteral("40"));
    const QCommandLineOption narrowRunsOption(
        QStringLiteral("g711-runs"),
        QStringLiteral("Timed calls to the G.711 phone (default: as --runs; its baresip, with speex's preprocessor, drops calls after 40 or so)."),
        QStringLiteral("N"));
    const QCommandLineOption cpuOption(QStringLiteral("cpu-seconds"), QStringLiteral("Length of the CPU window."),
                                       QStringLiteral("S"), QStringLiteral("10"));
    const QCommandLineOption callsOption(QStringLiteral("calls"),
                                         QStringLiteral("Calls in all, for the memory figure (at least runs + 2)."),
                                         QStringLiteral("N"), QStringLiteral("100"));
    const QCommandLineOption latencyOption(
        QStringLiteral("jitter-latency"),
        QStringLiteral("Set webrtcbin's jitter buffer latency (default: leave the engine's), to try a change."),
        QStringLiteral("MS"));
    const QCommandLineOption faststartOption(
        QStringLiteral("faststart"),
        QStringLiteral("Set the jitter buffers' faststart-min-packets (default: leave the engine's), to try a change."),
        QStringLiteral("N"));
    const QCommandLineOption testEngineOption(
        QStringLiteral("test-engine"),
        QStringLiteral("Run the engine as the tests do (ICE on 127.0.0.1, a test tone, no sound device) instead of as the program does."));
    const QCommandLineOption farDtlsOption(
        QStringLiteral("far-dtls"),
        QStringLiteral("Make rtpengine take this DTLS role toward us (passive: it is the DTLS server, we the client), to try a change."),
        QStringLiteral("passive|active"));
    const QCommandLineOption memoryEveryOption(
        QStringLiteral("memory-every"),
        QStringLiteral("Also read the memory figures every N calls (default: at the quarters only)."), QStringLiteral("N"));
    const QCommandLineOption settleOption(
        QStringLiteral("settle"),
        QStringLiteral("After the last call, wait S seconds more and read the memory again (what timers release)."),
        QStringLiteral("S"));
    const QCommandLineOption clearHistoryOption(
        QStringLiteral("clear-history-every"),
        QStringLiteral("In the memory section, empty the call history every N calls, so that it never reaches its cap (a trial)."),
        QStringLiteral("N"));
    args.addOptions({runsOption, cpuOption, callsOption, latencyOption, faststartOption, testEngineOption, narrowRunsOption,
                     farDtlsOption, memoryEveryOption, settleOption, clearHistoryOption});
    args.process(app);
    const int runs = std::max(1, args.value(runsOption).toInt());
    const int cpuSeconds = std::max(1, args.value(cpuOption).toInt());
    const int narrowRuns = args.isSet(narrowRunsOption) ? std::max(1, args.value(narrowRunsOption).toInt()) : runs;
    const int totalCalls = std::max(runs + 2, args.value(callsOption).toInt());
    const int memoryEvery = std::max(0, args.value(memoryEveryOption).toInt());
    const int settleSeconds = std::max(0, args.value(settleOption).toInt());
    const int clearHistoryEvery = std::max(0, args.value(clearHistoryOption).toInt());
    if (args.isSet(latencyOption))
        jitterLatencyMs = std::max(0, args.value(latencyOption).toInt());
    if (args.isSet(faststartOption))
        faststartPackets = std::max(0, args.value(faststartOption).toInt());

    if (args.isSet(farDtlsOption)) {
        const QString role = args.value(farDtlsOption);
        if (QProcess::execute(qEnvironmentVariable("TELLWICK_RIG_CTL"), {QStringLiteral("dtls"), role}) != 0) {
            std::fprintf(stderr, "callbench: cannot run: the rig did not take the DTLS role \"%s\"\n", qPrintable(role));
            return 1;
        }
    }

    Bench bench;
    bench.testEngine = args.isSet(testEngineOption);
    const QString problem = bench.start();
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "callbench: cannot run: %s\n", qPrintable(problem));
        return 1;
    }
    const auto fail = [&] {
        std::fprintf(stderr, "callbench: cannot run: %s\n", qPrintable(bench.problem));
        std::fprintf(stderr, "--- our activity log ---\n%s\n--- baresip ---\n%s\n",
                     qPrintable(bench.phone->state->log()->lines().mid(std::max<qsizetype>(0, bench.phone->state->log()->lines().size() - 40)).join(u'\n')),
                     bench.far->baresip.output().right(3000).constData());
        return 1;
    };
    std::printf("Calls from line 1001 (GStreamer engine, WSS) to baresip (lines 1003 to 1005, UDP, auto-answer,\n"
                "1 kHz tone) through Kamailio and rtpengine on loopback. Times from CLOCK_MONOTONIC.\n");
    std::printf("%s\n", bench.testEngine ? "TRIAL: the engine as the tests run it (ICE on 127.0.0.1 only, test tone, the benchmark's sink)"
                                         : "The engine as the program makes it: ICE gathered as the program gathers, PulseAudio microphone and playback.");
    if (jitterLatencyMs >= 0)
        std::printf("TRIAL: webrtcbin latency set to %d ms by the benchmark (not the engine's own setting)\n", jitterLatencyMs);
    if (faststartPackets >= 0)
        std::printf("TRIAL: jitter buffers' faststart-min-packets set to %d by the benchmark\n", faststartPackets);
    if (args.isSet(farDtlsOption))
        std::printf("TRIAL: rtpengine takes the DTLS role \"%s\" toward us (the rig's setting, not its own choice)\n",
                    qPrintable(args.value(farDtlsOption)));
    std::printf("\n");

    // --- call set-up ---
    std::vector<Memory> memory;
    if (!bench.placeCall())
        return fail();
    std::printf("warm-up call: INVITE to first sound %.1f ms (dial to INVITE %.1f ms)\n",
                ms(marks.invite, marks.heard), ms(marks.dial, marks.invite));
    const QStringList codecs = audioCodecs(bench.lastAnswer);
    if (!bench.hangUp())
        return fail();
    memory.push_back(memoryNow(bench));

    struct Row
    {
        const char *name;
        std::atomic<qint64> Marks::*from;
        std::atomic<qint64> Marks::*to;
        std::vector<double> values;
    };
    std::vector<Row> rows = {
        {"dial pressed -> INVITE sent (media, offer, ICE gathering)", &Marks::dial, &Marks::invite, {}},
        {"  dial pressed -> webrtcbin made", &Marks::dial, &Marks::webrtcMade, {}},
        {"  webrtcbin made -> ICE gathering complete", &Marks::webrtcMade, &Marks::gathered, {}},
        {"  ICE gathering complete -> INVITE sent", &Marks::gathered, &Marks::invite, {}},
        {"INVITE sent -> 200 OK received (407 + auth INVITE, baresip answers)", &Marks::invite, &Marks::ok, {}},
        {"200 OK -> ICE connected", &Marks::ok, &Marks::iceConnected, {}},
        {"INVITE sent -> first DTLS datagram from rtpengine", &Marks::invite, &Marks::firstDatagram, {}},
        {"ICE connected -> first RTP into the jitter buffer (DTLS)", &Marks::iceConnected, &Marks::rtpIn, {}},
        {"first RTP in -> first RTP out of the jitter buffer", &Marks::rtpIn, &Marks::rtpOut, {}},
        {"jitter buffer out -> first decoded buffer at the sink", &Marks::rtpOut, &Marks::decoded, {}},
        {"first decoded buffer -> first above silence", &Marks::decoded, &Marks::heard, {}},
        {"INVITE sent -> baresip's CALL_ESTABLISHED (as it reaches us)", &Marks::invite, &Marks::farEstablished, {}},
        {"INVITE sent -> first decoded buffer", &Marks::invite, &Marks::decoded, {}},
        {"INVITE sent -> first sound heard  [the figure]", &Marks::invite, &Marks::heard, {}},
    };
    std::printf("\n1. Call set-up, %d calls after the warm-up:\n", runs);
    std::printf("   call  dial>INV  INV>200  200>ICE  ICE>RTP  jbuf in>out  out>dec  INV>decoded  INV>heard\n");
    for (int i = 1; i <= runs; ++i) {
        if (!bench.placeCall())
            return fail();
        for (Row &r : rows)
            r.values.push_back(ms((marks.*(r.from)).load(), (marks.*(r.to)).load()));
        std::printf("   %4d  %8.1f  %7.1f  %7.1f  %7.1f  %11.1f  %7.1f  %11.1f  %9.1f\n", i, ms(marks.dial, marks.invite),
                    ms(marks.invite, marks.ok), ms(marks.ok, marks.iceConnected), ms(marks.iceConnected, marks.rtpIn),
                    ms(marks.rtpIn, marks.rtpOut), ms(marks.rtpOut, marks.decoded), ms(marks.invite, marks.decoded),
                    ms(marks.invite, marks.heard));
        if (!bench.hangUp())
            return fail();
    }
    std::printf("\n   where the time goes (median, min-max ms; -1: not seen):\n");
    for (const Row &r : rows) {
        const Spread s = spread(r.values);
        std::printf("   %-68s %7.1f  (%.1f-%.1f)\n", r.name, s.median, s.min, s.max);
    }
    const Spread setup = spread(rows.back().values);
    std::printf("   INVITE to first sound: median %.1f ms, 95th percentile %.1f ms, max %.1f ms over %d calls\n", setup.median,
                setup.p95, setup.max, runs);
    std::printf("   codec in baresip's answer: %s\n", qPrintable(codecs.join(QStringLiteral("; "))));

    // --- CPU of one call ---
    std::printf("\n2. CPU of one established call over %d s (to line %s, whose microphone is processed like ours):\n",
                cpuSeconds, qPrintable(bench.processingFar.line));
    bench.far = &bench.processingFar;
    const int closedBefore = bench.farEvents(QStringLiteral("CALL_CLOSED"));
    if (!bench.placeCall())
        return fail();
    idle(2000); // past the start of the call
    const long hz = sysconf(_SC_CLK_TCK);
    const qint64 us = QCoreApplication::applicationPid();
    const qint64 them = bench.far->baresip.pid();
    const qint64 ourTicks0 = cpuTicks(us), theirTicks0 = cpuTicks(them);
    const qint64 ourNs0 = cpuNs(us), theirNs0 = cpuNs(them);
    const auto ourThreads0 = threadTicks(us), theirThreads0 = threadTicks(them);
    const qint64 wall0 = nowNs();
    idle(cpuSeconds * 1000);
    const qint64 wall = nowNs() - wall0;
    const qint64 ourTicks = cpuTicks(us) - ourTicks0, theirTicks = cpuTicks(them) - theirTicks0;
    const qint64 ourNs = cpuNs(us) - ourNs0, theirNs = cpuNs(them) - theirNs0;
    const auto ourThreads = threadTicks(us), theirThreads = threadTicks(them);
    const bool stillUp = bench.call().callState() == CallState::Confirmed && bench.farEvents(QStringLiteral("CALL_CLOSED")) == closedBefore;
    if (!bench.hangUp())
        return fail();
    bench.far = &bench.plainFar;
    if (!stillUp) {
        bench.problem = QStringLiteral("the call ended during the CPU window");
        return fail();
    }
    const double ourPct = 100.0 * double(ourTicks) / double(hz) / (double(wall) / 1e9);
    const double theirPct = 100.0 * double(theirTicks) / double(hz) / (double(wall) / 1e9);
    const double ourPctNs = 100.0 * double(ourNs) / double(wall);
    const double theirPctNs = 100.0 * double(theirNs) / double(wall);
    const double ratio = theirPct > 0 ? ourPct / theirPct : -1;
    std::printf("   ours (utime+stime):    %5.2f %% of one core   (threads' schedstat: %5.2f %%)\n", ourPct, ourPctNs);
    std::printf("   baresip (utime+stime): %5.2f %% of one core   (threads' schedstat: %5.2f %%)\n", theirPct, theirPctNs);
    std::printf("   ratio ours / baresip:  %.2f (schedstat: %.2f)\n", ratio, theirPctNs > 0 ? ourPctNs / theirPctNs : -1);
    const double ticksPerPercent = double(hz) * (double(wall) / 1e9) / 100.0;
    std::printf("   our busiest threads (%% of one core): %s\n",
                qPrintable(busiestThreads(ourThreads0, ourThreads, ticksPerPercent, 8)));
    std::printf("   baresip's busiest threads: %s\n", qPrintable(busiestThreads(theirThreads0, theirThreads, ticksPerPercent, 5)));

    // --- a G.711 call: set-up and CPU ---
    std::printf("\n2b. A call to a G.711 phone (line %s, PCMU only, microphone processed like ours):\n",
                qPrintable(bench.narrowFar.line));
    bench.far = &bench.narrowFar;
    std::vector<double> narrowSetup;
    QStringList narrowCodecs;
    for (int i = 1; i <= narrowRuns; ++i) {
        if (!bench.placeCall())
            return fail();
        narrowSetup.push_back(ms(marks.invite, marks.heard));
        narrowCodecs = audioCodecs(bench.lastAnswer);
        if (!bench.hangUp())
            return fail();
    }
    const Spread narrow = spread(narrowSetup);
    std::printf("   INVITE sent -> first sound heard, %d calls: median %.1f ms (%.1f-%.1f)\n", narrowRuns, narrow.median, narrow.min,
                narrow.max);
    std::printf("   codec in baresip's answer: %s\n", qPrintable(narrowCodecs.join(QStringLiteral("; "))));
    const int narrowClosed = bench.farEvents(QStringLiteral("CALL_CLOSED"));
    if (!bench.placeCall())
        return fail();
    idle(2000);
    const qint64 narrowOurs0 = cpuTicks(us), narrowTheirs0 = cpuTicks(bench.far->baresip.pid());
    const qint64 narrowWall0 = nowNs();
    idle(cpuSeconds * 1000);
    const double narrowWall = double(nowNs() - narrowWall0) / 1e9;
    const double narrowOurPct = 100.0 * double(cpuTicks(us) - narrowOurs0) / double(hz) / narrowWall;
    const double narrowTheirPct = 100.0 * double(cpuTicks(bench.far->baresip.pid()) - narrowTheirs0) / double(hz) / narrowWall;
    const bool narrowUp = bench.call().callState() == CallState::Confirmed
        && bench.farEvents(QStringLiteral("CALL_CLOSED")) == narrowClosed;
    if (!bench.hangUp())
        return fail();
    bench.far = &bench.plainFar;
    if (!narrowUp) {
        bench.problem = QStringLiteral("the G.711 call ended during the CPU window");
        return fail();
    }
    const double narrowRatio = narrowTheirPct > 0 ? narrowOurPct / narrowTheirPct : -1;
    std::printf("   CPU over %d s: ours %.2f %%, baresip %.2f %% of one core, ratio %.2f\n", cpuSeconds, narrowOurPct,
                narrowTheirPct, narrowRatio);

    // --- memory over many calls ---
    std::printf("\n3. Memory over %d sequential calls (each until baresip's tone is heard, then hung up):\n", totalCalls);
    std::vector<int> checkpoints = {totalCalls / 4, totalCalls / 2, 3 * totalCalls / 4};
    for (int c = memoryEvery; memoryEvery > 0 && c < totalCalls; c += memoryEvery)
        checkpoints.push_back(c);
    std::sort(checkpoints.begin(), checkpoints.end());
    checkpoints.erase(std::unique(checkpoints.begin(), checkpoints.end()), checkpoints.end());
    while (bench.calls < totalCalls) {
        if (!bench.placeCall() || !bench.hangUp())
            return fail();
        if (clearHistoryEvery > 0 && bench.calls % clearHistoryEvery == 0)
            bench.phone->state->history()->clearHistory();
        if (std::find(checkpoints.begin(), checkpoints.end(), bench.calls) != checkpoints.end())
            memory.push_back(memoryNow(bench));
    }
    idle(1000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    memory.push_back(memoryNow(bench));
    std::printf("   after call   VmRSS        (anon / files)       PSS          malloc in use  GStreamer elements alive (webrtcbins)"
                "  SipCalls alive  history records  log lines  GQuarks\n");
    for (const Memory &m : memory)
        std::printf("   %10d   %-11s  %-19s  %-11s  %-13s  %-37s  %-14d  %-15d  %-9d  %d\n", m.calls, qPrintable(kb(m.rssKb)),
                    qPrintable(kb(m.anonKb) + QStringLiteral(" / ") + kb(m.fileKb)), qPrintable(kb(m.pssKb)),
                    qPrintable(kb(m.heapKb)),
                    qPrintable(QStringLiteral("%1 (%2)").arg(m.elements).arg(m.webrtcbins)), m.callObjects, m.historyRecords,
                    m.logLines, m.quarks);
    const Memory &first = memory.front();
    const Memory &last = memory.back();
    const double growth = 100.0 * double(last.rssKb - first.rssKb) / double(first.rssKb);
    const double pssGrowth = 100.0 * double(last.pssKb - first.pssKb) / double(first.pssKb);
    std::printf("   %s\n", qPrintable(pipelinesAlive()));
    // Under GST_TRACERS=leaks(...): its list of live objects, into GStreamer's log.
    for (GList *t = gst_tracing_get_active_tracers(); t; t = t->next) {
        if (qstrcmp(G_OBJECT_TYPE_NAME(t->data), "GstLeaksTracer") == 0)
            g_signal_emit_by_name(t->data, "log-live-objects");
        gst_object_unref(t->data);
    }
    malloc_trim(0);
    const Memory trimmed = memoryNow(bench);
    std::printf("   growth from call %d to call %d: VmRSS %+.1f %%, PSS %+.1f %%, malloc in use %+.1f MB\n", first.calls,
                last.calls, growth, pssGrowth, double(last.heapKb - first.heapKb) / 1024.0);
    std::printf("   after malloc_trim(0): VmRSS %s (what the allocator kept but did not use)\n",
                qPrintable(kb(trimmed.rssKb)));
    Memory before = trimmed; // the reading the history's share is taken from
    if (settleSeconds > 0) {
        idle(settleSeconds * 1000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const Memory settled = memoryNow(bench);
        std::printf("   %d s later: malloc in use %s (%+.1f MB), VmRSS %s (anon %s)\n", settleSeconds, qPrintable(kb(settled.heapKb)),
                    double(settled.heapKb - trimmed.heapKb) / 1024.0, qPrintable(kb(settled.rssKb)), qPrintable(kb(settled.anonKb)));
        before = settled;
    }
    // What the capped records hold: the history is emptied as the screen's
    // "clear" does (and saved), then malloc is read again.
    const int records = bench.phone->state->history()->count();
    bench.phone->state->history()->clearHistory();
    idle(1000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    malloc_trim(0);
    const Memory cleared = memoryNow(bench);
    std::printf("   after clearing the call history (%d records): malloc in use %s (%+.1f MB), VmRSS %s\n", records,
                qPrintable(kb(cleared.heapKb)), double(cleared.heapKb - before.heapKb) / 1024.0, qPrintable(kb(cleared.rssKb)));

    // --- summary ---
    const std::vector<Target> targets = {
        {QStringLiteral("call set-up, INVITE to first sound (median)"), QString::number(setup.median, 'f', 1) + QStringLiteral(" ms"),
         QStringLiteral("< 90 ms"), setup.median >= 0 && setup.median < 90},
        {QStringLiteral("call set-up, 95th percentile"), QString::number(setup.p95, 'f', 1) + QStringLiteral(" ms"),
         QStringLiteral("< 150 ms"), setup.p95 >= 0 && setup.p95 < 150},
        {QStringLiteral("call set-up, slowest call"), QString::number(setup.max, 'f', 1) + QStringLiteral(" ms"),
         QStringLiteral("<= 300 ms"), setup.max >= 0 && setup.max <= 300},
        {QStringLiteral("CPU of one Opus call, ours / baresip"),
         QStringLiteral("%1 (%2 % / %3 %)").arg(ratio, 0, 'f', 2).arg(ourPct, 0, 'f', 2).arg(theirPct, 0, 'f', 2),
         QStringLiteral("<= 1.2"), ratio >= 0 && ratio <= 1.2},
        {QStringLiteral("G.711 call set-up, INVITE to first sound"), QString::number(narrow.median, 'f', 1) + QStringLiteral(" ms"),
         QStringLiteral("< 90 ms"), narrow.median >= 0 && narrow.median < 90},
        {QStringLiteral("CPU of one G.711 call, ours / baresip"),
         QStringLiteral("%1 (%2 % / %3 %)").arg(narrowRatio, 0, 'f', 2).arg(narrowOurPct, 0, 'f', 2).arg(narrowTheirPct, 0, 'f', 2),
         QStringLiteral("<= 1.2"), narrowRatio >= 0 && narrowRatio <= 1.2},
        {QStringLiteral("VmRSS growth, call %1 to call %2").arg(first.calls).arg(last.calls),
         QStringLiteral("%1 % (%2 -> %3)").arg(growth, 0, 'f', 1).arg(kb(first.rssKb), kb(last.rssKb)),
         QStringLiteral("<= 3 %"), growth <= 3},
    };
    std::printf("\nSummary\n");
    std::printf("   %-44s %-32s %-10s %s\n", "figure", "measured", "target", "");
    for (const Target &t : targets)
        std::printf("   %-44s %-32s %-10s %s\n", qPrintable(t.figure), qPrintable(t.value), qPrintable(t.target),
                    t.met ? "met" : "NOT met");

    bench.plainFar.baresip.stop();
    bench.processingFar.baresip.stop();
    bench.narrowFar.baresip.stop();
    bench.phone.reset();
    return 0;
}
