// What letting the WebAssembly memory of huge calls go costs: the time of
// bandTouch on N entries right after another huge call (the memory is
// still there) and after a rest of 1.5 s (the instance has been let go, and
// the call touches fresh memory). Median of 5 each.
// Usage: node bench/memory.mjs [N ...]   (default 4000000 16000000)
import { bandTouch, init } from '../src/index.js';

await init();
const rest = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (list) => list.sort((a, b) => a - b)[list.length >> 1];

async function timed(series, gap) {
  const times = [];
  for (let r = 0; r < 5; ++r) {
    await rest(gap);
    const start = performance.now();
    bandTouch(series);
    times.push(performance.now() - start);
  }
  return median(times).toFixed(0);
}

const sizes = process.argv.slice(2).map(Number);
for (const n of sizes.length > 0 ? sizes : [4e6, 16e6]) {
  const series = new Float32Array(n);
  for (let i = 0; i < n; ++i) series[i] = 100 + 10 * Math.sin(i / 50);
  bandTouch(series);
  const warm = await timed(series, 10);
  const fresh = await timed(series, 1500);
  console.log(`${n} entries: ${warm} ms right after another call, ${fresh} ms after a rest (fresh memory)`);
}
