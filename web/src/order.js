// Date order: the rows of each series must run oldest-first. A series that
// runs wholly newest-first is read the other way round (with a warning);
// one whose dates go back and forth is an error naming both rows; two rows
// for one date are a warning. And a file of several symbols in one column,
// read without a symbol column, is an error: its series would run as one.

import { readFloat32 } from 'pavik-bands';
import { quoted } from 'pavik-bands/messages';
import { DataError } from './csv.js';

// An ISO date, yyyy-mm-dd, with an optional time: such dates of one shape
// sort as text.
const ISO_DATE = /^\d{4}-\d{2}-\d{2}([T ]\d{2}:\d{2}(:\d{2}(\.\d+)?)?(Z|[+-]\d{2}:?\d{2})?)?$/;
const DECIMAL = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;

/**
 * How a cell reads as a date: 'iso' (compared as text), 'number' (compared
 * by value), or null.
 */
export function dateKind(cell) {
  const s = cell.trim();
  if (ISO_DATE.test(s)) return 'iso';
  if (DECIMAL.test(s)) return 'number';
  return null;
}

/**
 * The date column: the first column, when it is neither the value nor the
 * symbol column and its first cell reads as a date; then { column, kind },
 * else null.
 */
export function dateColumn(table, value, symbol) {
  if (value === 0 || symbol === 0 || table.rows.length === 0) return null;
  const kind = dateKind(table.rows[0][0]);
  return kind === null ? null : { column: 0, kind };
}

// The sort key of a date cell, or null for a cell that does not read as a
// date of the column's kind (it is then left out of the checks).
function dateKey(cell, kind) {
  if (dateKind(cell) !== kind) return null;
  return kind === 'iso' ? cell.trim() : Number(cell);
}

const compareKeys = (a, b) => (a < b ? -1 : a > b ? 1 : 0);

/**
 * The series in date order. `list` is splitSeries' output; `date` is
 * dateColumn's. Returns { list, warnings }: a series whose dates run wholly
 * newest-first comes back reversed (its rows and values), the others as
 * they were. Throws a DataError when a series' dates go back and forth.
 */
export function inDateOrder(table, list, date, { grouped = false } = {}) {
  const warnings = [];
  if (date === null) return { list, warnings };
  const { rows, lines, source } = table;
  const cell = (r) => rows[r][date.column];
  let newestFirst = false;
  let firstEqual = null;
  let equalCount = 0;
  const ordered = list.map((series) => {
    const steps = dateSteps(series.rows, (r) => dateKey(cell(r), date.kind));
    if (steps.equal > 0) {
      firstEqual ??= steps.firstEqual;
      equalCount += steps.equal;
    }
    if (steps.back === 0) return series;
    if (steps.forward === 0) {
      newestFirst = true;
      return reversed(series);
    }
    const [earlier, later] = steps.firstBack;
    const where = grouped ? ` in series ${quoted(series.key)}` : '';
    throw new DataError(
      `${source}:${lines[later]}: date ${quoted(cell(later))} comes after ${quoted(cell(earlier))} ` +
        `(line ${lines[earlier]})${where}: the rows are not in date order; sort them oldest-first`,
    );
  });
  if (newestFirst)
    warnings.push(
      `${source}: the dates run newest-first; reading each series oldest-first (order: 'file' keeps the file's order)`,
    );
  if (firstEqual !== null) {
    const [a, b] = firstEqual;
    const more = equalCount > 1 ? ` (and ${equalCount - 1} more)` : '';
    warnings.push(
      `${source}:${lines[b]}: warning: two rows for date ${quoted(cell(b))} (line ${lines[a]} and line ${lines[b]})${more}`,
    );
  }
  return { list: ordered, warnings };
}

// The steps between consecutive dated rows of a series: how many go
// forward, back and nowhere, and the first step back and the first of two
// equal dates as pairs of row indices.
function dateSteps(seriesRows, keyOf) {
  const steps = { forward: 0, back: 0, equal: 0, firstBack: null, firstEqual: null };
  let previous = -1;
  let previousKey = null;
  for (const r of seriesRows) {
    const key = keyOf(r);
    if (key === null) continue;
    if (previousKey !== null) {
      const c = compareKeys(key, previousKey);
      if (c > 0) ++steps.forward;
      else if (c < 0 && steps.back++ === 0) steps.firstBack = [previous, r];
      else if (c === 0 && steps.equal++ === 0) steps.firstEqual = [previous, r];
    }
    previous = r;
    previousKey = key;
  }
  return steps;
}

function reversed(series) {
  return { ...series, rows: series.rows.slice().reverse(), values: series.values.slice().reverse() };
}

const SYMBOL_NAMES = ['symbol', 'ticker'];

/**
 * For a file read as one series: the column that holds several series
 * while dates repeat, as { column, values: its first three distinct values }
 * or null. A candidate is any column but the date and the value column
 * whose first cell is not a number and that has more than one distinct
 * value; one named symbol or ticker is preferred.
 */
export function severalSeries(table, date, value) {
  if (date === null) return null;
  const { rows, header } = table;
  if (rows.length < 2 || !datesRepeat(rows, date)) return null;
  const candidates = [];
  for (let c = 0; c < header.length; ++c) {
    if (c === date.column || c === value) continue;
    if (typeof readFloat32(rows[0][c]) === 'number') continue;
    const values = distinctValues(rows, c, 3);
    if (values.length > 1) candidates.push({ column: c, values });
  }
  const named = candidates.find((x) => SYMBOL_NAMES.includes(header[x.column].trim().toLowerCase()));
  return named ?? candidates[0] ?? null;
}

// Whether a date occurs twice. Dates that only go forward cannot: the
// common case is settled without a set of every date.
function datesRepeat(rows, date) {
  let previous = null;
  let increasing = true;
  for (const row of rows) {
    const key = dateKey(row[date.column], date.kind);
    if (key === null || (previous !== null && key <= previous)) {
      increasing = false;
      break;
    }
    previous = key;
  }
  if (increasing) return false;
  const seen = new Set();
  for (const row of rows) {
    if (seen.has(row[date.column])) return true;
    seen.add(row[date.column]);
  }
  return false;
}

function distinctValues(rows, column, most) {
  const seen = new Set();
  for (const row of rows) {
    seen.add(row[column]);
    if (seen.size >= most) break;
  }
  return [...seen];
}

/** The message for severalSeries' finding, with the page's two ways out. */
export function severalSeriesMessage(table, found) {
  const name = quoted(table.header[found.column], 40);
  const values = found.values.slice(0, 2).map((v) => quoted(v, 40));
  if (found.values.length > 2) values.push('...');
  return (
    `${table.source}: column ${name} holds several series (${values.join(', ')}) while dates repeat; ` +
    `choose ${name} as the symbol column, or '(none: one series)' to read the file as one series`
  );
}
