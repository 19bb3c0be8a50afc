/*
 * Plays queued keypad tones through the sender's rtpdtmfsrc. push checks and queues a tone and
 * starts playback if none is running. playNext sends a start event, a stop event 100 ms later and
 * the next tone 70 ms after that, chaining timers until the queue empties or stop is called.
 */
#include "media/gst/gstdtmf.h"

#include <gst/gst.h>

#include <QTimer>

namespace tellwick::gst {

namespace {

// Tone lengths follow GStreamer's own clock, the wall clock, so they are
// plain Qt timers rather than Scheduler ones.
constexpr int toneMs = 100;
constexpr int toneGapMs = 70;

// The position in the string is the event number: '5' gives 5, '*' 10, '#' 11, and 'a'
// (upper-cased) 12; any other character gives -1, which push refuses.
int dtmfNumber(QChar tone)
{
    static const QString tones = QStringLiteral("0123456789*#ABCD");
    return tones.indexOf(tone.toUpper());
}

} // namespace

void ToneQueue::usePayload(int payloadType, int clockRate)
{
    m_payload = payloadType;
    // A negative payload type is still stored, so push refuses tones, but it is never set on the
    // source.
    if (m_source && payloadType >= 0)
        g_object_set(m_source, "pt", guint(payloadType), "clock-rate", guint(clockRate), nullptr);
}

bool ToneQueue::push(QChar tone)
{
    if (!m_source || m_payload < 0 || dtmfNumber(tone) < 0)
        return false;
    m_queue += tone.toUpper();
    // Only an idle queue starts playing; while a tone plays, the timer chain picks up whatever is
    // added.
    if (!m_playing)
        playNext();
    return true;
}

void ToneQueue::stop()
{
    m_stopped = true;
    m_queue.clear();
}

void ToneQueue::playNext()
{
    if (m_queue.isEmpty() || m_stopped) {
        m_playing = false;
        return;
    }
    m_playing = true;
    const int number = dtmfNumber(m_queue.front());
    m_queue.remove(0, 1);
    send(number, true);
    // With m_timers as their context, the timers go when this object goes, so the captured this is
    // never used after that.
    QTimer::singleShot(toneMs, &m_timers, [this, number] {
        if (m_stopped)
            return;
        send(number, false);
        QTimer::singleShot(toneGapMs, &m_timers, [this] { playNext(); });
    });
}

void ToneQueue::send(int number, bool start)
{
    GstStructure *s = gst_structure_new("dtmf-event", "type", G_TYPE_INT, 1, "number", G_TYPE_INT, number, "volume",
                                        G_TYPE_INT, 25, "start", G_TYPE_BOOLEAN, start ? TRUE : FALSE, nullptr);
    GstPad *pad = gst_element_get_static_pad(m_source, "src");
    gst_pad_send_event(pad, gst_event_new_custom(GST_EVENT_CUSTOM_UPSTREAM, s));
    gst_object_unref(pad);
}

} // namespace tellwick::gst
