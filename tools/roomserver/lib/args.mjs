// Command-line options of the form --name value, --flag, and the checks the
// tools share. An unknown option or a missing value is an error, not a guess.

export class UsageError extends Error {}

// known: { name: { type: 'string' | 'int' | 'number' | 'flag', default, required } }
export function parseArgs(argv, known) {
    const out = {};
    for (const [name, s] of Object.entries(known)) {
        if (s.default !== undefined) out[camel(name)] = s.default;
        else if (s.type === 'flag') out[camel(name)] = false;
    }
    for (let i = 0; i < argv.length; i++) {
        const arg = argv[i];
        if (!arg.startsWith('--')) throw new UsageError(`unexpected argument: ${arg}`);
        const name = arg.slice(2);
        const s = known[name];
        if (!s) throw new UsageError(`unknown option: ${arg}`);
        if (s.type === 'flag') {
            out[camel(name)] = true;
            continue;
        }
        if (i + 1 >= argv.length) throw new UsageError(`${arg} needs a value`);
        const raw = argv[++i];
        out[camel(name)] = convert(arg, s.type, raw);
    }
    for (const [name, s] of Object.entries(known)) {
        if (s.required && out[camel(name)] === undefined) throw new UsageError(`--${name} is required`);
    }
    return out;
}

function convert(arg, type, raw) {
    if (type === 'int') {
        if (!/^-?\d+$/.test(raw)) throw new UsageError(`${arg} needs a whole number, not "${raw}"`);
        return Number.parseInt(raw, 10);
    }
    if (type === 'number') {
        const n = Number(raw);
        if (raw.trim() === '' || !Number.isFinite(n)) throw new UsageError(`${arg} needs a number, not "${raw}"`);
        return n;
    }
    return raw;
}

function camel(name) {
    return name.replace(/-([a-z])/g, (_, c) => c.toUpperCase());
}

// The API secret: --api-secret, or else LIVEKIT_API_SECRET from the
// environment (which, unlike a command line, other users cannot read).
export function secretFrom(given) {
    const secret = given ?? process.env.LIVEKIT_API_SECRET;
    if (!secret) throw new UsageError('--api-secret or LIVEKIT_API_SECRET is required');
    return secret;
}
