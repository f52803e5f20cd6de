// Time per entry of PavikII in WebAssembly under Node, count 10^6, period
// 20 and 200, deviations 2, on a random walk of floats (fixed seed), with
// two references measured in the same run: the floor (the running sums
// alone, in JavaScript) and the textbook band in JavaScript (mean ± k·sd,
// both stored). Best of 15 repetitions each. Then several modes in one
// pass: the four levels of levels() against one mode alone, and against
// four separate calls; a stream; and the screener's grouped pass. The
// report also goes to this machine's file, bench/results/<machine>.md
// (bench/results.py).
// Usage: node js/bench/speed.mjs
import { recordResults } from '../../bench/record.mjs';
import { Stream, bandTouch, bands, init, levels, levelsByGroup, pavikII } from '../src/index.js';
import { callModes } from '../src/module.js';

await init();
const n = 1_000_000;
const series = new Float32Array(n);
let x = 100;
let seed = 42;
for (let i = 0; i < n; ++i) {
  seed = (seed * 48271) % 2147483647;
  x += (seed / 2147483647 - 0.5) * 0.5;
  series[i] = x;
}
const out = new Float32Array(n);
const out2 = new Float32Array(n);

function best(run) {
  let t = Infinity;
  for (let r = 0; r < 15; ++r) {
    const start = performance.now();
    run();
    t = Math.min(t, performance.now() - start);
  }
  return (t * 1e6) / n; // ns per entry
}

function floor(period) {
  let s = 0;
  let q = 0;
  for (let i = 0; i < n; ++i) {
    const v = series[i];
    s += v;
    q += v * v;
    if (i >= period - 1) {
      const y = series[i - period + 1];
      s -= y;
      q -= y * y;
    }
    out[i] = s + q;
  }
}

function textbook(period, k) {
  let s = 0;
  let q = 0;
  for (let i = 0; i < n; ++i) {
    const v = series[i];
    s += v;
    q += v * v;
    if (i >= period) {
      const y = series[i - period];
      s -= y;
      q -= y * y;
    }
    const mean = s / period;
    const sd = Math.sqrt(Math.max(0, q / period - mean * mean));
    out[i] = mean + k * sd;
    out2[i] = mean - k * sd;
  }
}

const report = [];
const say = (line) => {
  console.log(line);
  report.push(line);
};

say('time per entry, count 10^6 (ns; ratio to the floor)');
for (const period of [20, 200]) {
  const f = best(() => floor(period));
  const row = (name, ns) => say(`  period ${period}: ${name.padEnd(42)} ${ns.toFixed(2).padStart(6)} ns  ${(ns / f).toFixed(2)}`);
  row('floor: the running sums alone (JS)', f);
  for (const mode of [1, 3, 5, 10]) row(`pavikII mode ${mode} (arrays copied in and out)`, best(() => pavikII(series, period, 2, mode, out)));
  row('bandTouch upper (copies, markers to NaN)', best(() => bandTouch(series, { period })));
  row('textbook band, both stored (JS)', best(() => textbook(period, 2)));
}

// Several modes in one pass. levels() is the one-pass call with the four
// touch modes, only the last entry's values copied out; the same call with
// one mode shows what the other three add. The calls take turns, round by
// round, so that a busy machine slows them alike; best of 25 each.
function bestOfEach(runs) {
  const times = runs.map(() => Infinity);
  for (let r = 0; r < 25; ++r)
    runs.forEach(([, run], i) => {
      const start = performance.now();
      run();
      times[i] = Math.min(times[i], performance.now() - start);
    });
  return times.map((t) => (t * 1e6) / n);
}
say('several modes in one pass, count 10^6, period 20 (ns per entry; ratio to one mode)');
const last = new Float32Array(4);
const runs = [
  ['one pass, mode upper (last entry copied out)', () => callModes(series, 20, 2, Int32Array.of(1), last, { lastOnly: true })],
  ['one pass, the four levels (last entry copied out)', () => callModes(series, 20, 2, Int32Array.of(1, 2, 3, 4), last, { lastOnly: true })],
  ['levels(): the four levels, checks included', () => levels(series, { period: 20 })],
  ['four PavikII calls, one per level (levels before)', () => {
    for (const mode of [1, 2, 3, 4]) pavikII(series, 20, 2, mode, out);
  }],
  ['PavikII, mode upper alone', () => pavikII(series, 20, 2, 1, out)],
  ['bands, upper (all copied out, raw)', () => bands(series, { modes: 'upper', raw: true })],
  ['bands, the four levels (all copied out, raw)', () => bands(series, { modes: ['upper', 'lower', 'upper-pct', 'lower-pct'], raw: true })],
];
const times = bestOfEach(runs);
runs.forEach(([name], i) =>
  say(`  ${name.padEnd(58)} ${times[i].toFixed(2).padStart(6)} ns  ${(times[i] / times[0]).toFixed(2)}`),
);

// A stream, and the screener's pass over 500 symbols of 2000 rows each
// (every symbol's stream in one call) against one levels() call per symbol.
say('streams and groups, count 10^6, period 20 (ns per entry)');
const stream = new Stream({ period: 20, modes: ['upper', 'lower'] });
const row = (name, ns) => say(`  ${name.padEnd(58)} ${ns.toFixed(2).padStart(6)} ns`);
streamRow('Stream extend, upper and lower', best(() => {
  stream.reset();
  stream.extend(series);
}));
streamRow('Stream push, upper and lower (one call per entry)', best(() => {
  stream.reset();
  for (let i = 0; i < n; ++i) stream.push(series[i]);
}));
stream.free();
const codes = Int32Array.from(series, (_, i) => Math.floor(i / 2000));
streamRow('levelsByGroup, 500 groups (one call)', best(() => levelsByGroup(series, codes)));
streamRow('levels() per group, 500 groups (500 calls)', best(() => {
  for (let g = 0; g < 500; ++g) levels(series.subarray(g * 2000, (g + 1) * 2000));
}));
recordResults('The WebAssembly module under Node (js/bench/speed.mjs)', {
  command: 'node js/bench/speed.mjs',
  tools: 'clang,node',
  lines: report,
});
