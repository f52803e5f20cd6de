// The conformance vectors that the native build writes, replayed through
// the WebAssembly module bit for bit.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';

import { float32FromBits, init, pavikII } from '../src/index.js';
import { readVectors, sameBits, vectorsPath } from './support.js';

test('every call of the vector file gives the native bits', async () => {
  await init();
  const cases = readVectors(readFileSync(vectorsPath()));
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
    } else {
      const where = bad === 'result' ? `result ${result}, expected ${c.result}`
        : `out[${bad}] bits ${got[bad].toString(16)}, expected ${c.out[bad].toString(16)}`;
      failures.push(`case ${i} (period ${c.period}, mode ${c.mode}, count ${c.count}): ${where}`);
    }
  }
  console.log(`${passed} passed, ${failures.length} failed`);
  assert.deepEqual(failures.slice(0, 10), []);
  assert.ok(passed > 6000, `only ${passed} cases in the vector file`);
});
