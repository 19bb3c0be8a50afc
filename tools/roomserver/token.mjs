#!/usr/bin/env node
// Prints an access token for the room server:
//   node token.mjs --api-key K --api-secret S --identity I --name N --room R [--ttl SECONDS] [--can-update-metadata]
// A negative --ttl gives a token that has already expired; --can-update-metadata
// lets the participant change its own name (the harness's --name). The secret
// may come from LIVEKIT_API_SECRET instead of the command line.
import { parseArgs, UsageError, secretFrom } from './lib/args.mjs';
import { signToken } from './lib/auth.mjs';

try {
    const o = parseArgs(process.argv.slice(2), {
        'api-key': { type: 'string', required: true },
        'api-secret': { type: 'string' },
        identity: { type: 'string', required: true },
        name: { type: 'string', default: '' },
        room: { type: 'string', required: true },
        ttl: { type: 'int', default: 6 * 3600 },
        'can-update-metadata': { type: 'flag' },
    });
    o.apiSecret = secretFrom(o.apiSecret);
    if (o.ttl === 0) throw new UsageError('--ttl must not be 0');
    process.stdout.write(`${await signToken(o)}\n`);
} catch (e) {
    process.stderr.write(`token: ${e.message}\n`);
    process.exit(e instanceof UsageError ? 2 : 1);
}
