// What the harness measures on the media it receives: the dominant frequency
// and level of audio, and the size, count and blankness of video frames.
import wrtc from '@roamhq/wrtc';

const { RTCAudioSink, RTCVideoSink } = wrtc.nonstandard;
const KEEP = 4800; // samples analysed: 100 ms at 48 kHz

export class AudioProbe {
    constructor(track) {
        this.buffer = new Float32Array(KEEP);
        this.filled = 0;
        this.rate = 48000;
        this.sink = new RTCAudioSink(track);
        this.sink.ondata = ({ samples, sampleRate, channelCount = 1 }) => {
            this.rate = sampleRate;
            const frames = Math.floor(samples.length / channelCount);
            const take = Math.min(frames, KEEP);
            this.buffer.copyWithin(0, take);
            for (let i = 0; i < take; i++) this.buffer[KEEP - take + i] = samples[(frames - take + i) * channelCount] / 32768;
            this.filled = Math.min(KEEP, this.filled + take);
        };
    }

    // { hz, rms } over the last 100 ms; hz 0 when there is nothing to hear.
    read() {
        const x = this.buffer.subarray(KEEP - this.filled);
        if (x.length < 480) return { hz: 0, rms: 0 };
        let sum = 0;
        for (const v of x) sum += v * v;
        const rms = Math.sqrt(sum / x.length);
        if (rms < 0.005) return { hz: 0, rms: round(rms, 4) };
        return { hz: Math.round(dominant(x, this.rate)), rms: round(rms, 4) };
    }

    stop() {
        this.sink.stop();
    }
}

// The strongest frequency between 50 Hz and 4 kHz: a coarse Goertzel scan,
// then a finer one around the peak.
export function dominant(x, rate) {
    const power = (f) => {
        const w = (2 * Math.PI * f) / rate;
        const c = 2 * Math.cos(w);
        let s1 = 0;
        let s2 = 0;
        for (let i = 0; i < x.length; i++) {
            const s = x[i] + c * s1 - s2;
            s2 = s1;
            s1 = s;
        }
        return s1 * s1 + s2 * s2 - c * s1 * s2;
    };
    let best = 50;
    let bestPower = -1;
    for (let f = 50; f <= 4000; f += 10) {
        const p = power(f);
        if (p > bestPower) [best, bestPower] = [f, p];
    }
    for (let f = best - 10; f <= best + 10; f += 1) {
        const p = power(f);
        if (p > bestPower) [best, bestPower] = [f, p];
    }
    return best;
}

export class VideoProbe {
    constructor(track) {
        this.frames = 0;
        this.width = 0;
        this.height = 0;
        this.blank = true;
        this.sink = new RTCVideoSink(track);
        this.sink.onframe = ({ frame }) => {
            this.frames++;
            this.width = frame.width;
            this.height = frame.height;
            if (this.frames % 10 === 1) this.blank = isBlank(frame);
        };
    }

    read() {
        return { width: this.width, height: this.height, frames: this.frames, blank: this.frames === 0 || this.blank };
    }

    stop() {
        this.sink.stop();
    }
}

// A frame is blank when its luma barely varies (all black, all grey...).
function isBlank({ width, height, data }) {
    const n = width * height;
    let sum = 0;
    let sq = 0;
    let count = 0;
    for (let i = 0; i < n; i += 7) {
        sum += data[i];
        sq += data[i] * data[i];
        count++;
    }
    const mean = sum / count;
    return sq / count - mean * mean < 25;
}

function round(v, digits) {
    const f = 10 ** digits;
    return Math.round(v * f) / f;
}
