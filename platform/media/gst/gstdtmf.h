#pragma once

#include <QObject>
#include <QString>

typedef struct _GstElement GstElement;

namespace tellwick::gst {

// The keypad tones of one connection as RFC 4733 telephone events, made by
// the audio sender's rtpdtmfsrc: one tone at a time in the order asked for,
// each a start event, 100 ms, a stop event and 70 ms of quiet. Its timers
// run on the UI thread and go with the queue.
class ToneQueue
{
public:
    // The sender's rtpdtmfsrc (it lives as long as the pipeline); null until
    // audio is sent.
    void setSource(GstElement *source) { m_source = source; }
    // The telephone-event payload type the peer takes (-1: none), sent at
    // `clockRate` from now on.
    void usePayload(int payloadType, int clockRate);
    int payload() const { return m_payload; }
    // Queues `tone` (0-9, *, #, A-D); false, with nothing queued, for any
    // other character, or without a source or a payload type.
    bool push(QChar tone);
    // Drops what is queued; no event goes out after this.
    void stop();

private:
    void playNext();
    void send(int number, bool start);

    QObject m_timers; // the tone timers' context
    GstElement *m_source = nullptr;
    int m_payload = -1;
    QString m_queue;
    bool m_playing = false;
    bool m_stopped = false;
};

} // namespace tellwick::gst
