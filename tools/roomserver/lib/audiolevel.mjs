// The loudness of received audio, measured on the decoded samples: the RMS of
// the last window as a fraction of full scale.
import wrtc from '@roamhq/wrtc';

const { RTCAudioSink } = wrtc.nonstandard;
const WINDOW_MS = 300;

export class AudioLevel {
    constructor(track) {
        this.sink = new RTCAudioSink(track);
        this.chunks = []; // { at, sumSquares, count }
        this.sink.ondata = (data) => this.add(data);
    }

    add({ samples, channelCount = 1 }) {
        let sum = 0;
        for (let i = 0; i < samples.length; i += channelCount) {
            const v = samples[i] / 32768;
            sum += v * v;
        }
        const now = Date.now();
        this.chunks.push({ at: now, sum, count: Math.ceil(samples.length / channelCount) });
        while (this.chunks.length && this.chunks[0].at < now - WINDOW_MS) this.chunks.shift();
    }

    // 0..1; 0 when nothing arrived within the window.
    level() {
        const now = Date.now();
        while (this.chunks.length && this.chunks[0].at < now - WINDOW_MS) this.chunks.shift();
        let sum = 0;
        let count = 0;
        for (const c of this.chunks) {
            sum += c.sum;
            count += c.count;
        }
        return count ? Math.sqrt(sum / count) : 0;
    }

    stop() {
        this.sink.stop();
        this.chunks = [];
    }
}
