// The classic bands (middle, band-upper, band-lower, percent-b) through the
// package's calls that take a mode, bit for bit against their documented
// arithmetic written out in JavaScript numbers (IEEE doubles).
import assert from 'node:assert/strict';
import { before, test } from 'node:test';

import { MODES, NO_VALUE, Stream, bandTouch, bands, float32Bits, init } from '../src/index.js';

before(() => init());

const CLASSIC = ['middle', 'band-upper', 'band-lower', 'percent-b'];

/**
 * Running sums of the last `period` entries, then S / N, Q / N - mean * mean
 * clamped at 0, |k| sqrt, the bands and percent-b, each rounded once to a
 * float; the marker where there is none. For finite series whose entries are
 * all of one size (no re-summing).
 */
function documented(series, period, deviations) {
  const k = Math.abs(Math.fround(deviations));
  const out = Object.fromEntries(CLASSIC.map((name) => [name, new Float32Array(series.length).fill(NO_VALUE)]));
  let s = 0;
  let q = 0;
  for (let i = 0; i < series.length; ++i) {
    const e = series[i];
    s = s + e;
    q = e * e + q;
    if (i + 1 < period) continue;
    const mean = s / period;
    const variance = Math.max(q / period - mean * mean, 0);
    const dev = k * Math.sqrt(variance);
    const upper = mean + dev;
    const lower = mean - dev;
    out.middle[i] = mean;
    out['band-upper'][i] = upper;
    out['band-lower'][i] = lower;
    if (upper - lower > 0) out['percent-b'][i] = (e - lower) / (upper - lower);
    const y = series[i + 1 - period];
    s = s - y;
    q = q - y * y;
  }
  return out;
}

// A deterministic walk as floats, with a run of equal entries (no width).
function walk(count, seed) {
  const out = new Float32Array(count);
  let x = seed;
  let p = 250;
  for (let i = 0; i < count; ++i) {
    x = (x * 1103515245 + 12345) % 2147483648;
    p += 2.5 * (x / 2147483648 - 0.5);
    out[i] = i >= 150 && i < 160 ? out[149] : p;
  }
  return out;
}

const sameBits = (got, want) => {
  for (let i = 0; i < want.length; ++i) {
    const g = float32Bits(got[i]);
    const w = float32Bits(want[i]);
    if (g !== w && !(Number.isNaN(got[i]) && Number.isNaN(want[i]))) return i;
  }
  return -1;
};

test('bandTouch, bands and Stream give the documented bits of the classic bands', () => {
  for (const [period, deviations] of [[2, 2], [20, 2], [65, 0.5], [7, -1.5]]) {
    const series = walk(400, period);
    const want = documented(series, period, deviations);
    const together = bands(series, { period, deviations, modes: ['upper', ...CLASSIC], raw: true });
    const stream = new Stream({ period, deviations, modes: CLASSIC, raw: true });
    const pushed = Array.from(series.subarray(0, 200), (x) => stream.push(x));
    const extended = stream.extend(series.subarray(200));
    CLASSIC.forEach((name, m) => {
      const where = `period ${period}, ${name}`;
      assert.equal(sameBits(bandTouch(series, { period, deviations, mode: name, raw: true }), want[name]), -1, where);
      assert.equal(sameBits(together[m + 1], want[name]), -1, `bands: ${where}`);
      const streamed = [...pushed.map((values) => values[m]), ...extended[m]];
      assert.equal(sameBits(streamed, want[name]), -1, `Stream: ${where}`);
    });
    // The touch level beside them is the one bandTouch gives alone.
    assert.equal(sameBits(together[0], bandTouch(series, { period, deviations, raw: true })), -1);
  }
});

test('the classic bands by number, and NaN where they have no value', () => {
  assert.deepEqual([MODES.middle, MODES['band-upper'], MODES['band-lower'], MODES['percent-b']], [101, 102, 103, 104]);
  const series = [1, 2, 3, 4, NaN, 6, 7, 8, 9, 10];
  const got = bandTouch(series, { period: 3, mode: 101 });
  assert.deepEqual(Array.from(got, Number.isNaN), [true, true, false, false, true, true, true, false, false, false]);
  assert.equal(got[3], 3);
  assert.equal(bandTouch([5, 5, 5], { period: 3, mode: 'percent-b', raw: true })[2], NO_VALUE);
});

test('bandTouch with touch and classic modes together: every column under its own name', () => {
  const series = walk(120, 3);
  const options = { period: 9, deviations: 1.5, raw: true };
  const cases = [
    [['middle', 'band-upper'], ['middle', 'band-upper']],
    [['upper', 'percent-b'], ['upper', 'percent-b']],
    [[104, 'lower', '102', 11, 'band-lower'], ['percent-b', 'lower', 'band-upper', 'sum-squares', 'band-lower']],
    [['middle', 1, 'upper-pct', 103], ['middle', 'upper', 'upper-pct', 'band-lower']],
  ];
  for (const [modes, names] of cases) {
    const got = bandTouch(series, { ...options, mode: modes });
    assert.deepEqual(Object.keys(got), names, String(modes));
    for (const name of names) {
      const alone = bandTouch(series, { ...options, mode: name });
      assert.equal(sameBits(got[name], alone), -1, `${modes}: ${name}`);
    }
  }
  // A mode given by name and by number is one mode given twice.
  for (const [modes, twice] of [
    [['middle', 101], 'middle'],
    [['upper', '104', 'percent-b'], 'percent-b'],
    [[102, 2, 'band-upper'], 'band-upper'],
  ])
    assert.throws(() => bandTouch(series, { mode: modes }), {
      name: 'RangeError',
      message: `pavik-bands: mode '${twice}' is given twice`,
    });
});
