#!/usr/bin/env node
// LiveKit's own JavaScript client (livekit-client) on Node, as a participant
// the tests can drive and read:
//
//   node jsclient.mjs --url ws://HOST:PORT --token T [--tone HZ] [--video WxH] [--name N] [--verbose]
//
// Publishes a sine tone as its microphone and, with --video, moving bars as its
// camera. Prints events as JSON lines on stdout; takes JSON commands on stdin:
// {"cmd":"mute"|"unmute"|"unpublish","kind":"audio"|"video"}, {"cmd":"tone","hz":N},
// {"cmd":"allow","identities":[...]} (who may subscribe; no list: everyone), {"cmd":"leave"}.
import './lib/nodeglobals.mjs';
import readline from 'node:readline';
import { parseArgs, UsageError } from './lib/args.mjs';
import { ToneSource, BarsSource } from './lib/sources.mjs';
import { AudioProbe, VideoProbe } from './lib/analysis.mjs';

// livekit-client logs through console; stdout is for events only.
for (const level of ['log', 'info', 'debug', 'warn', 'trace']) console[level] = (...a) => console.error(...a);

const lk = await import('livekit-client');
const { Room, RoomEvent, Track, LocalAudioTrack, LocalVideoTrack, RemoteAudioTrack, RemoteVideoTrack, DisconnectReason, setLogLevel } = lk;

// wrtc throws "Not yet implemented" from per-sender and per-receiver stats
// (and will not let them be replaced); the client polls them only for its
// bitrate figures, which the harness does not use.
for (const cls of [RemoteAudioTrack, RemoteVideoTrack]) cls.prototype.getReceiverStats = async () => undefined;
for (const cls of [LocalAudioTrack, LocalVideoTrack]) cls.prototype.getSenderStats = async () => undefined;
process.on('unhandledRejection', (e) => console.error('jsclient: unhandled rejection:', e));

function emit(event, fields = {}) {
    process.stdout.write(`${JSON.stringify({ event, ...fields })}\n`);
}

let options;
try {
    options = parseArgs(process.argv.slice(2), {
        url: { type: 'string', required: true },
        token: { type: 'string', required: true },
        tone: { type: 'number', default: 440 },
        video: { type: 'string' },
        name: { type: 'string' },
        verbose: { type: 'flag' },
    });
    if (options.tone < 0 || options.tone > 20000) throw new UsageError('--tone must be 0..20000 Hz');
    if (options.video !== undefined) {
        const m = /^(\d{2,4})x(\d{2,4})$/.exec(options.video);
        if (!m || m[1] % 2 || m[2] % 2) throw new UsageError('--video needs WIDTHxHEIGHT, both even, e.g. 320x240');
        options.size = { width: Number(m[1]), height: Number(m[2]) };
    }
} catch (e) {
    process.stderr.write(`jsclient: ${e.message}\n`);
    process.exit(2);
}
setLogLevel(options.verbose ? 'debug' : 'warn');

const room = new Room({ adaptiveStream: false, dynacast: false });
const probes = new Map(); // track sid -> { identity, kind, probe }
let tone = null;
let camera = null;
let finished = false;
let connectStarted = null;
let firstAudioSeen = false;
let joined = false; // a failed connect is reported as an error, not as a disconnect

function finish(code) {
    if (finished) return;
    finished = true;
    for (const { probe } of probes.values()) probe.stop();
    tone?.stop();
    camera?.stop();
    // Let the last lines reach the pipe before leaving.
    process.stdout.write('', () => process.exit(code));
}

room.on(RoomEvent.ParticipantConnected, (p) => emit('participantConnected', { identity: p.identity }))
    .on(RoomEvent.ParticipantDisconnected, (p) => emit('participantDisconnected', { identity: p.identity }))
    .on(RoomEvent.TrackSubscribed, (track, pub, p) => {
        emit('trackSubscribed', { identity: p.identity, kind: track.kind, sid: pub.trackSid });
        // From the start of connect() to the first sound subscribed (the
        // room benchmark's figure, measured the same way for our client).
        if (track.kind === 'audio' && connectStarted !== null && !firstAudioSeen) {
            firstAudioSeen = true;
            emit('firstAudio', { identity: p.identity, ms: performance.now() - connectStarted });
        }
        const probe = track.kind === Track.Kind.Audio ? new AudioProbe(track.mediaStreamTrack) : new VideoProbe(track.mediaStreamTrack);
        probes.get(pub.trackSid)?.probe.stop();
        probes.set(pub.trackSid, { identity: p.identity, kind: track.kind, probe });
    })
    .on(RoomEvent.TrackUnsubscribed, (track, pub, p) => {
        emit('trackUnsubscribed', { identity: p.identity, kind: track.kind, sid: pub.trackSid });
        probes.get(pub.trackSid)?.probe.stop();
        probes.delete(pub.trackSid);
    })
    .on(RoomEvent.TrackSubscriptionPermissionChanged, (pub, status, p) => emit('trackPermission', { identity: p.identity, kind: pub.kind, status }))
    .on(RoomEvent.TrackMuted, (pub, p) => emit('trackMuted', { identity: p.identity, kind: pub.kind }))
    .on(RoomEvent.TrackUnmuted, (pub, p) => emit('trackUnmuted', { identity: p.identity, kind: pub.kind }))
    .on(RoomEvent.ActiveSpeakersChanged, (speakers) => emit('activeSpeakers', { identities: speakers.map((s) => s.identity) }))
    .on(RoomEvent.Reconnecting, () => emit('reconnecting'))
    .on(RoomEvent.Reconnected, () => emit('reconnected'))
    .on(RoomEvent.SignalReconnecting, () => emit('signalReconnecting'))
    .on(RoomEvent.Disconnected, (reason) => {
        if (!joined) return;
        emit('disconnected', { reason: DisconnectReason[reason] ?? String(reason ?? 'UNKNOWN_REASON') });
        finish(0);
    });

setInterval(() => {
    for (const [sid, { identity, kind, probe }] of probes) {
        if (kind === Track.Kind.Audio) emit('audio', { identity, sid, ...probe.read() });
        else emit('video', { identity, sid, ...probe.read() });
    }
}, 1000);

async function command(line) {
    let c;
    try {
        c = JSON.parse(line);
    } catch {
        return emit('error', { message: `not a JSON command: ${line.slice(0, 200)}` });
    }
    const lp = room.localParticipant;
    switch (c.cmd) {
        case 'mute':
        case 'unmute': {
            const source = c.kind === 'video' ? Track.Source.Camera : Track.Source.Microphone;
            const pub = lp.getTrackPublication(source);
            if (!pub?.track) return emit('error', { message: `no ${c.kind ?? 'audio'} track published` });
            await (c.cmd === 'mute' ? pub.track.mute() : pub.track.unmute());
            return emit(c.cmd === 'mute' ? 'localMuted' : 'localUnmuted', { kind: pub.kind });
        }
        case 'unpublish': {
            const pub = lp.getTrackPublication(c.kind === 'video' ? Track.Source.Camera : Track.Source.Microphone);
            if (!pub?.track) return emit('error', { message: `no ${c.kind ?? 'audio'} track published` });
            await lp.unpublishTrack(pub.track);
            return emit('unpublished', { kind: pub.kind });
        }
        case 'allow': {
            // Who may receive this participant's tracks: everyone (no list),
            // or only the identities listed.
            if (c.identities !== undefined && !(Array.isArray(c.identities) && c.identities.every((i) => typeof i === 'string')))
                return emit('error', { message: 'allow needs identities: [strings], or none for everyone' });
            if (c.identities === undefined) lp.setTrackSubscriptionPermissions(true);
            else lp.setTrackSubscriptionPermissions(false, c.identities.map((participantIdentity) => ({ participantIdentity, allowAll: true })));
            return emit('allowed', { identities: c.identities ?? null });
        }
        case 'tone':
            if (typeof c.hz !== 'number' || c.hz < 0 || c.hz > 20000) return emit('error', { message: 'tone needs hz 0..20000' });
            if (!tone) return emit('error', { message: 'not publishing yet' });
            tone.hz = c.hz;
            return undefined;
        case 'leave':
            await room.disconnect();
            return finish(0);
        default:
            return emit('error', { message: `unknown command: ${c.cmd}` });
    }
}

readline.createInterface({ input: process.stdin }).on('line', (line) => {
    if (line.trim()) command(line).catch((e) => emit('error', { message: e.message }));
});

try {
    connectStarted = performance.now();
    await room.connect(options.url, options.token, { autoSubscribe: true });
    joined = true;
    emit('connected', { identity: room.localParticipant.identity, sid: room.localParticipant.sid, room: room.name });
    for (const p of room.remoteParticipants.values()) emit('participantConnected', { identity: p.identity });
    tone = new ToneSource(options.tone);
    const mic = new LocalAudioTrack(tone.track, undefined, true);
    await room.localParticipant.publishTrack(mic, { source: Track.Source.Microphone, dtx: false, red: false });
    emit('published', { kind: 'audio' });
    if (options.size) {
        camera = new BarsSource(options.size.width, options.size.height);
        const { width, height } = options.size;
        Object.defineProperty(camera.track, 'getSettings', { value: () => ({ width, height, frameRate: 30, deviceId: 'bars' }), configurable: true });
        const cam = new LocalVideoTrack(camera.track, undefined, true);
        await room.localParticipant.publishTrack(cam, {
            source: Track.Source.Camera,
            simulcast: false,
            videoCodec: 'vp8',
            videoEncoding: { maxBitrate: 1_000_000, maxFramerate: 30 },
        });
        emit('published', { kind: 'video' });
    }
    if (options.name) {
        // Needs a token with canUpdateOwnMetadata; the server says no otherwise.
        room.localParticipant.setName(options.name).then(
            () => emit('named', { name: options.name }),
            (e) => emit('error', { message: `could not change the name: ${e.message}` }),
        );
    }
} catch (e) {
    emit('error', { message: e.message ?? String(e), status: e.status });
    finish(1);
}
