// What the harness publishes: a sine tone as its microphone and moving bars
// as its camera, made in code at real time.
import wrtc from '@roamhq/wrtc';

const { RTCAudioSource, RTCVideoSource } = wrtc.nonstandard;
const RATE = 48000;
const CHUNK = RATE / 100; // 10 ms, what RTCAudioSource takes
const AMPLITUDE = 0.3;

export class ToneSource {
    constructor(hz) {
        this.hz = hz;
        this.phase = 0;
        this.source = new RTCAudioSource();
        this.track = this.source.createTrack();
        this.started = Date.now();
        this.sent = 0; // chunks
        this.timer = setInterval(() => this.pump(), 10);
    }

    // Catches up to the wall clock, so timer jitter changes no pitch.
    pump() {
        const due = Math.floor((Date.now() - this.started) / 10);
        for (let n = 0; this.sent < due && n < 20; n++, this.sent++) {
            const samples = new Int16Array(CHUNK);
            const step = (2 * Math.PI * this.hz) / RATE;
            for (let i = 0; i < CHUNK; i++) {
                samples[i] = this.hz > 0 ? Math.round(Math.sin(this.phase) * AMPLITUDE * 32767) : 0;
                this.phase += step;
            }
            this.phase %= 2 * Math.PI;
            this.source.onData({ samples, sampleRate: RATE, bitsPerSample: 16, channelCount: 1, numberOfFrames: CHUNK });
        }
        if (this.sent < due) this.sent = due; // fell far behind: skip rather than burst
    }

    stop() {
        clearInterval(this.timer);
        this.track.stop();
    }
}

export class BarsSource {
    constructor(width, height, fps = 30) {
        this.width = width;
        this.height = height;
        this.source = new RTCVideoSource();
        this.track = this.source.createTrack();
        this.frame = 0;
        this.timer = setInterval(() => this.pump(), 1000 / fps);
    }

    pump() {
        const { width, height } = this;
        const ySize = width * height;
        const cSize = (width >> 1) * (height >> 1);
        const data = new Uint8ClampedArray(ySize + 2 * cSize);
        const shift = (this.frame++ * 4) % width;
        for (let y = 0; y < height; y++) {
            const row = y * width;
            for (let x = 0; x < width; x++) data[row + x] = (((x + shift) >> 5) & 1) ? 220 : 40;
        }
        data.fill(128, ySize);
        this.source.onFrame({ width, height, data });
    }

    stop() {
        clearInterval(this.timer);
        this.track.stop();
    }
}
