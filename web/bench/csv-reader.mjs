// Times the page's CSV reader (src/csv.js) on a million rows, one series
// and 100 symbols, with the memory the table it returns keeps; and, for
// reference, papaparse's plain parse of the same text (no line numbers, no
// checks). Prints the best of RUNS runs.
// Usage: node --expose-gc bench/csv-reader.mjs [RUNS]
import Papa from 'papaparse';

import { parseCsv } from '../src/csv.js';

const runs = Number(process.argv[2] ?? 15);

function millionRows(symbols) {
  const lines = [symbols > 1 ? 'date,symbol,close' : 'date,close'];
  for (let row = 0; row < 1_000_000; ++row) {
    const date = `2024-01-${String((row % 28) + 1).padStart(2, '0')}`;
    const close = (100 + (row % 977) / 10).toFixed(2);
    lines.push(symbols > 1 ? `${date},S${row % symbols},${close}` : `${date},${close}`);
  }
  return `${lines.join('\n')}\n`;
}

function best(f) {
  let t = Infinity;
  for (let r = 0; r < runs; ++r) {
    const t0 = performance.now();
    f();
    t = Math.min(t, performance.now() - t0);
  }
  return t;
}

function retained(f) {
  global.gc();
  const before = process.memoryUsage().heapUsed;
  const kept = f();
  global.gc();
  const bytes = process.memoryUsage().heapUsed - before;
  // Used after the GC, so that the table is still alive during it.
  return kept.rows.length > 0 ? bytes : 0;
}

for (const symbols of [1, 100]) {
  const text = millionRows(symbols);
  const own = best(() => parseCsv(text, 'bench.csv'));
  const papa = best(() => Papa.parse(text, { delimiter: ',', newline: '\n' }));
  const mb = (retained(() => parseCsv(text, 'bench.csv')) / 1e6).toFixed(0);
  console.log(
    `${symbols} symbol(s), ${(text.length / 1e6).toFixed(0)} MB: page's reader ${own.toFixed(0)} ms ` +
      `(table kept: ${mb} MB), papaparse alone ${papa.toFixed(0)} ms; best of ${runs}`,
  );
}
