// Dates in rows of objects: which key holds them, whether the rows run in
// date order, and whether "one series" is in fact several interleaved (a
// long-format table read without grouping). Levels computed over rows in
// the wrong order, or over several symbols as one series, are numbers that
// look right and mean nothing, so these are checked before any is computed.

import { describe } from './bands.js';
import { readFloat32 } from './float32.js';
import { quoted } from './messages.js';

// ISO dates (yyyy-mm-dd), with a time after them or not, compare as text.
const ISO_DATE = /^\d{4}-\d{2}-\d{2}(?:[T ][0-9:.,+\-Z]*)?$/;
// Decimal numbers (a year, a Unix time) compare as numbers. Each part can
// end in one way only, so a long cell that fails is tried once, not
// re-split digit by digit (`\d+\.?\d*` takes quadratic time).
const NUMBER_TEXT = /^[+-]?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?$/;

/** A date cell as something that orders: a number, text, or null for none. */
function dateKey(cell) {
  if (cell instanceof Date) return Number.isNaN(cell.getTime()) ? null : cell.getTime();
  if (typeof cell === 'number') return Number.isFinite(cell) ? cell : null;
  if (typeof cell !== 'string' || cell === '') return null;
  return NUMBER_TEXT.test(cell) ? Number(cell) : cell;
}

const looksLikeDate = (cell) =>
  cell instanceof Date ||
  (typeof cell === 'number' && Number.isFinite(cell)) ||
  (typeof cell === 'string' && (ISO_DATE.test(cell) || NUMBER_TEXT.test(cell)));

/** A date as messages show it. */
const shownDate = (cell) => quoted(cell instanceof Date ? cell.toISOString() : String(cell));

/**
 * The key of the rows' dates: the one `option` names (found with `find`),
 * none for null, and by default the first key of the first row when it is
 * not one of `taken` and its cell looks like a date (a Date, a number, ISO
 * yyyy-mm-dd text or number text).
 */
export function dateColumn(rows, option, taken, find) {
  if (option === null) return null;
  if (option !== undefined) return find(rows[0], option, 'date');
  const first = Object.keys(rows[0])[0];
  if (first === undefined || taken.includes(first)) return null;
  return looksLikeDate(rows[0][first]) ? first : null;
}

/**
 * Each row's date as a number or as text, all of one kind (the first row's):
 * dates of mixed kinds have no order. Where no order is asked for (only
 * whether dates repeat), `anyKind` takes every cell as it comes.
 */
export function dateKeys(rows, key, anyKind = false) {
  const keys = new Array(rows.length);
  let kind;
  rows.forEach((row, i) => {
    const k = anyKind ? String(row?.[key]) : dateKey(row?.[key]);
    kind ??= typeof k;
    if (k === null || typeof k !== kind)
      throw new TypeError(
        `pavik-bands: row ${i}: column ${quoted(key, 40)}: ${describe(row?.[key])} is not a date like row 0's`,
      );
    keys[i] = k;
  });
  return keys;
}

// The first values of `key` that differ, up to `limit`.
function distinctValues(rows, key, limit) {
  const seen = new Set();
  for (const row of rows) {
    seen.add(String(row?.[key]));
    if (seen.size >= limit) break;
  }
  return [...seen];
}

/**
 * Throws when rows read as one series hold several: the dates repeat and a
 * column of text other than the date's and the value's holds more than one
 * value (a column named symbol or ticker first, else the first such).
 * keys: the rows' dates, from dateKeys.
 */
export function refuseSeveralSeries(rows, keys, dateKeyName, valueKey) {
  if (new Set(keys).size === keys.length) return;
  const textColumns = Object.keys(rows[0]).filter(
    (k) =>
      k !== dateKeyName &&
      k !== valueKey &&
      typeof rows[0][k] === 'string' &&
      typeof readFloat32(rows[0][k]) === 'string',
  );
  const named = textColumns.filter((k) => /^(symbol|ticker)$/i.test(k));
  for (const column of [...named, ...textColumns]) {
    const values = distinctValues(rows, column, 3);
    if (values.length < 2) continue;
    const listed = values.slice(0, 2).map((v) => quoted(v));
    if (values.length > 2) listed.push('...');
    throw new Error(
      `pavik-bands: column ${quoted(column, 40)} holds several series (${listed.join(', ')}) ` +
        `while dates repeat; use screen(rows, { by: ${quoted(column, 40)} }), ` +
        'or singleSeries: true to read the rows as one series',
    );
  }
}

/**
 * Checks that each series' dates (keys, from dateKeys) run one way: series
 * i's rows are those whose codes[row] is i (all rows when codes is null;
 * names[i] names it in messages). The first step between two different
 * dates sets the way; a step the other way throws, naming its two rows.
 * Returns, per series, whether it runs newest-first (to be read
 * backwards), or null when none does. Warns once for newest-first series,
 * once for repeated dates.
 */
export function checkDateOrder(rows, keys, key, codes, names, warn) {
  const groups = codes === null ? 1 : names.length;
  const last = new Int32Array(groups).fill(-1);
  const direction = new Int8Array(groups);
  let repeated = null;
  let repeats = 0;
  for (let row = 0; row < rows.length; ++row) {
    const g = codes === null ? 0 : codes[row];
    const before = last[g];
    last[g] = row;
    if (before < 0) continue;
    const a = keys[before];
    const b = keys[row];
    if (a === b) {
      if (repeats++ === 0) repeated = [before, row];
      continue;
    }
    const step = b > a ? 1 : -1;
    if (direction[g] === 0) direction[g] = step;
    else if (step !== direction[g])
      throw new Error(
        `pavik-bands: row ${row}: date ${shownDate(rows[row][key])} comes after ` +
          `${shownDate(rows[before][key])} (row ${before})` +
          (codes === null ? '' : ` in series ${quoted(names[g])}`) +
          ': the rows are not in date order; sort them oldest-first',
      );
  }
  if (repeated !== null) {
    const [first, second] = repeated;
    const more = repeats > 1 ? `, and ${repeats - 1} more` : '';
    warn(
      `pavik-bands: row ${second}: warning: two rows for date ${shownDate(rows[second][key])} ` +
        `(row ${first} and row ${second})${more}`,
    );
  }
  const newestFirst = direction.map((d) => (d < 0 ? 1 : 0));
  if (!newestFirst.includes(1)) return null;
  warn(
    "pavik-bands: the dates run newest-first; reading each series oldest-first (order: 'file' keeps the file's order)",
  );
  return newestFirst;
}

/**
 * The row that each position takes when the series marked in `backwards`
 * are read in reverse: a series' rows keep their positions (so each row
 * keeps its series) and swap their contents end for end.
 */
export function readingOrder(codes, backwards) {
  const order = Int32Array.from(codes, (_, i) => i);
  const members = new Map();
  codes.forEach((g, i) => {
    if (backwards[g]) (members.get(g) ?? members.set(g, []).get(g)).push(i);
  });
  for (const rowsOf of members.values())
    rowsOf.forEach((at, j) => (order[at] = rowsOf[rowsOf.length - 1 - j]));
  return order;
}
