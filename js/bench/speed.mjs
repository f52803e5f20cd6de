// Time per entry of PavikII in WebAssembly under Node, count 10^6, period
// 20 and 200, deviations 2, on a random walk of floats (fixed seed), with
// two references measured in the same run: the floor (the running sums
// alone, in JavaScript) and the textbook band in JavaScript (mean ± k·sd,
// both stored). Best of 15 repetitions each. Then several modes in one
// pass: the four levels of levels() against one mode alone, and against
// four separate calls.
// Usage: node bench/speed.mjs
import { bandTouch, bands, init, levels, pavikII } from '../src/index.js';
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

console.log('time per entry, count 10^6 (ns; ratio to the floor)');
for (const period of [20, 200]) {
  const f = best(() => floor(period));
  const row = (name, ns) => console.log(`  period ${period}: ${name.padEnd(42)} ${ns.toFixed(2).padStart(6)} ns  ${(ns / f).toFixed(2)}`);
  row('floor: the running sums alone (JS)', f);
  for (const mode of [1, 3, 5, 10]) row(`pavikII mode ${mode} (arrays copied in and out)`, best(() => pavikII(series, period, 2, mode, out)));
  row('bandTouch upper (copies, markers to NaN)', best(() => bandTouch(series, { period })));
  row('textbook band, both stored (JS)', best(() => textbook(period, 2)));
}

// Several modes in one pass. levels() is the one-pass call with the four
// touch modes, only the last entry's values copied out; the same call with
// one mode shows what the other three add.
console.log('several modes in one pass, count 10^6, period 20 (ns per entry; ratio to one mode)');
const last = new Float32Array(4);
const one = best(() => callModes(series, 20, 2, Int32Array.of(1), last, { lastOnly: true }));
const line = (name, ns) => console.log(`  ${name.padEnd(58)} ${ns.toFixed(2).padStart(6)} ns  ${(ns / one).toFixed(2)}`);
line('one pass, mode upper (last entry copied out)', one);
line('one pass, the four levels (last entry copied out)', best(() => callModes(series, 20, 2, Int32Array.of(1, 2, 3, 4), last, { lastOnly: true })));
line('levels(): the four levels, checks included', best(() => levels(series, { period: 20 })));
line('four PavikII calls, one per level (levels before)', best(() => {
  for (const mode of [1, 2, 3, 4]) pavikII(series, 20, 2, mode, out);
}));
line('bands, upper (all copied out, raw)', best(() => bands(series, { modes: 'upper', raw: true })));
line('bands, the four levels (all copied out, raw)', best(() => bands(series, { modes: ['upper', 'lower', 'upper-pct', 'lower-pct'], raw: true })));
