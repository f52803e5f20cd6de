// WebAssembly memory cannot shrink: a huge call must not leave the package
// holding its memory for good. Checked through what the module holds and
// through the process's resident memory.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { before, test } from 'node:test';

import { bandTouch, float32Bits, init } from '../src/index.js';
import { memoryBytes } from '../src/module.js';

before(() => init());

const bitsOf = (a) => Array.from(a, float32Bits);

function series(n) {
  const s = new Float32Array(n);
  for (let i = 0; i < n; ++i) s[i] = 100 + 10 * Math.sin(i / 40) + (i % 7) / 8;
  return s;
}

// Resolves once the module has let its instance go (within 10 s: only a
// hang takes longer).
async function released() {
  for (let waited = 0; memoryBytes() !== 0; waited += 50) {
    assert.ok(waited < 10000, `still ${memoryBytes()} bytes`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

test('after calls above 16 MiB the memory goes, and the next call gives the same bits', async () => {
  const small = series(1000);
  const before = bitsOf(bandTouch(small, { period: 30, deviations: 1.5 }));
  const startBytes = memoryBytes();
  assert.ok(startBytes > 0 && startBytes < 16 * 2 ** 20, `${startBytes}`);

  // 16 MiB and one entry of arrays (series and out): above the line. Calls
  // in quick succession share the memory; then it goes.
  const big = series(2 ** 21 + 1);
  const first = bandTouch(big, { period: 30, deviations: 1.5 });
  const grown = memoryBytes();
  assert.ok(grown > 16 * 2 ** 20, `${grown}`);
  assert.deepEqual(bitsOf(bandTouch(big, { period: 30, deviations: 1.5 })), bitsOf(first));
  assert.equal(memoryBytes(), grown);
  await released();

  // A fresh instance computes the same bits, for a huge call and a small one.
  assert.deepEqual(bitsOf(bandTouch(big, { period: 30, deviations: 1.5 })), bitsOf(first));
  assert.deepEqual(bitsOf(first.subarray(0, 1000)), before);
  await released();
  assert.deepEqual(bitsOf(bandTouch(small, { period: 30, deviations: 1.5 })), before);
  assert.equal(memoryBytes(), startBytes);

  // Up to the line, the memory stays for the calls to come.
  bandTouch(series(2 ** 21), { period: 30 });
  await new Promise((resolve) => setTimeout(resolve, 1500));
  assert.ok(memoryBytes() >= 16 * 2 ** 20, `${memoryBytes()}`);
  assert.deepEqual(bitsOf(bandTouch(small, { period: 30, deviations: 1.5 })), before);
});

test('the process gives the memory of a huge call back', () => {
  // The input and output stay alive: only the module's memory (128 MiB for
  // 16 million entries) can go, a second after the call, and the collector
  // frees it in its own time.
  const index = new URL('../src/index.js', import.meta.url).href;
  const script = `import { init, bandTouch } from '${index}';
    await init();
    const rss = () => process.memoryUsage().rss / 2 ** 20;
    const big = new Float32Array(16e6).fill(1);
    const out = bandTouch(big);
    const after = rss();
    let now = after;
    for (let i = 0; i < 200 && after - now < 64; ++i) {
      globalThis.gc();
      await new Promise((r) => setTimeout(r, 50));
      now = rss();
    }
    console.log(Math.round(after - now), out.length === big.length);`;
  const output = execFileSync(process.execPath, ['--expose-gc', '--input-type=module', '-e', script], {
    encoding: 'utf8',
  });
  const [freed, ok] = output.trim().split(' ');
  assert.equal(ok, 'true');
  assert.ok(Number(freed) >= 64, `${freed} MiB given back`);
});
