// The control routes beside the signalling: what the tests and the reference
// line service read, and the faults they cause on purpose.
import * as lk from '@livekit/protocol';
import { log } from './log.mjs';

const MAX_CUT_MS = 10 * 60 * 1000;

export function roomsView(server) {
    const rooms = {};
    for (const room of server.rooms.values()) {
        if (room.participants.size === 0) continue;
        const people = [...room.participants.values()];
        rooms[room.name] = { participants: people.length, names: people.map((p) => p.name || p.identity), since: room.since.toISOString() };
    }
    return { rooms };
}

export async function stateView(server) {
    const participants = [];
    for (const room of [...server.rooms.values()]) {
        for (const p of [...room.participants.values()]) {
            participants.push({
                room: room.name,
                sid: p.sid,
                identity: p.identity,
                name: p.name,
                state: lk.ParticipantInfo_State[p.state],
                signal: p.ws ? 'connected' : 'lost',
                tracks: [...p.tracks.values()].map((t) => ({
                    sid: t.sid,
                    kind: t.kind,
                    muted: t.info.muted,
                    cid: t.cid,
                    mid: t.info.mid,
                    mimeType: t.info.mimeType,
                    receiving: t.media !== null,
                })),
                subscribed: [...p.sent.keys()],
                settings: Object.fromEntries(
                    [...p.settings.entries()].map(([sid, s]) => [sid, { disabled: s.disabled, width: s.width, height: s.height, quality: s.quality, fps: s.fps }]),
                ),
                speaking: p.speaking,
                // The server's ICE role on each connection, once it has one.
                ice: { publisher: await iceRole(p.publisher), subscriber: await iceRole(p.subscriber) },
            });
        }
    }
    return { participants };
}

async function iceRole(peer) {
    if (peer.closed) return null;
    try {
        for (const s of (await peer.pc.getStats()).values()) if (s.type === 'transport' && s.iceRole) return s.iceRole;
    } catch {
        // closed meanwhile
    }
    return null;
}

// POST /_cut?identity=X&ms=N: drops X's signal connection at once and refuses
// its upgrades for N ms.
export function cut(server, params) {
    const identity = params.get('identity');
    const ms = Number(params.get('ms') ?? 3000);
    if (!identity || !Number.isInteger(ms) || ms < 0 || ms > MAX_CUT_MS) return [400, 'identity and ms (0..600000) needed'];
    const found = server.findByIdentity(identity);
    if (!found.length) return [404, `no participant "${identity}"`];
    server.cuts.set(identity, Date.now() + ms);
    for (const p of found) {
        log(`control: cutting ${identity}'s signal connection for ${ms} ms`);
        p.ws?.terminate();
    }
    return [200, 'cut'];
}

// POST /_freeze?identity=X&ms=N: X's signal connection stays open but
// carries nothing either way for N ms, as a dead link would; X's client must
// notice by its ping timeout.
export function freeze(server, params) {
    const identity = params.get('identity');
    const ms = Number(params.get('ms') ?? 10000);
    if (!identity || !Number.isInteger(ms) || ms < 0 || ms > MAX_CUT_MS) return [400, 'identity and ms (0..600000) needed'];
    const found = server.findByIdentity(identity);
    if (!found.length) return [404, `no participant "${identity}"`];
    for (const p of found) {
        log(`control: freezing ${identity}'s signal connection for ${ms} ms`);
        p.frozenUntil = Date.now() + ms;
        p.frozenWs = p.ws;
    }
    return [200, 'frozen'];
}

// POST /_kick?identity=X: the server tells X to leave, and X is gone.
export function kick(server, params) {
    const identity = params.get('identity');
    const found = identity ? server.findByIdentity(identity) : [];
    if (!found.length) return [404, `no participant "${identity ?? ''}"`];
    for (const p of found) {
        log(`control: removing ${identity}`);
        p.sendLeave(lk.DisconnectReason.PARTICIPANT_REMOVED);
        const ws = p.ws;
        p.room.remove(p, lk.DisconnectReason.PARTICIPANT_REMOVED);
        ws?.close(1000, 'removed');
    }
    return [200, 'kicked'];
}
