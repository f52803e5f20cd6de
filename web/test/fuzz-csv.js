// Fuzzing the page's reading of a file (parseCsv, then the columns, the
// series and the decimals, as the page does it) with texts from a seeded
// generator. Every text must end in a table or the page's DataError with a
// message of readable length, within a second. Files generated well formed
// must come back as generated: the same header, fields and line numbers.
//
//   node web/test/fuzz-csv.js [--seconds 10] [--seed 1]
//
// The same seed gives the same texts in the same order. A failure prints
// the seed, the case number and the text (also saved as JSON in the
// temporary folder).
import { isDeepStrictEqual } from 'node:util';

import { generator, options, runFuzzer } from '../../js/test/fuzz-float32.js';
import { DataError, parseCsv } from '../src/csv.js';
import { decimalsOf, defaultColumns, labelColumn, splitSeries } from '../src/dataset.js';

const SLOW_MS = 1000;
const LONGEST_MESSAGE = 600;

function fileGenerator(seed) {
  const r = generator(seed);
  const names = ['date', 'close', 'Close', 'symbol', 'ticker', 'open', 'x', ''];
  names.push('a b', 'say "hi"', 'a,b', 'line\nbreak', 'é');
  const number = () =>
    r.pick([
      () => (r.next() * 10 ** r.int(8)).toFixed(r.int(5)),
      () => String(r.int(1000)),
      () => r.pick(['nan', '-inf', '1e39', '1e-50', '+-5', '', ' 5 ', 'abc', '.', '-0']),
      () => `${r.pick(['', '-', '+'])}${'9'.repeat(r.int(3000))}${r.pick(['', 'x', '.5', 'e5'])}`,
    ])();
  const text = () => r.pick(['AAA', 'BBB', 'C,C', 'D"D', 'E\nE', ' ', 'é', 'x'.repeat(r.int(100)), '']);

  // CSV for one field: quoted when it has to be (an empty one too: a line of
  // one empty field unquoted is a blank line), or at random.
  const quote = (f) => (/[",\n\r]/.test(f) || f === '' || r.int(8) === 0 ? `"${f.replaceAll('"', '""')}"` : f);

  // A well-formed file and what reading it must give: { text, header, rows, lines }.
  function wellFormed() {
    const columns = r.int(30) === 0 ? 1 + r.int(3000) : 1 + r.int(6);
    const header = Array.from({ length: columns }, (_, i) => (i < names.length && r.int(2) ? r.pick(names) : `c${i}`));
    const count = columns > 6 ? 1 + r.int(5) : r.int(30) === 0 ? 1 + r.int(3000) : 1 + r.int(30);
    const kinds = header.map(() => r.pick([number, number, text]));
    const rows = [];
    for (let i = 0; i < count; ++i) {
      const row = kinds.map((k) => k());
      rows.push(row);
    }
    const end = () => (r.int(4) === 0 ? '\r\n' : '\n');
    const newlinesIn = (fields) => fields.reduce((n, f) => n + f.split('\n').length - 1, 0);
    let out = r.int(5) === 0 ? '\uFEFF' : '';
    let line = 1;
    for (let blank = r.int(3) === 0 ? 1 + r.int(3) : 0; blank > 0; --blank, ++line) out += end();
    const writeRow = (fields) => fields.map(quote).join(',');
    out += writeRow(header);
    line += 1 + newlinesIn(header);
    const lines = [];
    rows.forEach((row, i) => {
      out += end() + writeRow(row);
      lines.push(line);
      line += 1 + newlinesIn(row);
      if (i === rows.length - 1 && r.int(2)) out += end();
    });
    if (r.int(4) === 0) out += end().repeat(1 + r.int(3));
    return { text: out, header, rows, lines };
  }

  const junk = [',', '"', '""', '\n', '\r\n', '\r', ' ', 'a', '1', '.', '\uFEFF', '\u0000', 'close', '\n\n'];
  function mutate(s) {
    const at = r.int(s.length + 1);
    switch (r.int(4)) {
      case 0:
        return s.slice(0, at) + r.pick(junk) + s.slice(at);
      case 1:
        return s.slice(0, at) + s.slice(at + 1 + r.int(4));
      case 2:
        return s.slice(0, at) + r.pick(junk).repeat(1 + r.int(50000)) + s.slice(at);
      default:
        return s.slice(0, at) + s.slice(at, at + 1 + r.int(20)).repeat(2 + r.int(200)) + s.slice(at);
    }
  }

  return () => {
    const file = wellFormed();
    if (r.int(3) === 0) return file;
    let text = file.text;
    for (let k = 1 + r.int(3); k > 0; --k) text = mutate(text);
    return { text };
  };
}

// The page's reading of a file, step by step; what went wrong, or null.
function read(text) {
  let table;
  try {
    table = parseCsv(text, 'fuzz.csv');
    const defaults = defaultColumns(table.header);
    const value = defaults.value === -1 ? table.header.length - 1 : defaults.value;
    labelColumn(table, value, defaults.symbol);
    const list = splitSeries(table, value, defaults.symbol);
    const entries = list.reduce((n, s) => n + s.values.length, 0);
    if (entries !== table.rows.length) return { problem: `${entries} entries in the series of ${table.rows.length} rows` };
    decimalsOf(table, value);
  } catch (err) {
    if (!(err instanceof DataError)) return { problem: `threw ${err?.name}: ${err?.message}` };
    if (err.message.length > LONGEST_MESSAGE) return { problem: `a message of ${err.message.length} characters` };
    return { table: table ?? null };
  }
  return { table };
}

function check(file) {
  const started = performance.now();
  const { problem, table } = read(file.text);
  const ms = performance.now() - started;
  if (problem) return problem;
  if (ms > SLOW_MS) return `took ${ms.toFixed(0)} ms`;
  if (table) {
    for (const [i, row] of table.rows.entries())
      if (row.length !== table.header.length)
        return `row ${i} has ${row.length} fields, the header ${table.header.length}`;
  }
  if (file.header === undefined) return null;
  // Generated well formed: read back as written, or refused only for a cell
  // that is no number.
  if (!table) {
    try {
      parseCsv(file.text, 'fuzz.csv');
    } catch (err) {
      return `refused a well-formed file: ${err.message}`;
    }
    return null;
  }
  const got = { header: table.header, rows: table.rows, lines: table.lines };
  const want = { header: file.header, rows: file.rows, lines: file.lines };
  if (!isDeepStrictEqual(got, want)) {
    for (const key of ['header', 'rows', 'lines'])
      if (!isDeepStrictEqual(got[key], want[key]))
        return (
          `read back with other ${key}: ${JSON.stringify(got[key]).slice(0, 300)}, ` +
          `written ${JSON.stringify(want[key]).slice(0, 300)}`
        );
  }
  return null;
}

function main() {
  runFuzzer('fuzz-csv', options(process.argv), {
    next: fileGenerator,
    check,
    textOf: (file) => file.text,
    counted: (file) => file.header !== undefined,
    summary: (count, counted, seconds) =>
      `${count} files in ${seconds} s (${counted} well formed), all read as they must be`,
  });
}

main();
