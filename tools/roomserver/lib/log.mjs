// Log lines on stderr; stdout is kept for what a caller parses.
export const quiet = { on: false };
export const verbose = { on: false };

export function log(...parts) {
    if (quiet.on) return;
    process.stderr.write(`${new Date().toISOString()} ${parts.join(' ')}\n`);
}

// With --verbose: every signal message in and out, in one line each.
export function trace(identity, direction, kind, value) {
    if (!verbose.on || quiet.on) return;
    let detail = '';
    if (kind === 'offer' || kind === 'answer') detail = ` id=${value.id} type=${value.type} ${value.sdp.length} bytes`;
    else if (kind === 'trickle') detail = ` target=${value.target}`;
    else if (kind === 'addTrack') detail = ` cid=${value.cid} type=${value.type} source=${value.source} muted=${value.muted} ${value.width}x${value.height}`;
    else if (kind === 'trackPublished') detail = ` cid=${value.cid} sid=${value.track?.sid}`;
    else if (kind === 'mute') detail = ` sid=${value.sid} muted=${value.muted}`;
    else if (kind === 'update') detail = ` ${value.participants.map((p) => `${p.identity}@v${p.version}/state${p.state}/${p.tracks.length}tracks`).join(' ')}`;
    else if (kind === 'trackSetting') detail = ` ${value.trackSids.join(',')} disabled=${value.disabled} ${value.width}x${value.height}`;
    else if (kind === 'leave') detail = ` reason=${value.reason} action=${value.action}`;
    log(`${identity} ${direction} ${kind ?? '(empty)'}${detail}`);
}

// A short random id with LiveKit's prefixes: PA_, TR_, RM_.
export function newSid(prefix) {
    const alphabet = 'ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789';
    let s = '';
    for (let i = 0; i < 12; i++) s += alphabet[Math.floor(Math.random() * alphabet.length)];
    return `${prefix}_${s}`;
}
