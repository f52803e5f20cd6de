// The conformance vectors that the native build writes, replayed through
// the WebAssembly module bit for bit: PavikII, and the engine exports
// (several modes in one pass, streams, grouped series) that must agree.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { vectorsPath } from './support.js';
import { replayEngine, replayVectors } from './vectors.js';

test('every call of the vector file gives the native bits', async () => {
  const { passed, failures } = await replayVectors(vectorsPath());
  assert.deepEqual(failures.slice(0, 10), []);
  assert.ok(passed > 6000, `only ${passed} cases in the vector file`);
});

test('the engine exports give the same bits: modes in one pass, streams, grouped', async () => {
  const { cases, modes, stream, grouped, failures } = await replayEngine(vectorsPath());
  assert.deepEqual(failures.slice(0, 10), []);
  assert.equal(modes, cases);
  assert.equal(grouped, cases);
  // Every case but those of modes 12 and up, which a stream answers with
  // its own previous value.
  assert.equal(stream.passed, stream.tried);
  assert.ok(stream.tried > 5000, `only ${stream.tried} cases streamed`);
});
