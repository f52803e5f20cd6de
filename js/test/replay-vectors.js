// Replays the conformance vector file through the WebAssembly module and
// prints the summary line every replaying runner prints: "N passed, M
// failed" (PavikII's calls), after a line for the engine exports, which
// must give the same bits. Exits 1 when a case fails either way.
// Usage: node test/replay-vectors.js [VECTOR-FILE [WASM-FILE]]
// (default: PAVIKII_VECTORS, and the package's pavikii.wasm)
import { readFileSync } from 'node:fs';

import { init } from '../src/index.js';
import { vectorsPath } from './support.js';
import { replayEngine, replayVectors } from './vectors.js';

const path = process.argv[2] ?? vectorsPath();
if (process.argv[3]) await init(readFileSync(process.argv[3]));
const engine = await replayEngine(path);
for (const f of engine.failures.slice(0, 20)) console.error(f);
console.log(
  `engine exports: modes ${engine.modes}, stream ${engine.stream.passed} of ${engine.stream.tried}, ` +
    `grouped ${engine.grouped} of ${engine.cases} cases; ${engine.failures.length} failed`,
);
const { passed, failures } = await replayVectors(path);
for (const f of failures.slice(0, 20)) console.error(f);
console.log(`${passed} passed, ${failures.length} failed`);
process.exitCode = failures.length === 0 && passed > 0 && engine.failures.length === 0 ? 0 : 1;
