// Times the page's date-order step in Node on a million rows: the check for
// several series in one column, the split into series and the order check
// (with newest-first series turned round), for one series oldest-first,
// one newest-first, and a long-format file of 100 symbols read by symbol.
// Prints the median of a few runs per file.
// Usage: node web/bench/date-order.mjs [RUNS]
import { performance } from 'node:perf_hooks';

import { init } from 'pavik-bands';
import { parseCsv } from '../src/csv.js';
import { splitSeries } from '../src/dataset.js';
import { dateColumn, inDateOrder, refuseSeveralSeries } from '../src/order.js';

// The page's path from a table to its series in date order (main.js).
function orderedSeries(table, value, symbol) {
  const date = dateColumn(table, value, symbol);
  if (symbol === -1) refuseSeveralSeries(table, date, value);
  return inDateOrder(table, splitSeries(table, value, symbol), date, { grouped: symbol !== -1 });
}

const runs = Number(process.argv[2] ?? 5);

function millionRows(symbols, newestFirst) {
  const lines = [];
  for (let row = 0; row < 1_000_000; ++row) {
    const s = row % symbols;
    const day = Math.floor(row / symbols);
    const date = new Date(Date.UTC(1990, 0, 1) + day * 86400000).toISOString().slice(0, 10);
    const close = (100 + (row % 97) / 10).toFixed(2);
    lines.push(symbols > 1 ? `${date},S${s},${close}` : `${date},${close}`);
  }
  if (newestFirst) lines.reverse();
  return `${symbols > 1 ? 'date,symbol,close' : 'date,close'}\n${lines.join('\n')}\n`;
}

const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];

await init();
for (const [name, symbols, newestFirst] of [
  ['one series, oldest-first', 1, false],
  ['one series, newest-first', 1, true],
  ['100 symbols by symbol', 100, false],
]) {
  const table = parseCsv(millionRows(symbols, newestFirst), 'bench.csv');
  const value = table.header.indexOf('close');
  const symbol = table.header.indexOf('symbol');
  const times = [];
  for (let r = 0; r < runs; ++r) {
    const start = performance.now();
    orderedSeries(table, value, symbol);
    times.push(performance.now() - start);
  }
  console.log(`${name}: median ${median(times).toFixed(1)} ms (${times.map((t) => t.toFixed(0)).join(', ')})`);
}
