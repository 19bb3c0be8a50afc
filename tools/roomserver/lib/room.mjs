// A room: who is in it, the participant updates they see of each other, and
// who is speaking, from the loudness of the audio the server receives.
import * as lk from '@livekit/protocol';
import { log, newSid } from './log.mjs';

export const MAX_PARTICIPANTS = 64;
const SPEAKING_LEVEL = 0.02; // RMS of full scale, about -34 dBFS
const QUIET_MS = 600; // below the level this long before speaking stops
const SPEAKER_TICK_MS = 200;

export class Room {
    constructor(name, onEmpty) {
        this.name = name;
        this.sid = newSid('RM');
        this.since = new Date();
        this.participants = new Map(); // sid -> Participant
        this.onEmpty = onEmpty;
        this.ticker = setInterval(() => this.updateSpeakers(), SPEAKER_TICK_MS);
    }

    info() {
        return new lk.Room({
            sid: this.sid,
            name: this.name,
            emptyTimeout: 300,
            departureTimeout: 20,
            maxParticipants: MAX_PARTICIPANTS,
            creationTime: BigInt(Math.floor(this.since.getTime() / 1000)),
            creationTimeMs: BigInt(this.since.getTime()),
            numParticipants: this.participants.size,
            numPublishers: [...this.participants.values()].filter((p) => p.tracks.size > 0).length,
        });
    }

    byIdentity(identity) {
        return [...this.participants.values()].find((p) => p.identity === identity);
    }

    add(participant) {
        this.participants.set(participant.sid, participant);
        log(`${this.name}: ${participant.identity} joins as ${participant.sid}`);
        this.broadcastUpdate([participant], participant);
    }

    // Ends a participant's session and tells the others it left.
    remove(participant, reason) {
        if (!this.participants.has(participant.sid)) return;
        this.participants.delete(participant.sid);
        participant.close();
        log(`${this.name}: ${participant.identity} (${participant.sid}) is gone: ${lk.DisconnectReason[reason] ?? reason}`);
        // Speaking stops before the participant goes: a client drops speaker
        // changes for a participant it no longer knows.
        if (participant.speaking) {
            participant.speaking = false;
            this.sendSpeakers([new lk.SpeakerInfo({ sid: participant.sid, level: 0, active: false })]);
        }
        const info = participant.info();
        info.disconnectReason = reason;
        for (const other of this.participants.values()) other.send('update', new lk.ParticipantUpdate({ participants: [info] }));
        this.syncSubscriptions();
        if (this.participants.size === 0) {
            clearInterval(this.ticker);
            this.onEmpty(this);
        }
    }

    // Every participant, the changed ones included, sees their whole state.
    broadcastUpdate(changed, except) {
        const update = new lk.ParticipantUpdate({ participants: changed.map((p) => p.info()) });
        for (const p of this.participants.values()) if (p !== except) p.send('update', update);
    }

    syncSubscriptions() {
        for (const p of this.participants.values()) p.syncSubscriptions();
    }

    activeSpeakers() {
        return [...this.participants.values()]
            .filter((p) => p.speaking)
            .map((p) => new lk.SpeakerInfo({ sid: p.sid, level: p.level, active: true }));
    }

    // speakers_changed carries only those whose speaking started or stopped.
    updateSpeakers() {
        const now = Date.now();
        const changes = [];
        for (const p of this.participants.values()) {
            const level = p.audioLevel();
            p.level = Math.min(1, level);
            if (level >= SPEAKING_LEVEL) {
                p.quietSince = 0;
                if (!p.speaking) {
                    p.speaking = true;
                    changes.push(new lk.SpeakerInfo({ sid: p.sid, level: p.level, active: true }));
                }
            } else if (p.speaking) {
                if (!p.quietSince) p.quietSince = now;
                if (now - p.quietSince >= QUIET_MS) {
                    p.speaking = false;
                    changes.push(new lk.SpeakerInfo({ sid: p.sid, level: 0, active: false }));
                }
            }
        }
        if (changes.length) this.sendSpeakers(changes);
    }

    sendSpeakers(speakers) {
        const msg = new lk.SpeakersChanged({ speakers });
        for (const p of this.participants.values()) p.send('speakersChanged', msg);
    }

    close(reason) {
        for (const p of [...this.participants.values()]) {
            p.sendLeave(reason);
            this.remove(p, reason);
        }
        clearInterval(this.ticker);
    }
}
