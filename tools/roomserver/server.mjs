#!/usr/bin/env node
// A room server that speaks LiveKit's signalling (WebSocket at /rtc, protobuf
// SignalRequest / SignalResponse, two peer connections per participant) and
// relays real audio and video between the participants of a room. For tests:
// one process, rooms in memory.
//
//   node server.mjs --port 0 --api-key KEY [--api-secret SECRET] [--host 127.0.0.1]
//        [--ice-lite] [--ping-interval 5] [--ping-timeout 15] [--resume-window 20] [--quiet | --verbose]
//
// Prints {"listening":PORT} on stdout when ready; logs on stderr; stops on SIGTERM.
// The secret may come from LIVEKIT_API_SECRET instead of the command line,
// where other users of the machine could read it.
import http from 'node:http';
import { WebSocketServer } from 'ws';
import * as lk from '@livekit/protocol';
import { parseArgs, UsageError, secretFrom } from './lib/args.mjs';
import { verifyToken, verifyAdmin, TokenError } from './lib/auth.mjs';
import { Room, MAX_PARTICIPANTS } from './lib/room.mjs';
import { Participant } from './lib/participant.mjs';
import { RateGuard } from './lib/rateguard.mjs';
import { roomsView, stateView, cut, freeze, kick } from './lib/control.mjs';
import { log, quiet, verbose } from './lib/log.mjs';

const VERSION = '1.0.0';
const PROTOCOL = 15;
const MAX_FRAME = 256 * 1024; // a signal frame; an SDP is a few kilobytes
const MESSAGE_RATE = 100; // signal messages a second per connection, on average
const MESSAGE_BURST = 400;
const MAX_ROOMS = 256;

class RoomServer {
    constructor(options) {
        this.options = options;
        this.rooms = new Map(); // name -> Room
        this.cuts = new Map(); // identity -> refuse upgrades until (ms)
        this.wss = new WebSocketServer({ noServer: true, maxPayload: MAX_FRAME });
        this.http = http.createServer((req, res) => this.onRequest(req, res).catch((e) => this.fail(res, e)));
        this.http.on('upgrade', (req, socket, head) => this.onUpgrade(req, socket, head).catch((e) => {
            log(`upgrade failed: ${e.message}`);
            refuse(socket, 500, 'internal error');
        }));
        this.watchdog = setInterval(() => this.checkLiveness(), 1000);
    }

    listen() {
        return new Promise((resolve) => this.http.listen(this.options.port, this.options.host, () => resolve(this.http.address().port)));
    }

    findByIdentity(identity) {
        return [...this.rooms.values()].flatMap((r) => [...r.participants.values()].filter((p) => p.identity === identity));
    }

    // Plain HTTP: /rtc/validate and the control routes -------------------

    async onRequest(req, res) {
        const url = new URL(req.url, 'http://server');
        const path = url.pathname.replace(/\/+$/, '');
        if (req.method === 'GET' && path === '/rtc/validate') {
            const [status, text] = await this.validate(req, url);
            return reply(res, status, text);
        }
        if (path === '/rtc/v1/validate') return reply(res, 404, 'not found');
        if (path.startsWith('/_')) {
            if (!(await this.controlAllowed(req))) return reply(res, 403, 'control routes answer local callers or a roomAdmin token');
            if (req.method === 'GET' && path === '/_rooms') return replyJson(res, roomsView(this));
            if (req.method === 'GET' && path === '/_state') return replyJson(res, await stateView(this));
            if (req.method === 'POST' && path === '/_cut') return reply(res, ...cut(this, url.searchParams));
            if (req.method === 'POST' && path === '/_freeze') return reply(res, ...freeze(this, url.searchParams));
            if (req.method === 'POST' && path === '/_kick') return reply(res, ...kick(this, url.searchParams));
        }
        return reply(res, 404, 'not found');
    }

    async controlAllowed(req) {
        const peer = req.socket.remoteAddress ?? '';
        if (peer === '127.0.0.1' || peer === '::1' || peer === '::ffff:127.0.0.1') return true;
        return verifyAdmin(bearer(req), this.options);
    }

    // Why an upgrade would be refused, as LiveKit's /rtc/validate tells it.
    async validate(req, url) {
        let claims;
        try {
            claims = await verifyToken(url.searchParams.get('access_token') ?? bearer(req), this.options);
        } catch (e) {
            if (e instanceof TokenError) return [401, e.message];
            throw e;
        }
        const until = this.cuts.get(claims.identity);
        if (until && until > Date.now()) return [503, 'signal connection is cut for a while'];
        return [200, 'success'];
    }

    fail(res, e) {
        log(`request failed: ${e.stack ?? e}`);
        if (!res.headersSent) reply(res, 500, 'internal error');
    }

    // WebSocket upgrade at /rtc -------------------------------------------

    async onUpgrade(req, socket, head) {
        const url = new URL(req.url, 'http://server');
        const path = url.pathname.replace(/\/+$/, '');
        const q = url.searchParams;
        if (path !== '/rtc') {
            if (verbose.on) log(`refused an upgrade to ${path} (${[...q.keys()].join(', ')}): only /rtc is served`);
            return refuse(socket, 404, 'not found');
        }
        let claims;
        try {
            claims = await verifyToken(q.get('access_token') ?? bearer(req), this.options);
        } catch (e) {
            if (!(e instanceof TokenError)) throw e;
            log(`refused an upgrade: ${e.message}`);
            return refuse(socket, 401, e.message);
        }
        const until = this.cuts.get(claims.identity);
        if (until && until > Date.now()) {
            log(`${claims.identity}: refused an upgrade while cut`);
            return refuse(socket, 503, 'signal connection is cut for a while');
        }
        this.cuts.delete(claims.identity);
        log(`${claims.identity}: signal ${q.get('reconnect') === '1' ? 'resume' : 'join'} to "${claims.room}" (sdk ${q.get('sdk')} ${q.get('version')}, protocol ${q.get('protocol')}, client_protocol ${q.get('client_protocol')})`);
        this.wss.handleUpgrade(req, socket, head, (ws) => {
            if (q.get('reconnect') === '1') this.resume(ws, claims, q.get('sid'));
            else this.join(ws, claims, q);
        });
    }

    join(ws, claims, q) {
        // The same identity joining again replaces the session it had. That
        // may empty the room, so the room is looked up afterwards.
        const twin = this.rooms.get(claims.room)?.byIdentity(claims.identity);
        if (twin) {
            twin.sendLeave(lk.DisconnectReason.DUPLICATE_IDENTITY);
            const old = twin.ws;
            twin.room.remove(twin, lk.DisconnectReason.DUPLICATE_IDENTITY);
            old?.close(1000, 'duplicate identity');
        }
        let room = this.rooms.get(claims.room);
        if (!room) {
            if (this.rooms.size >= MAX_ROOMS) return closeWith(ws, 1013, 'too many rooms');
            room = new Room(claims.room, (r) => this.rooms.get(r.name) === r && this.rooms.delete(r.name));
            this.rooms.set(room.name, room);
        }
        if (room.participants.size >= MAX_PARTICIPANTS) return closeWith(ws, 1013, 'room is full');
        const p = new Participant(room, claims, this);
        p.autoSubscribe = q.get('auto_subscribe') !== '0';
        p.attach(ws);
        const others = [...room.participants.values()].map((o) => o.info());
        room.add(p);
        p.send('join', new lk.JoinResponse({
            room: room.info(),
            participant: p.info(),
            otherParticipants: others,
            serverVersion: VERSION,
            serverInfo: this.serverInfo(),
            iceServers: [],
            subscriberPrimary: false,
            pingInterval: this.options.pingInterval,
            pingTimeout: this.options.pingTimeout,
        }));
        this.serve(ws, p);
    }

    resume(ws, claims, sid) {
        const p = this.findByIdentity(claims.identity).find((x) => x.sid === sid && x.room.name === claims.room);
        if (!p) {
            // Nothing to resume: the client must join afresh.
            log(`${claims.identity}: no session ${sid} to resume`);
            ws.send(new lk.SignalResponse({ message: { case: 'leave', value: new lk.LeaveRequest({
                canReconnect: true, reason: lk.DisconnectReason.STATE_MISMATCH, action: lk.LeaveRequest_Action.RECONNECT }) } }).toBinary());
            return ws.close(1000, 'no session to resume');
        }
        const old = p.ws;
        p.attach(ws);
        p.lostAt = 0;
        old?.terminate();
        log(`${p.identity}: resumed ${p.sid}`);
        p.send('reconnect', new lk.ReconnectResponse({ iceServers: [], serverInfo: this.serverInfo() }));
        // What it may have missed while away: the others as they are now.
        const others = [...p.room.participants.values()].filter((o) => o !== p).map((o) => o.info());
        if (others.length) p.send('update', new lk.ParticipantUpdate({ participants: others }));
        p.resumed();
        this.serve(ws, p);
    }

    serverInfo() {
        return new lk.ServerInfo({ edition: lk.ServerInfo_Edition.Standard, version: VERSION, protocol: PROTOCOL, nodeId: 'ND_roomserver' });
    }

    // Reads one participant's signal connection, within bounds.
    serve(ws, p) {
        const guard = new RateGuard(MESSAGE_RATE, MESSAGE_BURST);
        let chain = Promise.resolve();
        ws.on('message', (data, isBinary) => {
            if (p.ws !== ws || p.frozen(ws)) return;
            if (!guard.take()) return closeWith(ws, 1008, 'too many messages');
            let req;
            try {
                req = isBinary ? lk.SignalRequest.fromBinary(new Uint8Array(data)) : lk.SignalRequest.fromJsonString(data.toString(), { ignoreUnknownFields: true });
            } catch (e) {
                log(`${p.identity}: undecodable signal message: ${e.message}`);
                return closeWith(ws, 1007, 'undecodable message');
            }
            // In order, as the client sent them.
            chain = chain.then(() => p.handle(req)).catch((e) => log(`${p.identity}: ${req.message.case}: ${e.message}`));
        });
        ws.on('error', (e) => log(`${p.identity}: signal error: ${e.message}`));
        ws.on('close', () => {
            if (p.ws !== ws || p.closed) return;
            log(`${p.identity}: signal connection lost; waiting ${this.options.resumeWindow} s for a resume`);
            p.ws = null;
            p.lostAt = Date.now();
        });
    }

    // A client that stopped talking loses its signal connection after the
    // ping timeout; a participant whose signal connection is lost has the
    // resume window to come back, and is gone after it.
    checkLiveness() {
        const now = Date.now();
        for (const room of [...this.rooms.values()]) {
            for (const p of [...room.participants.values()]) {
                if (p.ws && now - p.lastSeen > this.options.pingTimeout * 1000) {
                    log(`${p.identity}: nothing heard for ${this.options.pingTimeout} s`);
                    p.ws.terminate();
                } else if (!p.ws && p.lostAt && now - p.lostAt > this.options.resumeWindow * 1000) {
                    room.remove(p, lk.DisconnectReason.SIGNAL_CLOSE);
                }
            }
        }
        for (const [identity, until] of this.cuts) if (until <= now) this.cuts.delete(identity);
    }

    async stop() {
        clearInterval(this.watchdog);
        const sockets = [];
        for (const room of [...this.rooms.values()]) {
            for (const p of room.participants.values()) if (p.ws) sockets.push(p.ws);
            room.close(lk.DisconnectReason.SERVER_SHUTDOWN);
        }
        for (const ws of sockets) ws.close(1001, 'server shutdown');
        await new Promise((resolve) => setTimeout(resolve, 200));
        this.http.close();
    }
}

function bearer(req) {
    const h = req.headers.authorization ?? '';
    return h.startsWith('Bearer ') ? h.slice(7).trim() : null;
}

function reply(res, status, text) {
    res.writeHead(status, { 'Content-Type': 'text/plain; charset=utf-8', 'Cache-Control': 'no-store' });
    res.end(text);
}

function replyJson(res, value) {
    res.writeHead(200, { 'Content-Type': 'application/json', 'Cache-Control': 'no-store' });
    res.end(JSON.stringify(value));
}

function refuse(socket, status, text) {
    const body = Buffer.from(text);
    socket.end(`HTTP/1.1 ${status} ${http.STATUS_CODES[status]}\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: ${body.length}\r\nConnection: close\r\n\r\n${body}`);
}

function closeWith(ws, code, reason) {
    ws.close(code, reason);
    setTimeout(() => ws.terminate(), 1000).unref();
}

async function main() {
    let options;
    try {
        options = parseArgs(process.argv.slice(2), {
            port: { type: 'int', default: 7880 },
            host: { type: 'string', default: '127.0.0.1' },
            'api-key': { type: 'string', required: true },
            'api-secret': { type: 'string' },
            'ice-lite': { type: 'flag' },
            'ping-interval': { type: 'int', default: 5 },
            'ping-timeout': { type: 'int', default: 15 },
            'resume-window': { type: 'int', default: 20 },
            quiet: { type: 'flag' },
            verbose: { type: 'flag' },
        });
        options.apiSecret = secretFrom(options.apiSecret);
        if (options.port < 0 || options.port > 65535) throw new UsageError('--port must be 0..65535');
        if (options.pingInterval < 1 || options.pingTimeout <= options.pingInterval) throw new UsageError('--ping-timeout must be longer than --ping-interval, both at least 1 s');
        if (options.resumeWindow < 1) throw new UsageError('--resume-window must be at least 1 s');
        if (options.apiSecret.length < 8) throw new UsageError('--api-secret needs at least 8 characters');
    } catch (e) {
        process.stderr.write(`roomserver: ${e.message}\n`);
        process.exit(2);
    }
    // A fault in one participant's media must not end everyone's session.
    process.on('unhandledRejection', (e) => log(`unhandled: ${e?.stack ?? e}`));
    quiet.on = options.quiet;
    verbose.on = options.verbose;
    const server = new RoomServer(options);
    const port = await server.listen();
    log(`listening on ${options.host}:${port}${options.iceLite ? ' (ICE lite)' : ''}`);
    process.stdout.write(`${JSON.stringify({ listening: port })}\n`);
    let stopping = false;
    const stop = async () => {
        if (stopping) return;
        stopping = true;
        log('stopping');
        await server.stop();
        process.exit(0);
    };
    process.on('SIGTERM', stop);
    process.on('SIGINT', stop);
}

main();
