// The page's reading and computing units in Node, against the pavik command
// line: the series of a table, the levels, and the closes beyond a level
// that the chart marks.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { before, test } from 'node:test';
import Papa from 'papaparse';

import { formatFloat, init, parseFloat32 } from 'pavik-bands';
import { pavikPath } from '../../js/test/support.js';
import { bandsOf, closesBeyond, nextLevels } from '../src/compute.js';
import { DataError, parseCsv } from '../src/csv.js';
import { decimalsOf, defaultColumns, labelColumn, splitSeries } from '../src/dataset.js';
import { repoRoot } from './browser.js';

before(() => init());

const prices = join(repoRoot, 'examples/prices.csv');
const pavik = (...args) =>
  Papa.parse(execFileSync(pavikPath(), args, { encoding: 'utf8' }).trimEnd(), { header: true }).data;

test('the closes beyond a level are those pavik gives levels for', () => {
  const table = parseCsv(readFileSync(prices, 'utf8'), 'prices.csv');
  const [series] = splitSeries(table, defaultColumns(table.header).value, -1);
  for (const [period, k] of [['20', '2'], ['10', '1']]) {
    const rows = pavik(prices, '-m', 'upper,lower', '-p', period, '-k', k);
    const want = [];
    for (let i = 0; i + 1 < rows.length; ++i) {
      const next = parseFloat32(rows[i + 1].close);
      let side = null;
      if (rows[i].upper !== '' && next > parseFloat32(rows[i].upper)) side = 'upper';
      if (rows[i].lower !== '' && next < parseFloat32(rows[i].lower)) side = 'lower';
      if (side) want.push({ index: i + 1, side });
    }
    const { upper, lower } = bandsOf(series.values, Number(period), Number(k));
    const got = closesBeyond(series.values, upper, lower);
    assert.deepEqual(got, want);
    assert.ok(got.some((g) => g.side === 'upper') && got.some((g) => g.side === 'lower'));
    // From a later entry on: the same ones, from there.
    assert.deepEqual(closesBeyond(series.values, upper, lower, 400), want.filter((w) => w.index > 400));
  }
});

test('a long-format table splits by symbol in file order, levels as pavik --last', () => {
  const text = readFileSync(join(repoRoot, 'examples/watchlist.csv'), 'utf8');
  const table = parseCsv(text, 'watchlist.csv');
  const { value, symbol } = defaultColumns(table.header);
  assert.equal(labelColumn(table, value, symbol), 0);
  assert.equal(decimalsOf(table, value), 2);
  const list = splitSeries(table, value, symbol);
  const want = pavik(join(repoRoot, 'examples/watchlist.csv'), '--group-by', 'symbol', '--last');
  assert.deepEqual(list.map((s) => s.key), want.map((w) => w.symbol));
  for (const [i, s] of list.entries()) {
    const next = nextLevels(s.values, 20, 2);
    assert.deepEqual(
      [next.close, next.upper, next.lower, next.upperPct, next.lowerPct].map(formatFloat),
      [want[i].close, want[i].upper, want[i].lower, want[i]['upper-pct'], want[i]['lower-pct']],
      s.key,
    );
    assert.equal(table.rows[s.rows.at(-1)][0], want[i].date);
  }
});

test('rows start on the lines pavik names, past blank lines and quoted line breaks', () => {
  // Blank lines before the header and at the end are no rows; one between
  // data rows is a missing row.
  const text = '\r\n\na,b\r\n1,"two\nlines"\r\n3,x\n\r\n\n';
  const table = parseCsv(text, 't.csv');
  assert.deepEqual(table.lines, [4, 6]);
  assert.deepEqual(table.rows, [['1', 'two\nlines'], ['3', 'x']]);
  assert.throws(() => splitSeries(table, 1, -1), { name: 'DataError', message: "t.csv:4: column 'b': 'two\\x0Alines' is not a number" }); // as pavik shows it
  assert.throws(() => parseCsv('a,b\r\n1,"two\nlines"\r\n\r\n\n3,x\n', 'g.csv'), new DataError('g.csv:4: a blank line, but the header has 2 fields'));
  assert.throws(() => parseCsv('close\n10\n\n11\n', 'one.csv'), new DataError("one.csv:3: column 'close': '' is empty (a blank line)"));
  assert.throws(() => parseCsv('\uFEFF', 'bom.csv'), new DataError('bom.csv: the file is empty'));
  assert.throws(() => parseCsv('a,b\n1,2\n3\n', 'f.csv'), new DataError('f.csv:3: 1 fields, but the header has 2'));
  assert.throws(() => parseCsv('a\n"1"2\n', 'q.csv'), /^DataError: q\.csv:2: malformed CSV/);
});

// Cells made to hurt a backtracking pattern: a million blanks around a word
// that is a number to the reader but no plain decimal. The bound only
// catches a hang (such a cell used to take hours).
test('the decimals of a column: plain decimals only, in linear time', () => {
  const table = (cells) => ({ rows: cells.map((c) => [c]) });
  const blanks = ' '.repeat(1e6);
  const started = performance.now();
  for (const [cells, decimals] of [
    [['1', '2.5', ' -3.125 ', '+4.', '.75'], 3],
    [['10', '20'], 0],
    [[`${blanks}inf`], null],
    [[`1${blanks}x`], null],
    [[`${blanks}1.5${blanks}`], 1],
    [['1.123456789'], 8],
    [['1e5'], null],
  ])
    assert.equal(decimalsOf(table(cells), 0), decimals, JSON.stringify(cells).slice(0, 40));
  const seconds = (performance.now() - started) / 1000;
  assert.ok(seconds < 10, `${seconds} s`);
});
