// Log lines on stderr; stdout is kept for what a caller parses.
export const quiet = { on: false };

export function log(...parts) {
    if (quiet.on) return;
    process.stderr.write(`${new Date().toISOString()} ${parts.join(' ')}\n`);
}

// A short random id with LiveKit's prefixes: PA_, TR_, RM_.
export function newSid(prefix) {
    const alphabet = 'ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789';
    let s = '';
    for (let i = 0; i < 12; i++) s += alphabet[Math.floor(Math.random() * alphabet.length)];
    return `${prefix}_${s}`;
}
