// Date order and several series in one column, in Node: the package's
// checks as the page runs them on its tables, with the file's lines, its
// series turned round and its own ways out, word for word. The rules
// themselves are the package's, tested there.
import assert from 'node:assert/strict';
import { before, describe, test } from 'node:test';

import { init } from 'pavik-bands';
import { DataError, parseCsv } from '../src/csv.js';
import { splitSeries } from '../src/dataset.js';
import { dateColumn, inDateOrder, refuseSeveralSeries } from '../src/order.js';

before(() => init());

// The table of a CSV text, with its value and symbol columns found by name.
function read(text, symbolName = null) {
  const table = parseCsv(text, 'f.csv');
  const value = table.header.indexOf('close');
  const symbol = symbolName === null ? -1 : table.header.indexOf(symbolName);
  return { table, value, symbol };
}

function ordered(text, symbolName = null) {
  const { table, value, symbol } = read(text, symbolName);
  const date = dateColumn(table, value, symbol);
  const { list, warnings } = inDateOrder(table, splitSeries(table, value, symbol), date, { grouped: symbol !== -1 });
  return { series: list.map((s) => [s.key, [...s.values]]), warnings };
}

describe('date order', () => {
  const newestFirst = "f.csv: the dates run newest-first; reading each series oldest-first (order: 'file' keeps the file's order)";
  const cases = [
    ['oldest-first', 'date,close\n2024-01-02,1\n2024-01-03,2\n2024-01-04,3\n', null, [['', [1, 2, 3]]], []],
    ['newest-first: read the other way', 'date,close\n2024-01-04,3\n2024-01-03,2\n2024-01-02,1\n', null, [['', [1, 2, 3]]], [newestFirst]],
    ['not dates: no check', 'when,close\nb,1\na,2\n', null, [['', [1, 2]]], []],
    [
      'per series: one newest-first, one not',
      'date,symbol,close\n2024-01-03,A,3\n2024-01-01,B,1\n2024-01-02,A,2\n2024-01-02,B,2\n',
      'symbol',
      [['A', [2, 3]], ['B', [1, 2]]],
      [newestFirst],
    ],
    [
      'equal dates: one warning, with a count',
      'date,close\n2024-01-02,1\n2024-01-02,2\n2024-01-03,3\n2024-01-03,4\n2024-01-03,5\n',
      null,
      [['', [1, 2, 3, 4, 5]]],
      ["f.csv:3: warning: two rows for date '2024-01-02' (line 2 and line 3) (and 2 more)"],
    ],
  ];
  for (const [name, text, by, series, warnings] of cases)
    test(name, () => assert.deepEqual(ordered(text, by), { series, warnings }));

  const errors = [
    [
      'back and forth',
      'date,close\n2024-01-02,1\n2024-01-04,2\n2024-01-03,3\n2024-01-05,4\n',
      null,
      "f.csv:4: date '2024-01-03' comes after '2024-01-04' (line 3): the rows are not in date order; sort them oldest-first",
    ],
    [
      'in a series',
      'date,symbol,close\n2024-01-01,A,1\n2024-01-01,B,1\n2024-01-03,B,2\n2024-01-02,A,2\n2024-01-02,B,3\n',
      'symbol',
      "f.csv:6: date '2024-01-02' comes after '2024-01-03' (line 4) in series 'B': the rows are not in date order; sort them oldest-first",
    ],
  ];
  for (const [name, text, by, message] of errors)
    test(`error: ${name}`, () =>
      assert.throws(
        () => ordered(text, by),
        (err) => err instanceof DataError && err.message === message,
      ),
    );
});

describe('several series in one column', () => {
  const cases = [
    [
      'a symbol column among others',
      'date,name,symbol,close\n2024-01-02,x,AAPL,1\n2024-01-02,y,MSFT,2\n2024-01-03,z,IBM,3\n',
      "f.csv: column 'symbol' holds several series ('AAPL', 'MSFT', ...) while dates repeat; choose 'symbol' as the symbol column, or '(none: one series)' to read the file as one series",
    ],
    [
      'two symbols, another name',
      'date,code,volume,close\n2024-01-02,A,5,1\n2024-01-02,B,6,2\n',
      "f.csv: column 'code' holds several series ('A', 'B') while dates repeat; choose 'code' as the symbol column, or '(none: one series)' to read the file as one series",
    ],
    ['no date column', 'code,close\nA,1\nB,2\nA,3\n', null],
  ];
  for (const [name, text, message] of cases)
    test(name, () => {
      const { table, value } = read(text);
      const check = () => refuseSeveralSeries(table, dateColumn(table, value, -1), value);
      if (message === null) check();
      else assert.throws(check, (err) => err instanceof DataError && err.message === message);
    });
});
