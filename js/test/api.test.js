// The package's functions as a user calls them: results against the pavik
// command line and an independent computation, and the errors.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { before, test } from 'node:test';

import {
  MODES,
  NO_VALUE,
  Stream,
  bandTouch,
  bands,
  float32Bits,
  formatFloat,
  init,
  levels,
  levelsByGroup,
  modeNumber,
  pavikII,
  screen,
} from '../src/index.js';
import { csvLines, pavik, repoRoot } from './support.js';

before(() => init());

const example = (name) => join(repoRoot, 'examples', name);

// The example files as a user would read them: objects keyed by header.
function readRows(name) {
  const [header, ...lines] = readFileSync(example(name), 'utf8').trimEnd().split('\n');
  const keys = header.split(',');
  return lines.map((line) => Object.fromEntries(line.split(',').map((v, i) => [keys[i], v])));
}

// pavik's output cells, by column name, for each output row.
function pavikRows(args) {
  const [header, ...rows] = csvLines(pavik(args));
  return rows.map((fields) => Object.fromEntries(fields.map((v, i) => [header[i], v])));
}

// What pavik writes for a level: the float, or nothing where there is none.
const cell = (v) => (Number.isFinite(v) ? formatFloat(v) : '');

test('levels are those of pavik --last', () => {
  const rows = readRows('prices.csv');
  for (const [period, deviations] of [[20, 2], [5, 1.5], [50, 2.5], [3, 1]]) {
    const got = levels(rows, { period, deviations });
    const [want] = pavikRows([example('prices.csv'), '--last', '-p', String(period), '-k', String(deviations)]);
    assert.deepEqual(
      [cell(got.upper), cell(got.lower), cell(got.upperPct), cell(got.lowerPct)],
      [want.upper, want.lower, want['upper-pct'], want['lower-pct']],
      `period ${period}, deviations ${deviations}`,
    );
    assert.equal(got.index, rows.length - 1);
    assert.equal(got.row, rows[rows.length - 1]);
  }
});

test('screen is pavik --group-by symbol --last', () => {
  const rows = readRows('watchlist.csv');
  for (const [period, deviations] of [[20, 2], [10, 1]]) {
    const got = screen(rows, { period, deviations });
    const want = pavikRows([example('watchlist.csv'), '--group-by', 'symbol', '--last',
      '-p', String(period), '-k', String(deviations)]);
    assert.deepEqual(
      got.map((s) => [s.symbol, s.row.date, cell(s.close), cell(s.upper), cell(s.lower), cell(s.upperPct), cell(s.lowerPct)]),
      want.map((w) => [w.symbol, w.date, w.close, w.upper, w.lower, w['upper-pct'], w['lower-pct']]),
    );
  }
  // Numbers work as well as text, and the column names match in any case.
  const numeric = rows.map((r) => ({ Symbol: r.symbol, Close: Number(r.close) }));
  assert.deepEqual(
    screen(numeric).map((s) => s.upper),
    screen(rows).map((s) => s.upper),
  );
});

// Independently of the module: appended to its window, the upper level lies
// on the upper band and the lower level on the lower band, computed in
// double, two passes, mean and population deviation.
test('the levels land on the bands', () => {
  const closes = readRows('prices.csv').map((r) => Math.fround(Number(r.close)));
  for (const [period, k] of [[20, 2], [7, 1], [100, 3]]) {
    const { upper, lower } = levels(closes, { period, deviations: k });
    for (const [level, side] of [[upper, 1], [lower, -1]]) {
      const window = [...closes.slice(-(period - 1)), level];
      const mean = window.reduce((a, b) => a + b, 0) / period;
      const sd = Math.sqrt(window.reduce((a, b) => a + (b - mean) ** 2, 0) / period);
      const band = mean + side * k * sd;
      // The level is a float: within a few of its ulps of the band.
      assert.ok(Math.abs(level - band) <= 4 * 2 ** -23 * Math.abs(level),
        `period ${period}, k ${k}: level ${level}, band ${band}`);
    }
  }
});

test('bandTouch: defaults, modes by name and number, markers', () => {
  const closes = readRows('prices.csv').map((r) => Number(r.close));
  const upper = bandTouch(closes);
  assert.ok(upper instanceof Float32Array);
  assert.equal(upper.length, closes.length);
  // Warm-up: period - 2 entries without a value, NaN unless raw.
  assert.ok(upper.subarray(0, 18).every(Number.isNaN));
  assert.ok(!Number.isNaN(upper[18]));
  const raw = bandTouch(Float32Array.from(closes), { raw: true });
  assert.ok(raw.subarray(0, 18).every((v) => v === NO_VALUE));
  assert.equal(float32Bits(NO_VALUE), 0x7f7fc99e);
  assert.deepEqual(raw.subarray(18), upper.subarray(18));
  for (const [name, number] of Object.entries(MODES)) {
    const byName = bandTouch(closes, { mode: name, period: 10, deviations: 1.5 });
    assert.deepEqual(bandTouch(closes, { mode: number, period: 10, deviations: 1.5 }), byName, name);
    assert.deepEqual(bandTouch(closes, { mode: String(number), period: 10, deviations: 1.5 }), byName, name);
  }
  // Every mode against pavik's column of the same name.
  const modes = Object.keys(MODES);
  const want = pavikRows([example('prices.csv'), '-p', '10', '-k', '1.5', '-m', modes.join(',')]);
  for (const mode of modes) {
    const got = Array.from(bandTouch(closes, { mode, period: 10, deviations: 1.5 }), cell);
    assert.deepEqual(got, want.map((w) => w[mode]), mode);
  }
});

test('bandTouch takes arrays and typed arrays, and leaves the input alone', () => {
  const series = [10, 11, 12, 11, 13, 12, 14, 15];
  const copy = Float32Array.from(series);
  const want = bandTouch(copy, { period: 4, deviations: 1 });
  assert.deepEqual(copy, Float32Array.from(series));
  assert.deepEqual(bandTouch(series, { period: 4, deviations: 1 }), want);
  assert.deepEqual(bandTouch(Float64Array.from(series), { period: 4, deviations: 1 }), want);
  assert.deepEqual(bandTouch(Int32Array.from(series), { period: 4, deviations: 1 }), want);
  assert.deepEqual(bandTouch([], { period: 4 }), new Float32Array(0));
  // Not-a-number entries are the module's to handle, not errors.
  assert.equal(bandTouch([1, NaN, 3, Infinity, 5, 6, 7, 8, 9, 10], { period: 3, deviations: 1 }).length, 10);
});

test('a million entries, and memory reused across calls', () => {
  const big = new Float32Array(1_000_000);
  for (let i = 0; i < big.length; ++i) big[i] = 100 + Math.sin(i / 50) * 10;
  const upper = bandTouch(big);
  const small = bandTouch(big.subarray(0, 1000));
  assert.deepEqual(upper.subarray(0, 1000), small);
});

test('bad arguments throw clear messages', () => {
  const s = [1, 2, 3, 4, 5];
  const cases = [
    [() => bandTouch(s, { period: 1 }), RangeError, /period must be a whole number of at least 2, got 1/],
    [() => bandTouch(s, { period: 2.5 }), RangeError, /period .* got 2\.5/],
    [() => bandTouch(s, { period: '20' }), RangeError, /period .* got '20'/],
    [() => bandTouch(s, { period: 2 ** 31 }), RangeError, /period/],
    [() => bandTouch(s, { deviations: NaN }), RangeError, /deviations must be a finite 32-bit float, got NaN/],
    [() => bandTouch(s, { deviations: 1e39 }), RangeError, /deviations .* got 1e\+39/],
    [() => bandTouch(s, { deviations: '2' }), RangeError, /deviations .* got '2'/],
    [() => bandTouch(s, { mode: 'median' }), RangeError,
      /unknown mode 'median' \(modes: upper, lower, upper-pct, lower-pct, solvable, discriminant, a, b, c, sum, sum-squares, middle, band-upper, band-lower, percent-b, or 1 to 11, 101 to 104\)/],
    [() => bandTouch(s, { mode: 0 }), RangeError, /unknown mode 0/],
    [() => bandTouch(s, { mode: 12 }), RangeError, /unknown mode 12/],
    [() => bandTouch(s, { mode: 'UPPER' }), RangeError, /unknown mode 'UPPER'/],
    [() => bandTouch([1, 2, '3', 4]), TypeError, /series\[2\] is not a number: '3'/],
    [() => bandTouch([1, {}]), TypeError, /series\[1\] is not a number: an object/],
    [() => bandTouch('1,2,3'), TypeError, /series must be an array or a typed array of numbers, got '1,2,3'/],
    [() => bandTouch(new BigInt64Array(3)), TypeError, /BigInts/],
    [() => levels([]), RangeError, /no rows/],
    [() => levels([{ close: '1' }, { close: 'abc' }]), TypeError, /row 1: column 'close': 'abc' is not a number/],
    [() => levels([{ close: '1' }, { close: '' }]), TypeError, /row 1: column 'close': '' is empty/],
    [() => levels([{ close: '1e39' }]), TypeError, /'1e39' is out of the range of a 32-bit float/],
    [() => levels([{ price: 1 }]), RangeError, /no value column 'close' \(columns: price\)/],
    // Text from the caller is cut to a readable length, control characters shown.
    [() => levels([{ close: `${'9'.repeat(1e6)}x` }]), TypeError, /row 0: column 'close': '9{60}…' is not a number$/],
    [() => levels([{ close: '1\u00072' }]), TypeError, /'1\\x072' is not a number$/],
    [() => levels([Object.fromEntries(Array.from({ length: 200000 }, (_, i) => [`c${i}`, 1]))]), RangeError,
      /no value column 'close' \(columns: c0, c1, c2, c3, c4, c5, c6, c7, c8, c9 and 199990 more\)$/],
    [() => levels([{ close: 1, Close: 2 }], { column: 'CLOSE' }), RangeError, /value column 'CLOSE' is ambiguous/],
    [
      () => levels([{ Close: 1, CLOSE: 2 }]),
      RangeError,
      /value column 'close' is ambiguous: 'Close' \(column 1\) and 'CLOSE' \(column 2\)/,
    ],
    [() => screen([{ close: 1 }]), RangeError, /no group-by column 'symbol' \(columns: close\)/],
    [() => screen([{ symbol: 'A', close: true }]), TypeError, /row 0: column 'close': true is not a number/],
    [() => pavikII([1, 2], 2, 1, 1, new Float32Array(2)), TypeError, /Float32Array/],
    [() => pavikII(new Float32Array(2), 2, 1, 1, new Float32Array(3)), RangeError, /out has 3 entries, series 2/],
    [() => modeNumber(undefined), RangeError, /unknown mode undefined/],
  ];
  for (const [call, type, message] of cases) assert.throws(call, { name: type.name, message }, String(message));
});

test('options are checked by name in every call', () => {
  // A misspelt option would otherwise run the default (period 20) silently.
  const s = [1, 2, 3, 4];
  const rows = [{ close: 1 }];
  const cases = [
    [() => bandTouch(s, { length: 10 }), "bandTouch: unknown option 'length' (options: period, deviations, mode, raw, onWarning)"],
    [() => bands(s, { mode: 'upper' }), "bands: unknown option 'mode' (options: period, deviations, modes, raw, onWarning)"],
    [() => new Stream({ peroid: 5 }), "Stream: unknown option 'peroid' (options: period, deviations, modes, raw, onWarning)"],
    [() => levels(rows, { groupBy: 'symbol' }),
      "levels: unknown option 'groupBy' (options: column, period, deviations, date, order, singleSeries, onWarning)"],
    [() => screen(rows, { single_series: true }),
      "screen: unknown option 'single_series' (options: by, groupBy, column, period, deviations, date, order, onWarning)"],
    [() => levelsByGroup(s, [0, 0, 0, 0], { mode: 'upper' }), "levelsByGroup: unknown option 'mode' (options: period, deviations, onWarning)"],
    // Unknown even when undefined; and options must be an object.
    [() => bandTouch(s, { Period: undefined }), "bandTouch: unknown option 'Period' (options: period, deviations, mode, raw, onWarning)"],
    [() => bandTouch(s, 20), 'bandTouch takes an options object, got 20'],
    [() => bands(s, ['upper']), 'bands takes an options object, got an array'],
    [() => levels(rows, null), 'levels takes an options object, got null'],
  ];
  for (const [call, message] of cases)
    assert.throws(call, { name: 'TypeError', message: `pavik-bands: ${message}` });
  // Accepted options with undefined values take their defaults.
  assert.deepEqual(bandTouch(s, { period: undefined }), bandTouch(s));
});

test('null and undefined entries are missing values, as NaN is', () => {
  const closes = readRows('prices.csv').map((r) => Number(r.close)).slice(0, 120);
  const gaps = new Set([0, 7, 30, 31, 32, 90, 119]);
  const withNull = closes.map((v, i) => (gaps.has(i) ? (i % 2 ? null : undefined) : v));
  const withNaN = Float32Array.from(closes, (v, i) => (gaps.has(i) ? NaN : v));
  const bits = (a) => Array.from(new Uint32Array(Float32Array.from(a).buffer));
  const options = { period: 10, deviations: 1.5 };
  assert.deepEqual(bits(bandTouch(withNull, options)), bits(bandTouch(withNaN, options)));
  assert.deepEqual(bands(withNull, { modes: ['sum', 'c'] }).map(bits), bands(withNaN, { modes: ['sum', 'c'] }).map(bits));
  assert.deepEqual(levels([1, 2, 3, null], { period: 3 }), { ...levels([1, 2, 3, NaN], { period: 3 }), row: null });
  // Holes in a sparse array are missing too.
  assert.deepEqual(bandTouch([1, , 3, 4], { period: 3, mode: 'sum' }), bandTouch([1, NaN, 3, 4], { period: 3, mode: 'sum' }));
  const stream = new Stream(options);
  assert.deepEqual(stream.extend(withNull).map(bits), bands(withNaN, options).map(bits));
  stream.reset();
  const pushed = withNull.map((x) => stream.push(x));
  assert.deepEqual(bits(pushed.map(([upper]) => upper)), bits(bandTouch(withNaN, options)));
  stream.free();
});

test('bandTouch with several modes: one Float32Array per mode name, the bits of each mode alone', () => {
  const closes = readRows('prices.csv').map((r) => Number(r.close));
  const options = { period: 12, deviations: 1.8 };
  const got = bandTouch(closes, { ...options, mode: ['lower', 1, '10', 'upper-pct'] });
  assert.deepEqual(Object.keys(got), ['lower', 'upper', 'sum', 'upper-pct']);
  for (const [name, column] of Object.entries(got)) {
    assert.ok(column instanceof Float32Array);
    assert.deepEqual(column, bandTouch(closes, { ...options, mode: name }), name);
  }
  // An array of one is still an object; a single mode still an array.
  assert.deepEqual(Object.keys(bandTouch(closes, { mode: ['a'] })), ['a']);
  assert.ok(bandTouch(closes, { mode: 'a' }) instanceof Float32Array);
  assert.throws(() => bandTouch(closes, { mode: ['upper', 1] }), {
    name: 'RangeError',
    message: "pavik-bands: mode 'upper' is given twice",
  });
  assert.throws(() => bandTouch(closes, { mode: [] }), { name: 'RangeError', message: /no modes given/ });
  assert.throws(() => bandTouch(closes, { mode: ['upper', 'UPPER'] }), { name: 'RangeError', message: /unknown mode 'UPPER'/ });
});

test('pavikII is the C call: any period and mode, out kept where the module writes nothing', () => {
  const series = Float32Array.from([1, 2, 3, 4, 5]);
  const out = new Float32Array(5).fill(-1);
  assert.equal(pavikII(series, 3, 1, 12, out), 0);
  assert.deepEqual(Array.from(out), [NO_VALUE, -1, -1, -1, -1]);
  out.fill(-1);
  assert.equal(pavikII(series, 1, 1, 1, out), 5);
  assert.ok(out.every((v) => v === NO_VALUE));
});

test('before init() the functions say what to do', () => {
  // A fresh process: the module is not loaded there yet.
  const index = new URL('../src/index.js', import.meta.url).href;
  const script = `import { bandTouch, init, isReady } from '${index}';
    try { bandTouch([1, 2, 3]); } catch (err) { console.log(err.message); }
    await init();
    console.log(isReady(), bandTouch([1, 2, 3, 4], { period: 3, deviations: 1 }).join(' '));`;
  const output = execFileSync(process.execPath, ['--input-type=module', '-e', script], { encoding: 'utf8' });
  const want = bandTouch([1, 2, 3, 4], { period: 3, deviations: 1 }).join(' ');
  assert.equal(output, `pavik-bands: the WebAssembly module is not loaded: await init() first\ntrue ${want}\n`);
});
