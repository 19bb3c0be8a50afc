// Access tokens as LiveKit issues them: HS256 JWTs signed with the API
// secret, the API key as issuer, the identity as subject, and a `video` grant
// naming the room.
import { SignJWT, jwtVerify, errors } from 'jose';

const MAX_TOKEN_LENGTH = 8192;

export class TokenError extends Error {}

function secretKey(secret) {
    return new TextEncoder().encode(secret);
}

export async function signToken({ apiKey, apiSecret, identity, name, room, ttl = 6 * 3600, canUpdateMetadata = false, grants = {} }) {
    const now = Math.floor(Date.now() / 1000);
    const claims = { video: { roomJoin: true, room, canPublish: true, canSubscribe: true, canPublishData: true, ...grants } };
    if (canUpdateMetadata) claims.video.canUpdateOwnMetadata = true;
    if (name) claims.name = name;
    return new SignJWT(claims)
        .setProtectedHeader({ alg: 'HS256', typ: 'JWT' })
        .setIssuer(apiKey)
        .setSubject(identity)
        .setJti(identity)
        .setNotBefore(Math.min(now, now + ttl) - 1)
        .setExpirationTime(now + ttl)
        .sign(secretKey(apiSecret));
}

// Resolves to { identity, name, room, grants } or throws TokenError with the
// reason a client may be told.
export async function verifyToken(token, { apiKey, apiSecret }) {
    if (!token) throw new TokenError('no permissions to access the room: missing access token');
    if (token.length > MAX_TOKEN_LENGTH) throw new TokenError('invalid token: too long');
    let payload;
    try {
        ({ payload } = await jwtVerify(token, secretKey(apiSecret), { algorithms: ['HS256'], issuer: apiKey }));
    } catch (e) {
        throw new TokenError(`invalid token: ${describe(e)}`);
    }
    const video = payload.video;
    if (typeof payload.sub !== 'string' || payload.sub === '') throw new TokenError('invalid token: no identity (sub)');
    if (typeof video !== 'object' || video === null || video.roomJoin !== true)
        throw new TokenError('no permissions to access the room: the token does not grant roomJoin');
    if (typeof video.room !== 'string' || video.room === '') throw new TokenError('no permissions to access the room: the token names no room');
    return {
        identity: payload.sub,
        name: typeof payload.name === 'string' ? payload.name : '',
        room: video.room,
        grants: video,
    };
}

function describe(e) {
    if (e instanceof errors.JWTExpired) return 'token is expired (exp)';
    if (e instanceof errors.JWSSignatureVerificationFailed) return 'signature is invalid';
    if (e instanceof errors.JWTClaimValidationFailed) return `claim "${e.claim}" is not valid: ${e.reason}`;
    if (e instanceof errors.JOSEAlgNotAllowed) return 'only HS256 is accepted';
    if (e instanceof errors.JWSInvalid || e instanceof errors.JWTInvalid) return 'malformed token';
    return e.message || String(e);
}

// For the control routes when asked from another host: a token with LiveKit's
// roomAdmin grant.
export async function verifyAdmin(token, { apiKey, apiSecret }) {
    if (!token || token.length > MAX_TOKEN_LENGTH) return false;
    try {
        const { payload } = await jwtVerify(token, secretKey(apiSecret), { algorithms: ['HS256'], issuer: apiKey });
        return payload.video?.roomAdmin === true;
    } catch {
        return false;
    }
}
