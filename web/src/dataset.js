// From a table to the series the indicator runs on: the value column read
// as floats (as the pavik command line reads cells), split by symbol when
// there is a symbol column, each symbol's rows in file order.

import { ColumnError, findColumn, readFloat32 } from 'pavik-bands';
import { quoted } from 'pavik-bands/messages';
import { DataError } from './csv.js';

/**
 * The columns to start with: the value column (`close`), and the symbol
 * column (`symbol`, or else `ticker`) if there is one, found as the pavik
 * command line finds columns; -1 for none. `problem` is null, or the
 * message to show when there is no value column or a name fits two
 * columns (the user then chooses).
 */
export function defaultColumns(header, { source = '', value = 'close', symbols = ['symbol', 'ticker'] } = {}) {
  let problem = null;
  // The column's index; -1 when there is none (for a symbol column no
  // problem: the file is then one series), -2 when the name fits two.
  const find = (name, what) => {
    try {
      return findColumn(header, name, what);
    } catch (err) {
      if (!(err instanceof ColumnError)) throw err;
      if (err.kind !== 'missing' || what === 'value')
        problem ??= `${source}: ${err.message}: choose the column to use`;
      return err.kind === 'missing' ? -1 : -2;
    }
  };
  const valueColumn = find(value, 'value');
  let symbol = -1;
  for (const name of symbols) if ((symbol = find(name, 'group-by')) !== -1) break;
  return { value: valueColumn, symbol: Math.max(symbol, -1), problem };
}

/**
 * The column of labels for the chart's time axis: the first column, unless
 * it is the value or the symbol column or holds numbers; -1 for none (the
 * rows are then numbered).
 */
export function labelColumn(table, value, symbol) {
  if (value === 0 || symbol === 0) return -1;
  return typeof readFloat32(table.rows[0][0]) === 'number' ? -1 : 0;
}

/**
 * The series of a table: [{ key, rows, values }], one per symbol in the
 * order they first appear (one with key '' without a symbol column); rows
 * are the table's row indices, values the floats. Throws a DataError naming
 * the line, the column and the cell that is not a number.
 */
export function splitSeries(table, value, symbol) {
  const { rows, lines, header, source } = table;
  const read = (r) => {
    const cell = rows[r][value];
    const v = readFloat32(cell);
    if (typeof v === 'number') return v;
    throw new DataError(`${source}:${lines[r]}: column ${quoted(header[value], 40)}: ${quoted(cell)} ${v}`);
  };
  if (symbol === -1) {
    const values = new Float32Array(rows.length);
    const indices = new Int32Array(rows.length);
    for (let r = 0; r < rows.length; ++r) {
      values[r] = read(r);
      indices[r] = r;
    }
    return [{ key: '', rows: indices, values }];
  }
  // Two passes, so that every series is a view of one array: a file of a
  // hundred thousand symbols would otherwise make two hundred thousand
  // small arrays, which takes seconds.
  const groups = new Map(); // key -> index in keys
  const keys = [];
  const counts = [];
  const groupOf = new Int32Array(rows.length);
  for (let r = 0; r < rows.length; ++r) {
    const key = rows[r][symbol];
    let g = groups.get(key);
    if (g === undefined) {
      g = keys.length;
      groups.set(key, g);
      keys.push(key);
      counts.push(0);
    }
    groupOf[r] = g;
    ++counts[g];
  }
  const starts = new Int32Array(keys.length + 1);
  for (let g = 0; g < keys.length; ++g) starts[g + 1] = starts[g] + counts[g];
  const values = new Float32Array(rows.length);
  const indices = new Int32Array(rows.length);
  const next = starts.slice(0, keys.length);
  for (let r = 0; r < rows.length; ++r) {
    const at = next[groupOf[r]]++;
    values[at] = read(r);
    indices[at] = r;
  }
  return keys.map((key, g) => ({
    key,
    rows: indices.subarray(starts[g], starts[g + 1]),
    values: values.subarray(starts[g], starts[g + 1]),
  }));
}

/**
 * How many decimals the column's cells are written with (the most among up
 * to a thousand of them), for the chart's price axis; null when they are
 * not plain decimals.
 */
export function decimalsOf(table, column) {
  const { rows } = table;
  const step = Math.max(1, Math.floor(rows.length / 1000));
  let most = 0;
  for (let r = 0; r < rows.length; r += step) {
    const decimals = plainDecimals(rows[r][column]);
    if (decimals === null) return null;
    most = Math.max(most, decimals);
  }
  return Math.min(most, 8);
}

// The digits after the point of a plain decimal (white space around it, a
// sign, digits, a point and digits, any of them left out), or null for
// anything else. One pass over the cell: a pattern with white space on both
// sides of optional parts backtracks quadratically on a long blank cell.
function plainDecimals(cell) {
  const s = cell.trim();
  let p = 0;
  if (s[p] === '-' || s[p] === '+') ++p;
  while (p < s.length && isDigit(s.charCodeAt(p))) ++p;
  if (p === s.length) return 0;
  if (s[p] !== '.') return null;
  const point = p++;
  while (p < s.length && isDigit(s.charCodeAt(p))) ++p;
  return p === s.length ? p - point - 1 : null;
}

const isDigit = (c) => c >= 48 && c <= 57;
