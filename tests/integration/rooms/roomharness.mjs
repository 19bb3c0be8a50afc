// Starts the room server and LiveKit's JavaScript client (tools/roomserver)
// as child processes, and waits on what they print. Inside tests/fixtures/in-netns
// the clients reach the server at 10.200.0.1; the control routes are asked on
// loopback.
import { spawn } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import path from 'node:path';
import readline from 'node:readline';
import { createRequire } from 'node:module';

const here = path.dirname(fileURLToPath(import.meta.url));
export const toolDir = path.resolve(here, '../../../tools/roomserver');
const { signToken } = await import(path.join(toolDir, 'lib/auth.mjs'));
// The packages come from the tool's own node_modules.
const toolRequire = createRequire(path.join(toolDir, 'package.json'));
export const WebSocket = toolRequire('ws');
export const lk = toolRequire('@livekit/protocol');
const wrtc = toolRequire('@roamhq/wrtc');

export const API_KEY = 'APItestkey';
export const API_SECRET = 'test-secret-0123456789';
export const HOST = '10.200.0.1';

const children = new Set();
const serverLogs = new Set(); // the log lines of each running server, for failure messages

function serverTail() {
    return [...serverLogs].map((log) => `server log:\n${log.slice(-40).join('\n')}`).join('\n');
}

export function stopAll() {
    for (const c of children) c.kill('SIGKILL');
    children.clear();
}

function track(child) {
    children.add(child);
    child.on('exit', () => children.delete(child));
    return child;
}

export async function startServer(extra = []) {
    const child = track(spawn(process.execPath, [path.join(toolDir, 'server.mjs'), '--port', '0', '--host', '0.0.0.0', '--api-key', API_KEY, ...extra],
        { stdio: ['ignore', 'pipe', 'pipe'], env: { ...process.env, LIVEKIT_API_SECRET: API_SECRET } }));
    const log = [];
    serverLogs.add(log);
    child.on('exit', () => serverLogs.delete(log));
    readline.createInterface({ input: child.stderr }).on('line', (l) => log.push(l));
    const port = await new Promise((resolve, reject) => {
        const timer = setTimeout(() => reject(new Error(`server did not start: ${log.join('\n')}`)), 10000);
        readline.createInterface({ input: child.stdout }).once('line', (l) => {
            clearTimeout(timer);
            resolve(JSON.parse(l).listening);
        });
        child.once('exit', (code) => reject(new Error(`server exited with ${code}: ${log.join('\n')}`)));
    });
    const control = `http://127.0.0.1:${port}`;
    return {
        port,
        child,
        log,
        url: `ws://${HOST}:${port}`,
        control,
        async get(route) {
            const r = await fetch(`${control}${route}`);
            if (!r.ok) throw new Error(`${route}: ${r.status} ${await r.text()}`);
            return r.json();
        },
        async post(route) {
            const r = await fetch(`${control}${route}`, { method: 'POST' });
            return { status: r.status, text: await r.text() };
        },
        async stop() {
            if (child.exitCode !== null) return child.exitCode;
            child.kill('SIGTERM');
            return new Promise((resolve) => child.once('exit', (code) => resolve(code)));
        },
    };
}

export function token(identity, { room = 'room1', name = identity, ttl, secret = API_SECRET, canUpdateMetadata } = {}) {
    return signToken({ apiKey: API_KEY, apiSecret: secret, identity, name, room, ttl, canUpdateMetadata });
}

// A running jsclient: every event it printed, and waits on the next ones.
export class Client {
    constructor(server, tokenValue, { tone = 440, video, name } = {}) {
        const args = [path.join(toolDir, 'jsclient.mjs'), '--url', server.url, '--token', tokenValue, '--tone', String(tone)];
        if (video) args.push('--video', video);
        if (name) args.push('--name', name);
        this.child = track(spawn(process.execPath, args, { stdio: ['pipe', 'pipe', 'pipe'] }));
        this.events = [];
        this.waiters = [];
        this.stderr = [];
        readline.createInterface({ input: this.child.stderr }).on('line', (l) => this.stderr.push(l));
        readline.createInterface({ input: this.child.stdout }).on('line', (l) => {
            let e;
            try {
                e = JSON.parse(l);
            } catch {
                e = { event: 'unparsed', line: l };
            }
            e.at = Date.now();
            this.events.push(e);
            for (const w of [...this.waiters]) if (w.test(e)) w.done(e);
        });
        this.exited = new Promise((resolve) => this.child.once('exit', (code) => resolve(code)));
    }

    // The first event, already seen or yet to come, that matches.
    waitFor(test, ms = 15000, what = 'event', { since = 0 } = {}) {
        const seen = this.events.find((e) => e.at >= since && test(e));
        if (seen) return Promise.resolve(seen);
        return new Promise((resolve, reject) => {
            const w = {
                test: (e) => e.at >= since && test(e),
                done: (e) => {
                    clearTimeout(timer);
                    this.waiters.splice(this.waiters.indexOf(w), 1);
                    resolve(e);
                },
            };
            const timer = setTimeout(() => {
                this.waiters.splice(this.waiters.indexOf(w), 1);
                reject(new Error(`no ${what} within ${ms} ms; last events:\n${this.events.slice(-12).map((x) => JSON.stringify(x)).join('\n')}\nstderr:\n${this.stderr.slice(-20).join('\n')}\n${serverTail()}`));
            }, ms);
            this.waiters.push(w);
        });
    }

    waitEvent(event, fields = {}, ms, opts) {
        const test = (e) => e.event === event && Object.entries(fields).every(([k, v]) => e[k] === v);
        return this.waitFor(test, ms, `${event} ${JSON.stringify(fields)}`, opts);
    }

    count(event, fields = {}) {
        return this.events.filter((e) => e.event === event && Object.entries(fields).every(([k, v]) => e[k] === v)).length;
    }

    send(cmd) {
        this.child.stdin.write(`${JSON.stringify(cmd)}\n`);
    }

    async leave() {
        this.send({ cmd: 'leave' });
        return this.exited;
    }
}

// Audio from `identity` at about `hz`, loud enough to be the tone.
export function hears(client, identity, hz, ms = 20000, since = 0) {
    return client.waitFor((e) => e.event === 'audio' && e.identity === identity && Math.abs(e.hz - hz) <= hz * 0.03 && e.rms > 0.05,
        ms, `${hz} Hz from ${identity}`, { since });
}

// Moving frames of the given size from `identity`.
export async function sees(client, identity, width, height, ms = 20000) {
    const first = await client.waitFor((e) => e.event === 'video' && e.identity === identity && e.width === width && e.height === height && !e.blank && e.frames > 0,
        ms, `${width}x${height} video from ${identity}`);
    return client.waitFor((e) => e.event === 'video' && e.identity === identity && e.frames >= first.frames + 10 && !e.blank,
        5000, `more video from ${identity}`);
}

export function speakers(client, identities, ms = 10000, since = 0) {
    const want = [...identities].sort().join(',');
    return client.waitFor((e) => e.event === 'activeSpeakers' && [...e.identities].sort().join(',') === want, ms, `speakers [${want}]`, { since });
}

// A bare signal connection that speaks protobuf, for what the official client
// does not send on its own.
export class RawSignal {
    // The token goes in an Authorization header, as LiveKit's other SDKs send it.
    static async open(server, tokenValue, { autoSubscribe = true } = {}) {
        const raw = new RawSignal();
        raw.ws = new WebSocket(`ws://127.0.0.1:${server.port}/rtc?auto_subscribe=${autoSubscribe ? 1 : 0}&protocol=17`, { headers: { Authorization: `Bearer ${tokenValue}` } });
        raw.messages = [];
        raw.waiters = [];
        raw.ws.on('message', (data) => {
            const m = lk.SignalResponse.fromBinary(new Uint8Array(data)).message;
            raw.messages.push(m);
            for (const w of [...raw.waiters]) if (w.test(m)) w.done(m);
        });
        await new Promise((resolve, reject) => raw.ws.once('open', resolve).once('error', reject));
        return raw;
    }

    send(kind, value) {
        this.ws.send(new lk.SignalRequest({ message: { case: kind, value } }).toBinary());
    }

    // A publisher connection offering only a data channel: the least a client
    // needs to become active. Subscriber offers are left unanswered.
    async connectPublisher() {
        const publisher = new wrtc.RTCPeerConnection();
        this.peers = [publisher];
        publisher.onicecandidate = ({ candidate }) => {
            if (candidate) this.send('trickle', new lk.TrickleRequest({ candidateInit: JSON.stringify(candidate.toJSON ? candidate.toJSON() : candidate), target: lk.SignalTarget.PUBLISHER }));
        };
        this.ws.on('message', async (data) => {
            const m = lk.SignalResponse.fromBinary(new Uint8Array(data)).message;
            if (m.case === 'answer') await publisher.setRemoteDescription({ type: 'answer', sdp: m.value.sdp });
            if (m.case === 'trickle' && m.value.target === lk.SignalTarget.PUBLISHER) await publisher.addIceCandidate(JSON.parse(m.value.candidateInit)).catch(() => {});
        });
        publisher.createDataChannel('_reliable');
        await publisher.setLocalDescription(await publisher.createOffer());
        this.send('offer', new lk.SessionDescription({ type: 'offer', sdp: publisher.localDescription.sdp, id: 1 }));
    }

    next(test, ms = 5000) {
        const seen = this.messages.find(test);
        if (seen) return Promise.resolve(seen);
        return new Promise((resolve, reject) => {
            const w = { test, done: (m) => { clearTimeout(timer); this.waiters.splice(this.waiters.indexOf(w), 1); resolve(m); } };
            const timer = setTimeout(() => reject(new Error(`no such signal message within ${ms} ms: ${this.messages.map((m) => m.case).join(' ')}`)), ms);
            this.waiters.push(w);
        });
    }

    close() {
        this.ws.terminate();
        this.ws.removeAllListeners('message');
        for (const pc of this.peers ?? []) pc.close();
    }
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
