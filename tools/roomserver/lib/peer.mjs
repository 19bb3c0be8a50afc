// The server's side of one of a participant's two peer connections, with the
// ICE candidates that arrive before the remote description held back and
// every description change run one after another.
import wrtc from '@roamhq/wrtc';
import { addIceLite } from './sdp.mjs';
import { log } from './log.mjs';

const { RTCPeerConnection } = wrtc;
const MAX_PENDING_CANDIDATES = 64;

export class Peer {
    // onCandidate(candidateInitJson)
    // bundlePolicy: 'max-bundle' where the server offers (everything on one
    // transport, as LiveKit offers it); 'balanced' where it answers, so that
    // an offer without a BUNDLE group is not refused.
    constructor({ name, iceLite, onCandidate, bundlePolicy = 'max-bundle' }) {
        this.name = name;
        this.iceLite = iceLite;
        this.pc = new RTCPeerConnection({ iceServers: [], bundlePolicy, rtcpMuxPolicy: 'require' });
        this.pending = [];
        this.queue = Promise.resolve();
        this.closed = false;
        this.heldOut = [];
        this.onCandidate = onCandidate;
        this.pc.onicecandidate = ({ candidate }) => {
            if (!candidate || !candidate.candidate) return;
            const init = JSON.stringify(candidate.toJSON ? candidate.toJSON() : candidate);
            // An ICE-lite server is the controlled agent. libwebrtc makes the
            // offerer controlling until the answer says otherwise, so a client
            // that knew our candidates early could start checks while both
            // sides claim control, and the tie-break would pick either. Our
            // candidates wait for the answer instead.
            if (this.iceLite && !this.pc.remoteDescription) this.heldOut.push(init);
            else onCandidate(init);
        };
    }

    // Runs fn after every earlier description change has finished.
    serial(fn) {
        const run = this.queue.then(() => (this.closed ? undefined : fn()));
        this.queue = run.catch(() => {});
        return run;
    }

    // The server's own description, ICE-lite when asked; returned as set,
    // without the candidates gathered meanwhile (those go by trickle).
    async setLocal(description) {
        const local = { type: description.type, sdp: this.iceLite ? addIceLite(description.sdp) : description.sdp };
        await this.pc.setLocalDescription(local);
        return local;
    }

    async setRemote(description) {
        await this.pc.setRemoteDescription(description);
        for (const c of this.heldOut.splice(0)) this.onCandidate(c);
        const held = this.pending;
        this.pending = [];
        for (const c of held) await this.addCandidateNow(c);
    }

    async addCandidate(init) {
        if (!this.pc.remoteDescription) {
            if (this.pending.length >= MAX_PENDING_CANDIDATES) throw new Error('too many ICE candidates before the description');
            this.pending.push(init);
            return;
        }
        await this.addCandidateNow(init);
    }

    async addCandidateNow(init) {
        try {
            await this.pc.addIceCandidate(init);
        } catch (e) {
            log(`${this.name}: ignored ICE candidate: ${e.message}`);
        }
    }

    close() {
        if (this.closed) return;
        this.closed = true;
        try {
            this.pc.close();
        } catch {
            // already closed
        }
    }
}
