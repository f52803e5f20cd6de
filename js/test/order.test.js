// Rows with dates: levels and screen refuse rows out of date order and
// several series read as one, read newest-first rows oldest-first, and warn
// about repeated dates; order: 'file' and singleSeries turn the checks off.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { before, test } from 'node:test';

import {
  checkDateOrder,
  dateKind,
  findSeveralSeries,
  init,
  levels,
  screen,
} from '../src/index.js';
import { repoRoot } from './support.js';

before(() => init());

function readRows(name) {
  const [header, ...lines] = readFileSync(join(repoRoot, 'examples', name), 'utf8').trimEnd().split('\n');
  const keys = header.split(',');
  return lines.map((line) => Object.fromEntries(line.split(',').map((v, i) => [keys[i], v])));
}

// The call's result and the warnings it gave.
function withWarnings(call, rows, options = {}) {
  const warnings = [];
  const result = call(rows, { ...options, onWarning: (m) => warnings.push(m) });
  return { result, warnings };
}

const NEWEST_FIRST =
  "pavik-bands: the dates run newest-first; reading each series oldest-first (order: 'file' keeps the file's order)";

const levelsOf = (r) => [r.close, r.upper, r.lower, r.upperPct, r.lowerPct];

test('newest-first rows give the levels of the same rows oldest-first, with one warning', () => {
  const rows = readRows('prices.csv');
  const reversed = [...rows].reverse();
  const want = levels(rows, { period: 10, deviations: 1.5 });
  const { result, warnings } = withWarnings(levels, reversed, { period: 10, deviations: 1.5 });
  assert.deepEqual(levelsOf(result), levelsOf(want));
  assert.equal(result.index, 0);
  assert.equal(result.row, want.row);
  assert.deepEqual(warnings, [NEWEST_FIRST]);

  // The screener: every series newest-first, and the result that of the
  // file as it is; index and row are each symbol's newest.
  const list = readRows('watchlist.csv');
  const back = [...list].reverse();
  const got = withWarnings(screen, back);
  assert.deepEqual(got.warnings, [NEWEST_FIRST]);
  const ordered = screen(list);
  assert.deepEqual(got.result.map((s) => s.symbol), [...ordered.map((s) => s.symbol)].reverse());
  for (const s of got.result) {
    const w = ordered.find((o) => o.symbol === s.symbol);
    assert.deepEqual(levelsOf(s), levelsOf(w), s.symbol);
    assert.equal(s.row, w.row);
    assert.equal(back[s.index], w.row);
  }

  // order: 'file' reads them as they come, without a word.
  const asIs = withWarnings(levels, reversed, { period: 10, deviations: 1.5, order: 'file' });
  assert.deepEqual(asIs.warnings, []);
  assert.deepEqual(levelsOf(asIs.result), levelsOf(levels(reversed.map((r) => Number(r.close)), { period: 10, deviations: 1.5 })));
  assert.equal(asIs.result.index, rows.length - 1);
});

test('one series newest-first among others oldest-first is read backwards alone', () => {
  const list = readRows('watchlist.csv');
  // GLOBEX's rows swap contents end for end, in their own positions.
  const globex = list.filter((r) => r.symbol === 'GLOBEX');
  let j = globex.length;
  const mixed = list.map((r) => (r.symbol === 'GLOBEX' ? globex[--j] : r));
  const { result, warnings } = withWarnings(screen, mixed, { period: 15 });
  assert.deepEqual(warnings, [NEWEST_FIRST]);
  assert.deepEqual(result.map(levelsOf), screen(list, { period: 15 }).map(levelsOf));
  assert.equal(result[1].row, globex[globex.length - 1]);
});

test('rows out of date order are refused, naming both rows and the series', () => {
  const rows = readRows('prices.csv').slice(0, 30);
  const list = readRows('watchlist.csv');
  const swapped = (r, a, b) => r.map((x, i) => (i === a ? r[b] : i === b ? r[a] : x));
  const cases = [
    [levels, swapped(rows, 5, 6), "row 6: date '2022-01-10' comes after '2022-01-11' (row 5)"],
    // Newest-first, then a step forward: not wholly newest-first.
    [levels, [...swapped(rows, 5, 6)].reverse(), "row 24: date '2022-01-11' comes after '2022-01-10' (row 23)"],
    [screen, swapped(list, 9, 13), "row 13: date '2024-09-04' comes after '2024-09-05' (row 9) in series 'GLOBEX'"],
  ];
  const why = ': the rows are not in date order; sort them oldest-first';
  for (const [call, input, message] of cases)
    assert.throws(() => call(input, { onWarning: assert.fail }), {
      name: 'Error',
      message: `pavik-bands: ${message}${why}`,
    });
  // Shuffled, the screener refuses too; order: 'file' takes the rows as they come.
  const shuffled = list.map((r, i) => list[(i * 97) % list.length]);
  assert.throws(() => screen(shuffled), /the rows are not in date order; sort them oldest-first/);
  assert.equal(screen(shuffled, { order: 'file' }).length, 4);
});

test('several series read as one are refused; by or singleSeries say what is meant', () => {
  const list = readRows('watchlist.csv');
  assert.throws(() => levels(list), {
    name: 'Error',
    message:
      "pavik-bands: column 'symbol' holds several series ('ACME', 'GLOBEX', ...) while dates repeat; " +
      "use screen(rows, { by: 'symbol' }), or singleSeries: true to read the rows as one series",
  });
  // The column is found whatever its place; a symbol or ticker column first.
  const twoText = list.map((r) => ({ date: r.date, exchange: r.symbol[0], close: r.close, Ticker: r.symbol }));
  assert.throws(() => levels(twoText), /^Error: pavik-bands: column 'Ticker' holds several series/);
  const noSymbol = twoText.map(({ Ticker, ...r }) => r);
  assert.throws(() => levels(noSymbol), /column 'exchange' holds several series \('A', 'G', \.\.\.\)/);
  // order: 'file' leaves the order alone, not the question of what a series is.
  assert.throws(() => levels(list, { order: 'file' }), /column 'symbol' holds several series/);
  // The one series asked for: as the values alone give, one warning for repeated dates.
  const one = withWarnings(levels, list, { singleSeries: true });
  assert.deepEqual(levelsOf(one.result), levelsOf(levels(list.map((r) => Number(r.close)))));
  assert.deepEqual(one.warnings, [
    "pavik-bands: row 1: warning: two rows for date '2024-09-02' (row 0 and row 1) (and 239 more)",
  ]);
  // One symbol with repeated dates is one series, and only warned about.
  const twice = [{ date: '2024-01-02', symbol: 'A', close: 1 }, { date: '2024-01-02', symbol: 'A', close: 2 }];
  assert.deepEqual(withWarnings(levels, twice, { period: 2, deviations: 0.5 }).warnings, [
    "pavik-bands: row 1: warning: two rows for date '2024-01-02' (row 0 and row 1)",
  ]);
});

test('dates: which key, of which kinds', () => {
  const closes = [1, 3, 2, 5, 4];
  const backwards = (dates, key = 'date') =>
    closes.map((close, i) => ({ [key]: dates[closes.length - 1 - i], close }));
  const want = levelsOf(levels([...closes].reverse(), { period: 3, deviations: 1 }));
  const kinds = [
    ['ISO text', ['2024-01-01', '2024-01-02', '2024-01-03', '2024-01-04', '2024-01-05']],
    ['ISO text with time', ['2024-01-01 09:30', '2024-01-01 09:31', '2024-01-01 10:00', '2024-01-02T00:00', '2024-01-02T08:00']],
    ['numbers', [1999, 2000, 2001, 2010, 2011]],
    ['number text, compared as numbers', ['9', '10', '11', '100', '1000.5']],
    [
      'ISO times after a T or a space alike',
      ['2024-01-01T09:30', '2024-01-01 09:31', '2024-01-01T10:00:00', '2024-01-01 10:00:00.5', '2024-01-02'],
    ],
    ['Date objects', [1, 2, 3, 4, 5].map((d) => new Date(Date.UTC(2024, 0, d)))],
  ];
  for (const [kind, dates] of kinds) {
    const { result, warnings } = withWarnings(levels, backwards(dates), { period: 3, deviations: 1 });
    assert.deepEqual([levelsOf(result), warnings], [want, [NEWEST_FIRST]], kind);
  }
  const options = { period: 3, deviations: 1, onWarning: assert.fail };
  // Only the first key is taken by default, and only when it looks like a date.
  const later = closes.map((close, i) => ({ close, date: String(5 - i) }));
  assert.equal(levels(later, options).index, 4);
  const named = backwards(['a', 'b', 'c', 'd', 'e'], 'day');
  assert.equal(levels(named, options).index, 4);
  assert.equal(levels(named, { period: 3, date: 'Day', onWarning: () => {} }).index, 0);
  assert.equal(levels(backwards(kinds[0][1]), { ...options, date: null }).index, 4);
  // Unchecked, a date that is not one is no error.
  const blank = [{ date: '2024-01-01', close: 1 }, { date: '', close: 2 }];
  assert.equal(levels(blank, { period: 2, order: 'file' }).close, 2);
  const errors = [
    [() => levels(named, { date: 'when' }), RangeError, /no date column 'when' \(columns: day, close\)/],
    [() => levels([{ date: 2024, close: 1 }, { date: '2024-01-02', close: 2 }]), TypeError,
      /row 1: column 'date': '2024-01-02' is not a date like row 0's$/],
    [() => levels([{ date: '2024-01-01', close: 1 }, { date: '', close: 2 }]), TypeError, /row 1: column 'date': '' is not a date/],
    [() => levels([1, 2], { date: 'date' }), TypeError, /the rows are numbers: they hold no date column/],
    [() => levels(named, { order: 'sorted' }), RangeError, /order must be 'auto' or 'file', got 'sorted'/],
    [() => screen(named, { by: 'day', groupBy: 'day' }), TypeError, /give 'by' or its older name 'groupBy', not both/],
    [() => levels(named, { onWarning: 'log' }), TypeError, /onWarning must be a function, got 'log'/],
  ];
  for (const [call, type, message] of errors) assert.throws(call, { name: type.name, message }, String(message));
});

test('what reads as a date, and of which kind', () => {
  const cases = [
    ['2024-01-02', 'iso'],
    ['2024-01-02 09:30', 'iso'],
    ['2024-01-02T09:30:15', 'iso'],
    ['2024-01-02T09:30:15.250', 'iso'],
    ['2024-01-02T09:30Z', null],
    ['2024-01-02T09:30+01:00', null],
    ['2024-01-02T', null],
    ['2024-01-02T09:3', null],
    ['2024-1-2', null],
    [' 2024-01-02', null],
    ['1700000000', 'number'],
    ['-2.5', 'number'],
    ['+3.', 'number'],
    ['.5', 'number'],
    ['1e3', null],
    ['.', null],
    ['', null],
    [' 5', null],
    ['NaN', null],
    [1999, 'number'],
    [NaN, null],
    [Infinity, null],
    [new Date(0), 'time'],
    [new Date(NaN), null],
    [null, null],
  ];
  for (const [cell, kind] of cases) assert.equal(dateKind(cell), kind, String(cell));
});

// Rows of cells as a CSV reader gives them, read in place: [date, symbol].
const cellRows = (dates, symbols = null) => dates.map((d, i) => [d, symbols === null ? 'A' : symbols[i]]);
const codesOf = (symbols) => Int32Array.from(symbols, (s) => s.charCodeAt(0) - 65);

test('checkDateOrder on rows of cells: each series one way, the first step against it found', () => {
  const none = { notADate: null, outOfOrder: null, newestFirst: null, repeated: null };
  const cases = [
    ['oldest-first', ['2024-01-01', '2024-01-02', '2024-01-03'], null, none],
    ['newest-first', ['3', '2', '1'], null, { ...none, newestFirst: Uint8Array.of(1) }],
    ['numbers by value, not as text', ['9', '10', '100'], null, none],
    [
      'a cell of another kind ends the check',
      ['2024-01-03', '2024-01-02', '5', '2024-01-01'],
      null,
      { ...none, notADate: { row: 2, date: '5', first: 0, firstDate: '2024-01-03' } },
    ],
    [
      'one series of two newest-first',
      ['2024-01-03', '2024-01-01', '2024-01-02', '2024-01-02'],
      'ABAB',
      { ...none, newestFirst: Uint8Array.of(1, 0) },
    ],
    [
      'newest-first, then a step forward',
      ['3', '2', '5', '1'],
      null,
      { ...none, outOfOrder: { row: 2, before: 1, date: '5', beforeDate: '2', series: 0 } },
    ],
    [
      'in the second series; the check stops there',
      ['1', '1', '2', '3', '2', '0'],
      'ABABBA',
      { ...none, outOfOrder: { row: 4, before: 3, date: '2', beforeDate: '3', series: 1 } },
    ],
    [
      'repeated dates: the first pair, and how many',
      ['1', '2', '2', '3', '3', '3'],
      null,
      { ...none, repeated: { row: 2, before: 1, date: '2', count: 3 } },
    ],
    ['one date in two series is no repeat', ['1', '1', '2', '2'], 'ABAB', none],
  ];
  for (const [name, dates, symbols, want] of cases) {
    const series = symbols === null ? null : codesOf(symbols);
    assert.deepEqual(checkDateOrder(cellRows(dates, symbols), 0, { series }), want, name);
  }
  // A first cell that is no date: nothing to check, unless the kind is given.
  assert.deepEqual(checkDateOrder(cellRows(['b', 'a']), 0), none);
  assert.deepEqual(checkDateOrder(cellRows(['b', 'a']), 0, { kind: 'text' }).newestFirst, Uint8Array.of(1));
});

test('findSeveralSeries on rows of cells: a column of text values while dates repeat', () => {
  const header = ['date', 'name', 'code', 'volume', 'close'];
  const table = (...rows) => rows.map((r) => r.split(','));
  const find = (rows, columns = [1, 2, 3]) =>
    findSeveralSeries(rows, { date: 0, columns, names: columns.map((c) => header[c]) });
  const repeating = table('2024-01-02,x,AA,5,1', '2024-01-02,y,BB,6,2', '2024-01-03,z,CC,7,3');
  assert.deepEqual(find(repeating), { column: 1, name: 'name', values: ['x', 'y', 'z'] });
  header[2] = 'Ticker';
  assert.deepEqual(find(repeating), { column: 2, name: 'Ticker', values: ['AA', 'BB', 'CC'] });
  const none = [
    ['dates run forward', table('2024-01-02,x,AA,5,1', '2024-01-03,y,BB,6,2')],
    ['dates run back', table('2024-01-03,x,AA,5,1', '2024-01-02,y,BB,6,2')],
    ['one value only', table('2024-01-02,x,AA,5,1', '2024-01-02,x,AA,6,2')],
  ];
  for (const [name, rows] of none) assert.equal(find(rows), null, name);
  assert.equal(find(repeating, [3]), null, 'numbers are no symbols');
  // A date met again after others repeats too, however the rows run.
  const back = table('2024-01-02,x,AA,5,1', '2024-01-03,y,BB,6,2', '2024-01-02,z,CC,7,3');
  assert.equal(find(back).name, 'Ticker');
  const sameTime = table('2024-01-02T10:00,x,AA,5,1', '2024-01-02 10:00,y,BB,6,2');
  assert.equal(find(sameTime).name, 'Ticker');
});

// The bound only catches a pattern that backtracks (minutes on such a cell).
test('a long date cell that is no date is told in linear time', () => {
  const started = performance.now();
  const rows = [{ date: `${'9'.repeat(1e6)}x`, close: 1 }, { date: '2024-01-02', close: 2 }];
  assert.equal(levels(rows, { period: 2 }).close, 2);
  const digits = '9'.repeat(1e6);
  for (const cell of [`-${digits}.${digits}e`, `.${digits}.`, `2024-01-02 10:00:00.${digits}x`])
    assert.equal(dateKind(cell), null);
  assert.ok(performance.now() - started < 10_000);
});
