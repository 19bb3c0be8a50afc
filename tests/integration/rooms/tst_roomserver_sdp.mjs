// The server's SDP edits, on descriptions in the forms clients write them.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { toolDir } from './roomharness.mjs';

const { tracksByMid, rewriteMsid, addIceLite, codecsByMid, directionsByMid } = await import(`${toolDir}/lib/sdp.mjs`);

const session = ['v=0', 'o=- 1 2 IN IP4 127.0.0.1', 's=-', 't=0 0', 'a=group:BUNDLE 0 1 2'];
const sdp = (...sections) => `${[...session, ...sections.flat()].join('\r\n')}\r\n`;
const application = ['m=application 9 UDP/DTLS/SCTP webrtc-datachannel', 'a=mid:0'];
const audio = (extra) => ['m=audio 9 UDP/TLS/RTP/SAVPF 111 0', 'a=rtpmap:111 opus/48000/2', 'a=rtpmap:0 PCMU/8000', 'a=mid:1', ...extra];
const video = (extra) => ['m=video 9 UDP/TLS/RTP/SAVPF 96', 'a=rtpmap:96 VP8/90000', 'a=mid:2', ...extra];

describe('which published track a media section carries', () => {
    const cases = [
        {
            name: 'a=msid (browsers, libwebrtc)',
            sdp: sdp(application, audio(['a=sendonly', 'a=msid:stream-a cid-audio']), video(['a=sendonly', 'a=msid:stream-v cid-video'])),
            want: { 1: { kind: 'audio', trackId: 'cid-audio' }, 2: { kind: 'video', trackId: 'cid-video' } },
        },
        {
            name: 'a=ssrc msid only (GStreamer webrtcbin)',
            sdp: sdp(audio(['a=sendonly', 'a=ssrc:1234 msid:user1@host cid-audio', 'a=ssrc:1234 cname:user1@host'])),
            want: { 1: { kind: 'audio', trackId: 'cid-audio' } },
        },
        {
            name: 'a=msid wins over a=ssrc msid',
            sdp: sdp(audio(['a=msid:s cid-a', 'a=ssrc:1 msid:s other'])),
            want: { 1: { kind: 'audio', trackId: 'cid-a' } },
        },
        {
            name: 'no track id, or none at all',
            sdp: sdp(application, audio(['a=msid:only-a-stream']), video(['a=recvonly'])),
            want: {},
        },
    ];
    for (const c of cases) {
        it(c.name, () => assert.deepEqual(Object.fromEntries(tracksByMid(c.sdp)), c.want));
    }
});

describe('the server side of a description', () => {
    it('names each sent track as participant|track, in a=msid and a=ssrc lines, and leaves the rest', () => {
        const offer = sdp(application, audio(['a=sendonly', 'a=msid:local-stream local-track', 'a=ssrc:5 msid:local-stream local-track', 'a=ssrc:5 cname:x']), video(['a=sendonly']));
        const out = rewriteMsid(offer, new Map([['1', { participantSid: 'PA_a', trackSid: 'TR_1' }], ['2', { participantSid: 'PA_b', trackSid: 'TR_2' }]]));
        const lines = out.split('\r\n');
        assert.ok(lines.includes('a=msid:PA_a|TR_1 TR_1'));
        assert.ok(lines.includes('a=ssrc:5 msid:PA_a|TR_1 TR_1'));
        assert.ok(lines.includes('a=ssrc:5 cname:x'));
        assert.ok(lines.includes('a=msid:PA_b|TR_2 TR_2'), 'a sending section without msid gets one');
        assert.ok(!out.includes('local-track'));
        assert.ok(out.endsWith('\r\n'));
        assert.deepEqual(Object.fromEntries(tracksByMid(out)), { 1: { kind: 'audio', trackId: 'TR_1' }, 2: { kind: 'video', trackId: 'TR_2' } });
    });

    it('marks ICE lite once, at session level', () => {
        const once = addIceLite(sdp(audio([])));
        const lines = once.split('\r\n');
        assert.equal(lines.indexOf('a=ice-lite'), lines.indexOf('t=0 0') + 1);
        assert.equal(addIceLite(once), once);
    });

    it('reads the direction of each section', () => {
        const offer = sdp(application, audio(['a=inactive']), ['m=video 0 UDP/TLS/RTP/SAVPF 96', 'a=mid:2', 'a=sendonly'], ['m=audio 9 RTP/SAVPF 0', 'a=mid:3', 'a=sendonly']);
        assert.deepEqual(Object.fromEntries(directionsByMid(offer)), { 0: 'sendrecv', 1: 'inactive', 2: 'rejected', 3: 'sendonly' });
    });

    it('reads the negotiated codec of each section', () => {
        assert.deepEqual(Object.fromEntries(codecsByMid(sdp(audio([]), video([])))), { 1: 'audio/opus', 2: 'video/VP8' });
    });
});
