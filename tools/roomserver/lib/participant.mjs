// One participant of a room: its signal connection, what it publishes on its
// publisher connection, and what it receives on its subscriber connection.
import * as lk from '@livekit/protocol';
import { Peer } from './peer.mjs';
import { AudioLevel } from './audiolevel.mjs';
import { tracksByMid, codecsByMid, directionsByMid, rewriteMsid } from './sdp.mjs';
import { log, newSid, trace } from './log.mjs';

const MAX_TRACKS = 16;
const MAX_NAME = 256;

export class Participant {
    constructor(room, { identity, name, grants }, server) {
        this.room = room;
        this.server = server;
        this.sid = newSid('PA');
        this.identity = identity;
        this.name = name;
        this.grants = grants;
        this.metadata = '';
        this.version = 1;
        this.state = lk.ParticipantInfo_State.JOINED;
        this.joinedAtMs = Date.now();
        this.tracks = new Map(); // track sid -> published track
        this.mediaByCid = new Map(); // cid -> received MediaStreamTrack not yet claimed by add_track
        this.cidByMid = new Map();
        this.settings = new Map(); // track sid -> what this participant asked for as a subscriber
        this.autoSubscribe = true;
        this.unsubscribed = new Set(); // track sids this participant turned off
        this.explicit = new Set(); // track sids it asked for (all it gets without auto_subscribe)
        this.permission = { all: true, allowed: new Map() }; // subscriber sid -> Set of track sids or 'all'
        this.denied = new Set(); // track sids this participant was told it may not receive
        this.sent = new Map(); // track sid -> RTCRtpSender on the subscriber connection
        this.offerId = 0;
        this.offerInFlight = null; // the subscriber offer the client has not answered yet
        this.renegotiate = false;
        this.ws = null;
        this.lastSeen = Date.now();
        this.frozenUntil = 0;
        this.frozenWs = null;
        this.closed = false;
        this.speaking = false;
        this.level = 0;
        this.quietSince = 0;

        const iceLite = server.options.iceLite;
        this.publisher = new Peer({ name: `${identity} publisher`, iceLite, bundlePolicy: 'balanced', onCandidate: (c) => this.sendTrickle(c, lk.SignalTarget.PUBLISHER) });
        this.subscriber = new Peer({ name: `${identity} subscriber`, iceLite, onCandidate: (c) => this.sendTrickle(c, lk.SignalTarget.SUBSCRIBER) });
        this.publisher.pc.ontrack = ({ track, transceiver }) => this.onMedia(track, transceiver.mid);
        this.publisher.pc.onconnectionstatechange = () => {
            if (this.publisher.pc.connectionState === 'connected' && this.state === lk.ParticipantInfo_State.JOINED && !this.closed) this.activate();
        };
        this.publisher.pc.ondatachannel = ({ channel }) => {
            channel.onmessage = () => {}; // data packets are not relayed
        };
    }

    info() {
        return new lk.ParticipantInfo({
            sid: this.sid,
            identity: this.identity,
            name: this.name,
            state: this.state,
            tracks: [...this.tracks.values()].map((t) => t.info),
            metadata: this.metadata,
            joinedAt: BigInt(Math.floor(this.joinedAtMs / 1000)),
            joinedAtMs: BigInt(this.joinedAtMs),
            version: this.version,
            permission: new lk.ParticipantPermission({
                canSubscribe: this.grants.canSubscribe !== false,
                canPublish: this.grants.canPublish !== false,
                canPublishData: this.grants.canPublishData !== false,
                canUpdateMetadata: this.grants.canUpdateOwnMetadata === true,
            }),
            isPublisher: this.tracks.size > 0,
            kind: lk.ParticipantInfo_Kind.STANDARD,
        });
    }

    // Active once its publisher connection is up, as LiveKit has it; only
    // then does it get the room's tracks and who is speaking. Before that the
    // client may not have its connections ready: livekit-client drops a
    // subscriber offer that comes before them, and never answers it.
    activate() {
        this.state = lk.ParticipantInfo_State.ACTIVE;
        this.changed();
        const speakers = this.room.activeSpeakers();
        if (speakers.length) this.send('speakersChanged', new lk.SpeakersChanged({ speakers }));
        this.syncSubscriptions();
    }

    changed() {
        this.version++;
        this.room.broadcastUpdate([this]);
    }

    // Signal connection ------------------------------------------------------

    attach(ws) {
        this.ws = ws;
        this.lastSeen = Date.now();
    }

    // Whether the signal connection `ws` is frozen by the control route:
    // only the connection that was frozen, a new one (a resume) is not.
    frozen(ws) {
        return ws === this.frozenWs && Date.now() < this.frozenUntil;
    }

    send(kind, value) {
        if (!this.ws || this.ws.readyState !== this.ws.OPEN || this.frozen(this.ws)) return;
        trace(this.identity, '<-', kind, value);
        this.ws.send(new lk.SignalResponse({ message: { case: kind, value } }).toBinary());
    }

    sendTrickle(candidateInit, target) {
        this.send('trickle', new lk.TrickleRequest({ candidateInit, target }));
    }

    sendLeave(reason, action = lk.LeaveRequest_Action.DISCONNECT) {
        this.send('leave', new lk.LeaveRequest({ canReconnect: action !== lk.LeaveRequest_Action.DISCONNECT, reason, action }));
    }

    async handle(req) {
        if (this.closed) return undefined;
        this.lastSeen = Date.now();
        const { case: kind, value } = req.message;
        trace(this.identity, '->', kind, value);
        switch (kind) {
            case 'offer':
                return this.onPublisherOffer(value);
            case 'answer':
                return this.onSubscriberAnswer(value);
            case 'trickle':
                return this.onTrickle(value);
            case 'addTrack':
                return this.onAddTrack(value);
            case 'mute':
                return this.onMute(value);
            case 'subscription':
                return this.onSubscription(value);
            case 'trackSetting':
                return this.onTrackSetting(value);
            case 'subscriptionPermission':
                return this.onSubscriptionPermission(value);
            case 'leave':
                log(`${this.identity}: leaves`);
                return this.room.remove(this, lk.DisconnectReason.CLIENT_INITIATED);
            case 'ping':
                return this.send('pong', BigInt(Date.now()));
            case 'pingReq':
                return this.send('pongResp', new lk.Pong({ lastPingTimestamp: value.timestamp, timestamp: BigInt(Date.now()) }));
            case 'updateMetadata':
                return this.onUpdateMetadata(value);
            case 'syncState':
            case 'updateLayers':
            case 'simulate':
            case 'updateAudioTrack':
            case 'updateVideoTrack':
                return undefined;
            default:
                log(`${this.identity}: ignored ${kind ?? 'an empty request'}`);
                return undefined;
        }
    }

    // A participant's own name and metadata, when its token allows it.
    onUpdateMetadata(req) {
        const refuse = (reason, message) =>
            this.send('requestResponse', new lk.RequestResponse({ requestId: req.requestId, reason, message, request: { case: 'updateMetadata', value: req } }));
        if (this.grants.canUpdateOwnMetadata !== true) return refuse(lk.RequestResponse_Reason.NOT_ALLOWED, 'the token does not grant canUpdateOwnMetadata');
        if (req.name.length > MAX_NAME || req.metadata.length > 64 * 1024) return refuse(lk.RequestResponse_Reason.LIMIT_EXCEEDED, 'name or metadata too long');
        if (req.name) this.name = req.name;
        this.metadata = req.metadata;
        this.changed();
        return undefined;
    }

    // Publishing -------------------------------------------------------------

    onAddTrack(req) {
        const refuse = (reason, message) => {
            this.send('requestResponse', new lk.RequestResponse({ reason, message, request: { case: 'addTrack', value: req } }));
            throw new Error(`add_track: ${message}`);
        };
        if (!req.cid || req.cid.length > MAX_NAME || req.name.length > MAX_NAME) refuse(lk.RequestResponse_Reason.INVALID_REQUEST, 'no cid, or cid or name too long');
        if (this.grants.canPublish === false) refuse(lk.RequestResponse_Reason.NOT_ALLOWED, 'the token does not grant canPublish');
        // The same cid again, or another codec for a track already published
        // (a backup codec names the track's sid), is that track.
        const existing = [...this.tracks.values()].find((t) => t.cid === req.cid || (req.sid && t.sid === req.sid));
        if (existing) {
            this.send('trackPublished', new lk.TrackPublishedResponse({ cid: req.cid, track: existing.info }));
            return;
        }
        if (this.tracks.size >= MAX_TRACKS) refuse(lk.RequestResponse_Reason.LIMIT_EXCEEDED, `at most ${MAX_TRACKS} tracks`);
        const kind = req.type === lk.TrackType.VIDEO ? 'video' : 'audio';
        const info = new lk.TrackInfo({
            sid: newSid('TR'),
            type: req.type,
            name: req.name,
            muted: req.muted,
            width: req.width,
            height: req.height,
            source: req.source,
            disableDtx: req.disableDtx,
            disableRed: req.disableRed,
            stereo: req.stereo,
            stream: req.stream,
            mimeType: kind === 'video' ? 'video/VP8' : 'audio/opus',
        });
        const track = { sid: info.sid, cid: req.cid, kind, info, media: null, level: null };
        this.tracks.set(track.sid, track);
        log(`${this.identity}: publishes ${kind} ${track.sid} (cid ${req.cid})`);
        this.send('trackPublished', new lk.TrackPublishedResponse({ cid: req.cid, track: info }));
        const media = this.mediaByCid.get(req.cid);
        if (media) {
            this.mediaByCid.delete(req.cid);
            this.bindMedia(track, media);
        }
        this.changed();
    }

    async onPublisherOffer(sd) {
        await this.publisher.serial(async () => {
            const carried = tracksByMid(sd.sdp);
            for (const [mid, { trackId }] of carried) this.cidByMid.set(mid, trackId);
            await this.publisher.setRemote({ type: 'offer', sdp: sd.sdp });
            this.dropUnsent(carried, directionsByMid(sd.sdp));
            const answer = await this.publisher.setLocal(await this.publisher.pc.createAnswer());
            for (const [mid, mime] of codecsByMid(answer.sdp)) {
                const track = this.trackByCid(this.cidByMid.get(mid));
                if (track) {
                    track.info.mid = mid;
                    track.info.mimeType = mime;
                }
            }
            this.send('answer', new lk.SessionDescription({ type: 'answer', sdp: answer.sdp, id: sd.id }));
        });
    }

    // A track whose section the client stopped sending on (removed from its
    // connection, or the section given to another track) is unpublished.
    dropUnsent(carried, directions) {
        const gone = [...this.tracks.values()].filter((t) => {
            if (!t.info.mid) return false;
            const dir = directions.get(t.info.mid);
            return dir !== 'sendonly' && dir !== 'sendrecv' ? true : carried.get(t.info.mid)?.trackId !== t.cid;
        });
        if (!gone.length) return;
        for (const t of gone) {
            log(`${this.identity}: unpublished ${t.kind} ${t.sid}`);
            t.level?.stop();
            this.tracks.delete(t.sid);
        }
        this.changed();
        this.room.syncSubscriptions();
    }

    trackByCid(cid) {
        return cid === undefined ? undefined : [...this.tracks.values()].find((t) => t.cid === cid);
    }

    onMedia(media, mid) {
        const cid = this.cidByMid.get(mid) ?? media.id;
        const track = this.trackByCid(cid);
        if (track) this.bindMedia(track, media);
        else if (this.mediaByCid.size < MAX_TRACKS) this.mediaByCid.set(cid, media);
    }

    bindMedia(track, media) {
        track.media = media;
        track.level?.stop();
        track.level = track.kind === 'audio' ? new AudioLevel(media) : null;
        log(`${this.identity}: receives ${track.kind} of ${track.sid}`);
        this.room.syncSubscriptions();
    }

    onMute({ sid, muted }) {
        const track = this.tracks.get(sid);
        if (!track || track.info.muted === muted) return;
        track.info.muted = muted;
        log(`${this.identity}: ${muted ? 'mutes' : 'unmutes'} ${track.kind} ${sid}`);
        this.changed();
    }

    // Measured loudness of what this participant sends, 0..1.
    audioLevel() {
        let level = 0;
        for (const t of this.tracks.values()) if (t.level && !t.info.muted) level = Math.max(level, t.level.level());
        return level;
    }

    // Subscribing ------------------------------------------------------------

    onSubscription({ trackSids, subscribe, participantTracks }) {
        const sids = [...trackSids, ...participantTracks.flatMap((p) => p.trackSids)];
        for (const sid of sids) {
            if (subscribe) {
                this.unsubscribed.delete(sid);
                if (this.explicit.size < 1024) this.explicit.add(sid);
            } else if (this.unsubscribed.size < 1024) {
                this.unsubscribed.add(sid);
                this.explicit.delete(sid);
            }
        }
        this.room.syncSubscriptions();
    }

    onTrackSetting({ trackSids, disabled, quality, width, height, fps }) {
        for (const sid of trackSids.slice(0, 64)) this.settings.set(sid, { disabled, quality, width, height, fps });
        if (this.settings.size > 1024) this.settings.delete(this.settings.keys().next().value);
    }

    // Who may receive this participant's tracks, by sid or by identity (the
    // latter holds for someone who joins later).
    onSubscriptionPermission({ allParticipants, trackPermissions }) {
        this.permission.all = allParticipants;
        this.permission.allowed = new Map();
        for (const p of trackPermissions.slice(0, 256)) {
            const tracks = p.allTracks ? 'all' : new Set(p.trackSids.slice(0, MAX_TRACKS));
            if (p.participantSid) this.permission.allowed.set(`sid:${p.participantSid}`, tracks);
            if (p.participantIdentity) this.permission.allowed.set(`identity:${p.participantIdentity}`, tracks);
        }
        this.room.syncSubscriptions();
    }

    // Whether `subscriber` may receive this participant's track.
    allows(subscriber, trackSid) {
        if (this.permission.all) return true;
        const grants = [this.permission.allowed.get(`sid:${subscriber.sid}`), this.permission.allowed.get(`identity:${subscriber.identity}`)];
        return grants.some((a) => a === 'all' || (a instanceof Set && a.has(trackSid)));
    }

    // Brings the subscriber connection in line with what is published and
    // wanted; renegotiates when that changed.
    syncSubscriptions() {
        if (this.closed || this.state !== lk.ParticipantInfo_State.ACTIVE) return;
        const wanted = new Map();
        for (const other of this.room.participants.values()) {
            if (other === this) continue;
            for (const t of other.tracks.values()) {
                const on = this.autoSubscribe ? !this.unsubscribed.has(t.sid) : this.explicit.has(t.sid);
                if (!t.media || !on || this.grants.canSubscribe === false) continue;
                const allowed = other.allows(this, t.sid);
                if (allowed === this.denied.has(t.sid)) {
                    // Told once when it changes, not at every sync.
                    if (allowed) this.denied.delete(t.sid);
                    else this.denied.add(t.sid);
                    this.send('subscriptionPermissionUpdate', new lk.SubscriptionPermissionUpdate({ participantSid: other.sid, trackSid: t.sid, allowed }));
                }
                if (!allowed) continue;
                wanted.set(t.sid, { owner: other, track: t });
            }
        }
        let change = false;
        for (const [sid, entry] of this.sent) {
            const want = wanted.get(sid);
            if (want && want.track.media === entry.media) continue;
            this.subscriber.pc.removeTrack(entry.sender);
            this.sent.delete(sid);
            change = true;
        }
        for (const [sid, { owner, track }] of wanted) {
            if (this.sent.has(sid)) continue;
            const sender = this.subscriber.pc.addTrack(track.media);
            this.sent.set(sid, { sender, media: track.media, owner: owner.sid });
            change = true;
        }
        if (change) this.offerSubscriber();
    }

    // One subscriber offer at a time: changes made while one is out go into
    // the next. The slot is taken at once, before the offer exists, so that
    // two changes in a row cannot both start one.
    offerSubscriber() {
        if (this.offerInFlight) {
            this.renegotiate = true;
            return;
        }
        this.renegotiate = false;
        const slot = { id: -1, sd: null };
        this.offerInFlight = slot;
        this.subscriber
            .serial(async () => {
                const offer = await this.subscriber.setLocal(await this.subscriber.pc.createOffer());
                const msids = new Map();
                for (const t of this.subscriber.pc.getTransceivers()) {
                    const entry = [...this.sent.entries()].find(([, e]) => e.sender === t.sender);
                    if (entry && t.mid !== null) msids.set(t.mid, { participantSid: entry[1].owner, trackSid: entry[0] });
                }
                slot.id = ++this.offerId;
                slot.sd = new lk.SessionDescription({ type: 'offer', sdp: rewriteMsid(offer.sdp, msids), id: slot.id });
                this.send('offer', slot.sd);
            })
            .catch((e) => {
                log(`${this.identity}: subscriber offer failed: ${e.message}`);
                this.offerDone(slot);
            });
    }

    async onSubscriberAnswer(sd) {
        const slot = this.offerInFlight;
        if (!slot || slot.id !== sd.id) {
            log(`${this.identity}: ignored an answer to offer ${sd.id}`);
            return;
        }
        try {
            await this.subscriber.serial(() => this.subscriber.setRemote({ type: 'answer', sdp: sd.sdp }));
        } finally {
            this.offerDone(slot);
        }
    }

    offerDone(slot) {
        if (this.offerInFlight !== slot) return;
        this.offerInFlight = null;
        if (this.renegotiate && !this.closed) this.offerSubscriber();
    }

    async onTrickle({ candidateInit, target }) {
        let init;
        try {
            init = JSON.parse(candidateInit);
        } catch {
            throw new Error('trickle: candidate is not JSON');
        }
        if (typeof init !== 'object' || init === null || typeof init.candidate !== 'string') throw new Error('trickle: no candidate');
        const peer = target === lk.SignalTarget.SUBSCRIBER ? this.subscriber : this.publisher;
        await peer.addCandidate({ candidate: init.candidate, sdpMid: init.sdpMid ?? null, sdpMLineIndex: init.sdpMLineIndex ?? null });
    }

    // After a resume: an offer the client may have missed is sent again.
    resumed() {
        if (this.offerInFlight?.sd) this.send('offer', this.offerInFlight.sd);
    }

    close() {
        if (this.closed) return;
        this.closed = true;
        this.state = lk.ParticipantInfo_State.DISCONNECTED;
        this.version++;
        for (const t of this.tracks.values()) t.level?.stop();
        this.publisher.close();
        this.subscriber.close();
    }
}
