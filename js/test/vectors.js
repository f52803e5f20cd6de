// Replaying the conformance vector file through the WebAssembly module.
import { readFileSync } from 'node:fs';

import { float32FromBits, init, pavikII } from '../src/index.js';
import { readVectors, sameBits } from './support.js';

/**
 * Every call of the vector file at `path`, made again here and compared bit
 * for bit (any NaN matching any NaN): { passed, failures } with a line per
 * failed case.
 */
export async function replayVectors(path) {
  await init();
  const cases = readVectors(readFileSync(path));
  let passed = 0;
  const failures = [];
  for (const [i, c] of cases.entries()) {
    const series = new Float32Array(c.series.buffer.slice(0));
    const out = new Float32Array(c.count);
    new Uint32Array(out.buffer).fill(c.fillBits);
    const result = pavikII(series, c.period, float32FromBits(c.deviationsBits), c.mode, out);
    const got = new Uint32Array(out.buffer);
    let bad = result === c.result ? -1 : 'result';
    for (let j = 0; bad === -1 && j < c.count; ++j) if (!sameBits(got[j], c.out[j])) bad = j;
    if (bad === -1) {
      ++passed;
      continue;
    }
    const where =
      bad === 'result'
        ? `result ${result}, expected ${c.result}`
        : `out[${bad}] bits ${got[bad].toString(16)}, expected ${c.out[bad].toString(16)}`;
    failures.push(`case ${i} (period ${c.period}, mode ${c.mode}, count ${c.count}): ${where}`);
  }
  return { passed, failures };
}
