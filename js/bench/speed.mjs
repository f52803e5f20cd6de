// Time per entry of PavikII in WebAssembly under Node, count 10^6, period
// 20 and 200, deviations 2, on a random walk of floats (fixed seed), with
// two references measured in the same run: the floor (the running sums
// alone, in JavaScript) and the textbook band in JavaScript (mean ± k·sd,
// both stored). Best of 15 repetitions each. The report also goes to this
// machine's file, bench/results/<machine>.md (bench/results.py).
// Usage: node js/bench/speed.mjs
import { recordResults } from '../../bench/record.mjs';
import { bandTouch, init, pavikII } from '../src/index.js';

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
recordResults('The WebAssembly module under Node (js/bench/speed.mjs)', {
  command: 'node js/bench/speed.mjs',
  tools: 'clang,node',
  lines: report,
});
