// The few SDP edits the server makes. Sections are split at "m=" lines; the
// session part comes first.

function split(sdp) {
    const lines = sdp.split(/\r?\n/).filter((l) => l !== '');
    const sections = [[]];
    for (const line of lines) {
        if (line.startsWith('m=')) sections.push([]);
        sections[sections.length - 1].push(line);
    }
    return sections;
}

function join(sections) {
    return `${sections.flat().join('\r\n')}\r\n`;
}

// mid -> { kind, trackId } for every media section that carries a track:
// a=msid:<stream> <track>, or where a section has none, the older
// a=ssrc:<ssrc> msid:<stream> <track> (GStreamer's webrtcbin writes that one).
export function tracksByMid(sdp) {
    const out = new Map();
    for (const section of split(sdp).slice(1)) {
        const kind = section[0].slice(2).split(' ')[0];
        const mid = section.find((l) => l.startsWith('a=mid:'))?.slice(6);
        const msid =
            section.find((l) => l.startsWith('a=msid:'))?.slice(7).split(' ') ??
            section.find((l) => /^a=ssrc:\d+ msid:/.test(l))?.split(' msid:')[1].split(' ');
        if (mid !== undefined && msid && msid.length >= 2 && msid[1] !== '') out.set(mid, { kind, trackId: msid[1] });
    }
    return out;
}

// mid -> 'sendrecv' | 'sendonly' | 'recvonly' | 'inactive' | 'rejected' (port 0).
export function directionsByMid(sdp) {
    const out = new Map();
    for (const section of split(sdp).slice(1)) {
        const mid = section.find((l) => l.startsWith('a=mid:'))?.slice(6);
        if (mid === undefined) continue;
        const port = section[0].split(' ')[1];
        const dir = section.find((l) => /^a=(sendrecv|sendonly|recvonly|inactive)$/.test(l))?.slice(2) ?? 'sendrecv';
        out.set(mid, port === '0' ? 'rejected' : dir);
    }
    return out;
}

// The first codec of each media section, as "audio/opus", by mid.
export function codecsByMid(sdp) {
    const out = new Map();
    for (const section of split(sdp).slice(1)) {
        const [kind, , , first] = section[0].slice(2).split(' ');
        const mid = section.find((l) => l.startsWith('a=mid:'))?.slice(6);
        const rtpmap = section.find((l) => l.startsWith(`a=rtpmap:${first} `));
        if (mid !== undefined && rtpmap) out.set(mid, `${kind}/${rtpmap.split(' ')[1].split('/')[0]}`);
    }
    return out;
}

// Gives each sending section the stream and track id LiveKit uses, so that a
// client can tell whose track it receives: a=msid:<participant sid>|<track sid> <track sid>.
// msidByMid: mid -> { participantSid, trackSid }.
export function rewriteMsid(sdp, msidByMid) {
    const sections = split(sdp);
    for (const section of sections.slice(1)) {
        const mid = section.find((l) => l.startsWith('a=mid:'))?.slice(6);
        const want = msidByMid.get(mid);
        if (!want) continue;
        const stream = `${want.participantSid}|${want.trackSid}`;
        for (let i = 0; i < section.length; i++) {
            const l = section[i];
            if (l.startsWith('a=msid:')) section[i] = `a=msid:${stream} ${want.trackSid}`;
            else if (/^a=ssrc:\d+ msid:/.test(l)) section[i] = `${l.split(' ')[0]} msid:${stream} ${want.trackSid}`;
        }
        if (!section.some((l) => l.startsWith('a=msid:')) && section.some((l) => l === 'a=sendonly' || l === 'a=sendrecv'))
            section.push(`a=msid:${stream} ${want.trackSid}`);
    }
    return join(sections);
}

// Marks the description as coming from an ICE-lite agent (RFC 8445 section 5.1.1.1).
export function addIceLite(sdp) {
    const sections = split(sdp);
    const session = sections[0];
    if (!session.includes('a=ice-lite')) {
        const at = session.findIndex((l) => l.startsWith('t='));
        session.splice(at < 0 ? session.length : at + 1, 0, 'a=ice-lite');
    }
    return join(sections);
}
