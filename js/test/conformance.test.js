// The conformance vectors that the native build writes, replayed through
// the WebAssembly module bit for bit.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { vectorsPath } from './support.js';
import { replayVectors } from './vectors.js';

test('every call of the vector file gives the native bits', async () => {
  const { passed, failures } = await replayVectors(vectorsPath());
  assert.deepEqual(failures.slice(0, 10), []);
  assert.ok(passed > 6000, `only ${passed} cases in the vector file`);
});
