// One pass for many modes, streams and grouped series, as a user calls
// them: the same bits as bandTouch (PavikII itself) on series that hold
// outliers, infinities and NaN, and the errors.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { before, test } from 'node:test';

import {
  MODES,
  NO_VALUE,
  Stream,
  bandTouch,
  bands,
  init,
  levels,
  levelsByGroup,
} from '../src/index.js';
import { callGrouped } from '../src/module.js';
import { sameBits } from './support.js';

before(() => init());

const ALL = Object.keys(MODES);

// A random walk (fixed seed) with what the running sums must survive:
// outsized entries that leave the window, both infinities, NaN, runs of
// them, zeros and a flat stretch.
function hostileSeries(n) {
  const out = new Float32Array(n);
  let x = 100;
  let seed = 11;
  for (let i = 0; i < n; ++i) {
    seed = (seed * 48271) % 2147483647;
    x += (seed / 2147483647 - 0.5) * 2;
    out[i] = x;
  }
  const put = (at, values) => values.forEach((v, j) => (out[at + j] = v));
  put(40, [1e30]);
  put(60, [-3e38, 3e38]);
  put(90, [Infinity]);
  put(95, [-Infinity, -Infinity]);
  put(130, [NaN]);
  put(150, [Infinity, NaN, -Infinity]);
  put(200, Array(30).fill(5));
  put(240, [0, 0, 0, 1e-40]);
  put(270, [1e20, 1, 2, 3]);
  return out;
}

// Where two float arrays differ by bits (any NaN matching any NaN): the
// first index, or -1.
function bitsDiffer(a, b) {
  const x = new Uint32Array(Float32Array.from(a).buffer);
  const y = new Uint32Array(Float32Array.from(b).buffer);
  if (x.length !== y.length) return `lengths ${x.length}, ${y.length}`;
  for (let i = 0; i < x.length; ++i) if (!sameBits(x[i], y[i])) return i;
  return -1;
}

const series = hostileSeries(320);
const SETTINGS = [
  [2, 1],
  [3, 1.5],
  [5, 2],
  [20, 2],
  [20, 0],
  [50, 7.5], // wider than the band can reach: never solvable
];

test('bands: every mode in one pass, the bits of bandTouch', () => {
  for (const [period, deviations] of SETTINGS) {
    const got = bands(series, { period, deviations, modes: ALL, raw: true });
    assert.equal(got.length, ALL.length);
    ALL.forEach((mode, m) => {
      const want = bandTouch(series, { period, deviations, mode, raw: true });
      assert.equal(bitsDiffer(got[m], want), -1, `period ${period}, k ${deviations}, ${mode}`);
      // Alone, it computes only what it needs, and still the same.
      const [alone] = bands(series, { period, deviations, modes: mode, raw: true });
      assert.equal(bitsDiffer(alone, want), -1, `period ${period}, k ${deviations}, ${mode} alone`);
    });
  }
  // Defaults: upper and lower, markers as NaN; one mode by itself.
  const [upper, lower] = bands(series);
  assert.equal(bitsDiffer(upper, bandTouch(series)), -1);
  assert.equal(bitsDiffer(lower, bandTouch(series, { mode: 'lower' })), -1);
  assert.equal(bitsDiffer(bands(series, { modes: 'c' })[0], bandTouch(series, { mode: 'c' })), -1);
  assert.deepEqual(bands([], { modes: ALL }), ALL.map(() => new Float32Array(0)));
});

test('Stream: push and extend give the batch bits at every position', () => {
  for (const [period, deviations] of SETTINGS) {
    const want = bands(series, { period, deviations, modes: ALL, raw: true });
    const stream = new Stream({ period, deviations, modes: ALL, raw: true });
    for (let i = 0; i < series.length; ++i) {
      const got = stream.push(series[i]);
      const expected = want.map((column) => column[i]);
      assert.equal(bitsDiffer(got, expected), -1, `period ${period}, entry ${i}`);
    }
    assert.equal(stream.length, series.length);
    // Again after a reset, in two extends: the same.
    stream.reset();
    assert.equal(stream.length, 0);
    const first = stream.extend(series.subarray(0, 77));
    const rest = stream.extend(Array.from(series.subarray(77)));
    ALL.forEach((mode, m) => {
      const joined = Float32Array.from([...first[m], ...rest[m]]);
      assert.equal(bitsDiffer(joined, want[m]), -1, `period ${period}, ${mode} by extend`);
    });
    stream.free();
  }
});

test('Stream: markers as NaN unless raw, settings as the module takes them', () => {
  const s = new Stream({ period: 3, deviations: 0.1, modes: ['upper', 5, '10'] });
  assert.deepEqual(s.push(10), [NaN, NaN, NaN]);
  const [upper, solvable, sum] = s.push(11);
  // Just above the mean of 10 and 11 at a tenth of a deviation.
  assert.ok(upper > 10.5 && upper < 10.6 && solvable === 1 && sum === 21, String(upper));
  assert.deepEqual(s.push(Infinity), [NaN, 0, Infinity]);
  assert.equal(s.deviations, Math.fround(0.1));
  assert.deepEqual([s.period, s.modes, s.raw], [3, ['upper', 5, '10'], false]);
  const raw = new Stream({ period: 3, modes: 'lower', raw: true });
  assert.deepEqual(raw.push(1), [NO_VALUE]);
  assert.deepEqual(raw.modes, ['lower']);
  raw.free();
  s.free();
});

test('Stream: free gives the stream back once; after that it says so', () => {
  const s = new Stream();
  s.push(1);
  s.free();
  s.free(); // a second time does nothing
  for (const use of [() => s.push(1), () => s.extend([1]), () => s.reset(), () => s.length])
    assert.throws(use, { message: 'pavik-bands: the stream was freed' });
  if (typeof Symbol.dispose === 'symbol') {
    const t = new Stream();
    t[Symbol.dispose]();
    assert.throws(() => t.push(1), /freed/);
  }
  // Many streams made and freed: the module's memory is reused, and the
  // streams stay apart.
  const a = new Stream({ period: 4, modes: 'sum' });
  for (let i = 0; i < 10000; ++i) new Stream({ period: 1000 }).free();
  const b = new Stream({ period: 4, modes: 'sum' });
  a.extend([1, 2, 3]);
  assert.deepEqual(b.push(100), [NaN]);
  assert.deepEqual(a.push(4), [9]);
  a.free();
  b.free();
});

test('levelsByGroup: each group as levels gives it, in one pass over interleaved rows', () => {
  // Three series of different lengths interleaved; group 3 has no rows.
  const codes = Array.from(series, (_, i) => (i % 7 === 0 ? 2 : i % 2));
  codes[5] = 4;
  const got = levelsByGroup(series, codes, { period: 5, deviations: 1.5 });
  assert.equal(got.length, 5);
  assert.equal(got[3], null);
  for (const g of [0, 1, 2, 4]) {
    const own = series.filter((_, i) => codes[i] === g);
    const { index, row, ...want } = levels(own, { period: 5, deviations: 1.5 });
    assert.equal(got[g].index, codes.lastIndexOf(g));
    assert.deepEqual({ ...got[g], index }, { ...want, index }, `group ${g}`);
    void row;
  }
});

test('bad arguments throw clear messages', () => {
  const cases = [
    [() => new Stream({ period: 1 }), RangeError, /period must be a whole number of at least 2, got 1/],
    [() => new Stream({ deviations: Infinity }), RangeError, /deviations must be a finite 32-bit float/],
    [() => new Stream({ modes: [] }), RangeError, /no modes given \(modes: upper, lower/],
    [() => new Stream({ modes: ['upper', 'median'] }), RangeError, /unknown mode 'median'/],
    [() => new Stream().push('1'), TypeError, /push takes a number, got '1'/],
    [() => new Stream().extend('1,2'), TypeError, /entries must be an array or a typed array of numbers/],
    [() => new Stream().extend([1, '2']), TypeError, /entries\[1\] is not a number: '2'/],
    [() => bands([1, 2], { modes: [0] }), RangeError, /unknown mode 0/],
    [() => levelsByGroup([1, 2], [0]), RangeError, /codes has 1 entries, series 2/],
    [() => levelsByGroup([1, 2], [0, -1]), RangeError, /codes\[1\] must be a whole number from 0 to 1 \(fewer groups than rows\), got -1/],
    [() => levelsByGroup([1, 2], [0, 2]), RangeError, /codes\[1\] .* got 2$/],
    [() => levelsByGroup([1, 2], [0, 1.5]), RangeError, /codes\[1\] .* got 1\.5/],
    [() => levelsByGroup([1, 2], 'ab'), TypeError, /codes must be an array of group numbers, got 'ab'/],
  ];
  for (const [call, type, message] of cases) assert.throws(call, { name: type.name, message }, String(message));
});

test('memory exhausted inside the module: a RangeError, and the module goes on', () => {
  // A billion groups' streams cannot be had in 4 GB: the module traps.
  assert.throws(
    () => callGrouped(Float32Array.of(1), Int32Array.of(0), 2 ** 30, 3, 1, Int32Array.of(10), new Float32Array(1), false),
    { name: 'RangeError', message: /^pavik-bands: no room for 1 entry in 1073741824 groups in WebAssembly memory/ },
  );
  assert.deepEqual(bands([1, 2, 3, 4], { period: 3, deviations: 1, modes: 'sum' }), [Float32Array.of(NaN, 3, 5, 7)]);
});

test('streams dropped without free() give their memory back when collected', () => {
  // A fresh process that may force collection, and that keeps hold of the
  // module's memory to read its size. 60 streams of a 200,000-entry window
  // (1 MB each) made and dropped: without the safety net the memory grows
  // past 60 MB.
  const index = new URL('../src/index.js', import.meta.url).href;
  const script = `const { init, Stream } = await import('${index}');
    let memory;
    const instantiate = WebAssembly.instantiate;
    WebAssembly.instantiate = async (...args) => {
      const result = await instantiate(...args);
      memory = (result.instance ?? result).exports.memory;
      return result;
    };
    await init();
    const entries = new Float32Array(200000).fill(1);
    for (let i = 0; i < 60; ++i) {
      new Stream({ period: 200000 }).extend(entries);
      if (i % 10 === 9) {
        globalThis.gc();
        await new Promise((resolve) => setTimeout(resolve, 0));
      }
    }
    console.log(memory.buffer.byteLength / 2 ** 20);`;
  const output = execFileSync(process.execPath, ['--expose-gc', '--input-type=module', '-e', script], {
    encoding: 'utf8',
  });
  assert.ok(Number(output) < 40, `${output.trim()} MB of WebAssembly memory`);
});
