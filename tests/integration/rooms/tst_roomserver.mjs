// The room server against LiveKit's own JavaScript client: media both ways,
// participants coming and going, speaking, mutes, tokens, resume, shutdown,
// and ICE-lite. Runs inside tests/fixtures/in-netns (see CMakeLists.txt).
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { WebSocket, RawSignal, lk, startServer, token, Client, hears, sees, speakers, sleep, stopAll, HOST } from './roomharness.mjs';

after(stopAll);

describe('a room of official clients', () => {
    let server;
    let alice;
    let bob;
    let carol;
    before(async () => {
        server = await startServer(['--ping-interval', '2', '--ping-timeout', '6']);
        alice = new Client(server, await token('alice', { name: 'Alice' }), { tone: 440, video: '320x240' });
        await alice.waitEvent('connected');
        bob = new Client(server, await token('bob', { name: 'Bob' }), { tone: 1000, video: '320x240' });
    });
    after(() => server?.stop());

    it('each hears the other by pitch and sees the other at the published size', async () => {
        await Promise.all([
            hears(alice, 'bob', 1000),
            hears(bob, 'alice', 440),
            sees(alice, 'bob', 320, 240),
            sees(bob, 'alice', 320, 240),
        ]);
        const rooms = await server.get('/_rooms');
        assert.equal(rooms.rooms.room1.participants, 2);
        assert.deepEqual([...rooms.rooms.room1.names].sort(), ['Alice', 'Bob']);
        assert.ok(!Number.isNaN(Date.parse(rooms.rooms.room1.since)));
        const state = await server.get('/_state');
        const a = state.participants.find((p) => p.identity === 'alice');
        assert.match(a.sid, /^PA_/);
        assert.deepEqual(a.tracks.map((t) => t.kind).sort(), ['audio', 'video']);
        for (const t of a.tracks) {
            assert.match(t.sid, /^TR_/);
            assert.ok(t.cid && t.receiving && !t.muted, JSON.stringify(t));
        }
        assert.equal(a.subscribed.length, 2);
    });

    it('a mute and an unmute are seen by the other within a second', async () => {
        for (const kind of ['audio', 'video']) {
            for (const [cmd, event] of [['mute', 'trackMuted'], ['unmute', 'trackUnmuted']]) {
                const since = Date.now();
                bob.send({ cmd, kind });
                const seen = await alice.waitEvent(event, { identity: 'bob', kind }, 3000, { since });
                assert.ok(seen.at - since < 1000, `${cmd} ${kind} took ${seen.at - since} ms`);
            }
        }
        const bobState = (await server.get('/_state')).participants.find((p) => p.identity === 'bob');
        assert.ok(bobState.tracks.every((t) => !t.muted));
    });

    it('speaking follows whoever plays a tone', async () => {
        await speakers(alice, ['alice', 'bob']);
        let since = Date.now();
        bob.send({ cmd: 'tone', hz: 0 });
        await speakers(alice, ['alice'], 10000, since);
        since = Date.now();
        alice.send({ cmd: 'tone', hz: 0 });
        bob.send({ cmd: 'tone', hz: 1000 });
        await speakers(alice, ['bob'], 10000, since);
        await speakers(bob, ['bob'], 10000, since);
        alice.send({ cmd: 'tone', hz: 440 });
        await speakers(bob, ['alice', 'bob'], 10000, Date.now());
    });

    it('a third joins, hears both, and is heard by both', async () => {
        carol = new Client(server, await token('carol', { name: 'Carol', canUpdateMetadata: true }), { tone: 700, name: 'Carol C.' });
        await Promise.all([
            alice.waitEvent('participantConnected', { identity: 'carol' }),
            bob.waitEvent('participantConnected', { identity: 'carol' }),
            hears(carol, 'alice', 440),
            hears(carol, 'bob', 1000),
            hears(alice, 'carol', 700),
            hears(bob, 'carol', 700),
        ]);
        await carol.waitEvent('named');
        const room = (await server.get('/_rooms')).rooms.room1;
        assert.equal(room.participants, 3);
        assert.ok(room.names.includes('Carol C.'), room.names.join(', '));
    });

    it('a signal connection cut for 3 s resumes without a leave seen by the others', async () => {
        const before = (await server.get('/_state')).participants.find((p) => p.identity === 'bob');
        const since = Date.now();
        const cut = await server.post('/_cut?identity=bob&ms=3000');
        assert.equal(cut.status, 200, cut.text);
        await bob.waitEvent('reconnected', {}, 20000, { since });
        assert.ok(Date.now() - since >= 3000, 'resumed while the cut was on');
        await hears(alice, 'bob', 1000, 10000, Date.now());
        await hears(bob, 'alice', 440, 10000, Date.now());
        const after = (await server.get('/_state')).participants.find((p) => p.identity === 'bob');
        assert.equal(after.sid, before.sid);
        assert.deepEqual(after.tracks.map((t) => t.sid).sort(), before.tracks.map((t) => t.sid).sort());
        assert.equal(alice.count('participantDisconnected', { identity: 'bob' }), 0);
        assert.equal(carol.count('participantDisconnected', { identity: 'bob' }), 0);
        assert.equal(bob.count('disconnected'), 0);
    });

    it('a signal connection gone silent is given up at the ping timeout and resumed', async () => {
        const sid = (await server.get('/_state')).participants.find((p) => p.identity === 'bob').sid;
        const since = Date.now();
        const r = await server.post('/_freeze?identity=bob&ms=30000');
        assert.equal(r.status, 200, r.text);
        await bob.waitEvent('signalReconnecting', {}, 10000, { since });
        const noticed = Date.now() - since;
        // The client's timer runs from the last pong, which came at most a
        // ping interval (2 s) before the silence began.
        assert.ok(noticed >= 3500 && noticed < 9000, `silence noticed after ${noticed} ms with a 6 s ping timeout`);
        await bob.waitEvent('reconnected', {}, 15000, { since });
        assert.equal((await server.get('/_state')).participants.find((p) => p.identity === 'bob').sid, sid);
        assert.equal(alice.count('participantDisconnected', { identity: 'bob' }), 0);
        assert.equal(bob.count('disconnected'), 0);
    });

    it('an unpublished track goes from the others and from the server', async () => {
        carol.send({ cmd: 'unpublish', kind: 'audio' });
        await Promise.all([
            alice.waitEvent('trackUnsubscribed', { identity: 'carol', kind: 'audio' }),
            bob.waitEvent('trackUnsubscribed', { identity: 'carol', kind: 'audio' }),
        ]);
        const state = (await server.get('/_state')).participants;
        assert.deepEqual(state.find((p) => p.identity === 'carol').tracks, []);
        assert.equal(state.find((p) => p.identity === 'alice').subscribed.length, 2, 'bob\'s audio and video only');
        await hears(carol, 'alice', 440, 5000, Date.now());
    });

    it('a leave is seen by the others, and the one who left exits cleanly', async () => {
        assert.equal(await carol.leave(), 0);
        await Promise.all([
            alice.waitEvent('participantDisconnected', { identity: 'carol' }),
            bob.waitEvent('participantDisconnected', { identity: 'carol' }),
        ]);
        assert.equal((await server.get('/_rooms')).rooms.room1.participants, 2);
    });

    it('a publisher decides who may receive its tracks', async () => {
        const aliceTracks = () => server.get('/_state').then(({ participants }) => {
            const a = participants.find((p) => p.identity === 'alice');
            const b = participants.find((p) => p.identity === 'bob');
            return b.subscribed.filter((sid) => a.tracks.some((t) => t.sid === sid)).length;
        });
        let since = Date.now();
        alice.send({ cmd: 'allow', identities: [] });
        await bob.waitFor((e) => e.event === 'trackPermission' && e.identity === 'alice' && e.status === 'not_allowed', 5000, 'alice\'s tracks not allowed', { since });
        assert.equal(await aliceTracks(), 0);
        since = Date.now();
        alice.send({ cmd: 'allow', identities: ['bob'] });
        await hears(bob, 'alice', 440, 10000, since);
        assert.equal(await aliceTracks(), 2);
    });

    it('a participant the server removes is told so and seen gone', async () => {
        const r = await server.post('/_kick?identity=bob');
        assert.equal(r.status, 200, r.text);
        const gone = await bob.waitEvent('disconnected');
        assert.equal(gone.reason, 'PARTICIPANT_REMOVED');
        await alice.waitEvent('participantDisconnected', { identity: 'bob' });
        assert.equal(await bob.exited, 0);
        assert.equal((await server.post('/_kick?identity=nobody')).status, 404);
    });

    it('control routes refuse callers from other hosts', async () => {
        const status = await new Promise((resolve, reject) => {
            http.get({ host: HOST, port: server.port, path: '/_state', localAddress: '10.200.0.2' }, (res) => {
                res.resume();
                resolve(res.statusCode);
            }).on('error', reject);
        });
        assert.equal(status, 403);
    });
});

describe('tokens', () => {
    let server;
    before(async () => {
        server = await startServer();
    });
    after(() => server?.stop());

    const cases = [
        { name: 'signed with another secret', make: () => token('mallory', { secret: 'not-the-server-secret' }), reason: /signature/ },
        { name: 'expired', make: () => token('late', { ttl: -60 }), reason: /expired/ },
    ];
    for (const c of cases) {
        it(`a token ${c.name} is refused with 401 and a clear error`, async () => {
            const t = await c.make();
            const validate = await fetch(`http://127.0.0.1:${server.port}/rtc/validate?access_token=${t}`);
            assert.equal(validate.status, 401);
            assert.match(await validate.text(), c.reason);
            const client = new Client(server, t);
            const error = await client.waitEvent('error');
            assert.equal(error.status, 401);
            assert.match(error.message, c.reason);
            assert.equal(await client.exited, 1);
            assert.deepEqual((await server.get('/_rooms')).rooms, {});
        });
    }
});

describe('signalling beyond what the official client sends', () => {
    let server;
    before(async () => {
        server = await startServer();
    });
    after(() => server?.stop());

    async function closeCode(send) {
        const ws = new WebSocket(`ws://127.0.0.1:${server.port}/rtc?access_token=${await token('rude')}`);
        await new Promise((resolve, reject) => ws.once('open', resolve).once('error', reject));
        send(ws);
        return new Promise((resolve) => ws.once('close', (code) => resolve(code)));
    }

    it('an oversized frame, a flood and garbage each close the connection', async () => {
        assert.equal(await closeCode((ws) => ws.send(Buffer.alloc(300 * 1024))), 1009);
        assert.equal(await closeCode((ws) => {
            for (let i = 0; i < 2000; i++) ws.send(Buffer.from([0x82, 0x01, 0x00])); // SignalRequest.ping_req, empty
        }), 1008);
        assert.equal(await closeCode((ws) => ws.send(Buffer.from([0xff, 0xff, 0xff]))), 1007);
        // The server is still there for others.
        assert.ok((await server.get('/_rooms')).rooms);
    });

    it('a second join with the same identity replaces the first, which is told why', async () => {
        const first = await RawSignal.open(server, await token('twin', { room: 'twins' }));
        const firstSid = (await first.next((m) => m.case === 'join')).value.participant.sid;
        const second = await RawSignal.open(server, await token('twin', { room: 'twins' }));
        try {
            const join = (await second.next((m) => m.case === 'join')).value;
            assert.notEqual(join.participant.sid, firstSid);
            assert.deepEqual(join.otherParticipants, []);
            const leave = (await first.next((m) => m.case === 'leave')).value;
            assert.equal(leave.reason, lk.DisconnectReason.DUPLICATE_IDENTITY);
            assert.equal(leave.action, lk.LeaveRequest_Action.DISCONNECT);
            assert.deepEqual((await server.get('/_rooms')).rooms.twins.participants, 1);
        } finally {
            first.close();
            second.close();
        }
    });

    it('pings are answered, and track settings and subscriptions are recorded per subscriber', async () => {
        const alice = new Client(server, await token('alice', { room: 'raw' }), { video: '160x120' });
        await alice.waitEvent('published', { kind: 'video' }, 20000);
        const viewer = await RawSignal.open(server, await token('viewer', { room: 'raw' }));
        try {
            const join = (await viewer.next((m) => m.case === 'join')).value;
            assert.equal(join.pingInterval, 5);
            assert.equal(join.subscriberPrimary, false);
            const tracks = join.otherParticipants.find((p) => p.identity === 'alice').tracks;
            const video = tracks.find((t) => t.type === lk.TrackType.VIDEO).sid;
            const audio = tracks.find((t) => t.type === lk.TrackType.AUDIO).sid;

            viewer.send('pingReq', new lk.Ping({ timestamp: 12345n }));
            assert.equal((await viewer.next((m) => m.case === 'pongResp')).value.lastPingTimestamp, 12345n);
            viewer.send('ping', 777n);
            await viewer.next((m) => m.case === 'pong');

            // Nothing is offered before the viewer's publisher connection is up.
            await sleep(500);
            assert.equal(viewer.messages.filter((m) => m.case === 'offer').length, 0);
            await viewer.connectPublisher();
            const offer = await viewer.next((m) => m.case === 'offer', 10000);
            assert.match(offer.value.sdp, new RegExp(`a=msid:${join.otherParticipants[0].sid}\\|${video} ${video}`));

            viewer.send('trackSetting', new lk.UpdateTrackSettings({ trackSids: [video], width: 320, height: 180 }));
            viewer.send('trackSetting', new lk.UpdateTrackSettings({ trackSids: [audio], disabled: true }));
            viewer.send('subscription', new lk.UpdateSubscription({ trackSids: [video], subscribe: false }));
            await sleep(300);
            let state = (await server.get('/_state')).participants.find((p) => p.identity === 'viewer');
            assert.deepEqual(state.settings[video], { disabled: false, width: 320, height: 180, quality: 0, fps: 0 });
            assert.equal(state.settings[audio].disabled, true);
            assert.deepEqual(state.subscribed, [audio]);

            viewer.send('subscription', new lk.UpdateSubscription({ trackSids: [video], subscribe: true }));
            await sleep(300);
            state = (await server.get('/_state')).participants.find((p) => p.identity === 'viewer');
            assert.deepEqual([...state.subscribed].sort(), [audio, video].sort());

            // Without auto_subscribe, only what is asked for.
            const picky = await RawSignal.open(server, await token('picky', { room: 'raw' }), { autoSubscribe: false });
            try {
                await picky.next((m) => m.case === 'join');
                await picky.connectPublisher();
                const pickyState = async () => (await server.get('/_state')).participants.find((p) => p.identity === 'picky');
                const deadline = Date.now() + 10000;
                while ((await pickyState()).state !== 'ACTIVE' && Date.now() < deadline) await sleep(100);
                await sleep(300);
                assert.deepEqual(await pickyState().then((p) => [p.state, p.subscribed]), ['ACTIVE', []]);
                picky.send('subscription', new lk.UpdateSubscription({ trackSids: [video], subscribe: true }));
                await picky.next((m) => m.case === 'offer');
                assert.deepEqual((await pickyState()).subscribed, [video]);
            } finally {
                picky.close();
            }
        } finally {
            viewer.close();
            await alice.leave();
        }
    });
});

describe('server shutdown', () => {
    it('stopping the server gives the client one disconnect within the ping timeout', async () => {
        const server = await startServer(['--ping-interval', '2', '--ping-timeout', '6']);
        const client = new Client(server, await token('dave'));
        await client.waitEvent('published', { kind: 'audio' });
        const since = Date.now();
        assert.equal(await server.stop(), 0);
        await client.waitEvent('disconnected', {}, 6000);
        assert.equal(await client.exited, 0);
        assert.ok(Date.now() - since < 6000);
        assert.equal(client.count('disconnected'), 1);
    });
});

describe('ICE-lite', () => {
    let server;
    before(async () => {
        server = await startServer(['--ice-lite']);
    });
    after(() => server?.stop());

    it('two clients hear and see each other, the server being the controlled agent', async () => {
        const erin = new Client(server, await token('erin', { room: 'lite' }), { tone: 440, video: '320x240' });
        await erin.waitEvent('connected');
        const frank = new Client(server, await token('frank', { room: 'lite' }), { tone: 1000, video: '320x240' });
        await Promise.all([hears(erin, 'frank', 1000), hears(frank, 'erin', 440), sees(erin, 'frank', 320, 240), sees(frank, 'erin', 320, 240)]);
        for (const p of (await server.get('/_state')).participants) assert.deepEqual(p.ice, { publisher: 'controlled', subscriber: 'controlled' });
        await Promise.all([erin.leave(), frank.leave()]);
    });
});
