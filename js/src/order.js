// Dates in rows: whether each series runs in date order, and whether "one
// series" is in fact several interleaved (a long-format table read without
// grouping). Levels computed over rows in the wrong order, or over several
// symbols as one series, are numbers that look right and mean nothing, so
// these are checked before any is computed.
//
// The rules are here once for every caller: the package's levels and screen
// (rows of objects) and the page (rows of CSV cells) ask the same questions
// of their rows in place and get findings back; each words its own way out.

import { describe } from './bands.js';
import { readFloat32 } from './float32.js';
import { quoted } from './messages.js';

// Each part of these checks can end in one way only, so a long cell that
// fails is read once, not re-split digit by digit (`\d+\.?\d*` takes
// quadratic time on a long run of digits followed by a letter).

// ISO dates, yyyy-mm-dd, with a time (hh:mm, hh:mm:ss or hh:mm:ss.f...)
// after a 'T' or a space, or none.
const ISO_DATE = /^\d{4}-\d{2}-\d{2}(?:[T ]\d{2}:\d{2}(?::\d{2}(?:\.\d+)?)?)?$/;
// Decimal numbers (a year, a Unix time), as written in a CSV cell.
const DECIMAL = /^[+-]?(?:\d+(?:\.\d*)?|\.\d+)$/;

/**
 * How a cell reads as a date: 'iso' (text compared as text), 'number' (a
 * finite number or decimal text, compared by value), 'time' (a valid Date),
 * or null.
 */
export function dateKind(cell) {
  if (typeof cell === 'string') return ISO_DATE.test(cell) ? 'iso' : DECIMAL.test(cell) ? 'number' : null;
  if (typeof cell === 'number') return Number.isFinite(cell) ? 'number' : null;
  if (cell instanceof Date) return Number.isNaN(cell.getTime()) ? null : 'time';
  return null;
}

/**
 * A cell's date as something that orders, for a column of `kind` (dateKind's,
 * or 'text': any text but the empty one, compared as text); null when the
 * cell is no date of that kind.
 */
export function dateKey(cell, kind) {
  switch (kind) {
    case 'iso':
      return typeof cell === 'string' && ISO_DATE.test(cell) ? cell : null;
    case 'number':
      if (typeof cell === 'number') return Number.isFinite(cell) ? cell : null;
      return typeof cell === 'string' && DECIMAL.test(cell) ? Number(cell) : null;
    case 'time':
      return cell instanceof Date && !Number.isNaN(cell.getTime()) ? cell.getTime() : null;
    case 'text':
      return typeof cell === 'string' && cell !== '' ? cell : null;
    default:
      return null;
  }
}

// -1, 0 or 1 as date a is before, on or after date b.
const compareValues = (a, b) => (a < b ? -1 : a > b ? 1 : 0);

// The same for ISO text: a time after a 'T' and one after a space are the
// same time, so the separator is skipped.
function compareIso(a, b) {
  if (a.length > 10 && b.length > 10 && a[10] !== b[10]) {
    const day = compareValues(a.slice(0, 10), b.slice(0, 10));
    return day !== 0 ? day : compareValues(a.slice(11), b.slice(11));
  }
  return compareValues(a, b);
}

const comparerOf = (kind) => (kind === 'iso' ? compareIso : compareValues);

/**
 * Checks that each series' dates run one way. rows: arrays or objects,
 * read in place; column: the index or key of their date. Series: `series`
 * gives each row's series number (0, 1, ...), or is null for one series.
 * `kind`: the dates' kind (default: that of the first row's date; none
 * means nothing to check). The first row whose cell is no date of that
 * kind is `notADate`, since its place cannot be told, and the check stops
 * there. The first step between two different dates of a series sets its
 * way; the first step the other way is `outOfOrder`, and the check stops
 * there too. Returns {
 *   notADate: { row, date, first, firstDate }: that row and its cell, and
 *     the first row (whose date set the kind) and its cell; or null,
 *   outOfOrder: { row, before, date, beforeDate, series } or null,
 *   newestFirst: per series, 1 where it runs newest-first (to be read
 *     backwards), as a Uint8Array; null when none does,
 *   repeated: { row, before, date, count } for the first two consecutive
 *     rows of a series with one date, and how many such pairs; or null }.
 */
export function checkDateOrder(rows, column, { series = null, kind } = {}) {
  const found = { notADate: null, outOfOrder: null, newestFirst: null, repeated: null };
  kind ??= rows.length === 0 ? null : dateKind(rows[0][column]);
  if (kind === null) return found;
  let groups = 1;
  if (series !== null) for (let r = 0; r < rows.length; ++r) groups = Math.max(groups, series[r] + 1);
  const last = new Int32Array(groups).fill(-1);
  const lastKey = new Array(groups);
  const direction = new Int8Array(groups);
  const compareDates = comparerOf(kind);
  let repeats = 0;
  for (let row = 0; row < rows.length; ++row) {
    const key = dateKey(rows[row][column], kind);
    if (key === null) {
      found.notADate = { row, date: rows[row][column], first: 0, firstDate: rows[0][column] };
      break;
    }
    const g = series === null ? 0 : series[row];
    const before = last[g];
    const previous = lastKey[g];
    last[g] = row;
    lastKey[g] = key;
    if (before < 0) continue;
    const step = compareDates(key, previous);
    if (step === 0) {
      if (repeats++ === 0) found.repeated = { row, before, date: rows[row][column], count: 0 };
      continue;
    }
    if (direction[g] === 0) direction[g] = step;
    else if (step !== direction[g]) {
      const date = rows[row][column];
      found.outOfOrder = { row, before, date, beforeDate: rows[before][column], series: g };
      break;
    }
  }
  if (found.repeated !== null) found.repeated.count = repeats;
  if (found.outOfOrder === null && found.notADate === null && direction.includes(-1))
    found.newestFirst = Uint8Array.from(direction, (d) => (d < 0 ? 1 : 0));
  return found;
}

// Whether two rows hold one date. Dates that only go one way cannot: the
// common cases (oldest-first, newest-first) are settled without a set of
// every date.
function datesRepeat(rows, column) {
  const kind = dateKind(rows[0][column]);
  if (kind !== null && runsOneWay(rows, column, kind)) return false;
  const seen = new Set();
  for (const row of rows) {
    const key = sameDateKey(row[column], kind);
    if (seen.has(key)) return true;
    seen.add(key);
  }
  return false;
}

// A cell as one value per date: a Date by its time, ISO text with its time
// after a space, whatever separator it has.
function sameDateKey(cell, kind) {
  if (cell instanceof Date) return cell.getTime();
  if (kind === 'iso' && typeof cell === 'string' && cell.length > 10 && cell[10] === 'T')
    return `${cell.slice(0, 10)} ${cell.slice(11)}`;
  return cell;
}

// Whether every row's date is of `kind` and each is after the one before,
// or each before it.
function runsOneWay(rows, column, kind) {
  const compareDates = comparerOf(kind);
  let previous = null;
  let way = 0;
  for (const row of rows) {
    const key = dateKey(row[column], kind);
    if (key === null) return false;
    if (previous !== null) {
      const step = compareDates(key, previous);
      if (step === 0 || (way !== 0 && step !== way)) return false;
      way = step;
    }
    previous = key;
  }
  return true;
}

// The first values of a column that differ, up to `most`, as text.
function distinctValues(rows, column, most) {
  const seen = new Set();
  for (const row of rows) {
    seen.add(String(row[column]));
    if (seen.size >= most) break;
  }
  return [...seen];
}

const SYMBOL_NAMES = ['symbol', 'ticker'];

/**
 * For rows read as one series: the column that holds several series while
 * dates repeat, or null. rows: arrays or objects, read in place; date: the
 * date's index or key; columns: those that may hold symbols (the caller
 * leaves out the value's), named by names[i] (default: the column itself).
 * A candidate is a column other than the date's whose first cell is text
 * that is not a number and that holds more than one value; one named symbol
 * or ticker (in any case) comes first. Returns { column, name, values: its
 * first three distinct values as text }.
 */
export function findSeveralSeries(rows, { date, columns, names = null }) {
  if (rows.length < 2 || date === null || date === undefined || !datesRepeat(rows, date)) return null;
  const candidates = [];
  columns.forEach((column, i) => {
    const first = rows[0][column];
    if (column === date || typeof first !== 'string' || typeof readFloat32(first) === 'number') return;
    const values = distinctValues(rows, column, 3);
    if (values.length > 1) candidates.push({ column, name: String(names === null ? column : names[i]), values });
  });
  const named = candidates.find((c) => SYMBOL_NAMES.includes(c.name.trim().toLowerCase()));
  return named ?? candidates[0] ?? null;
}

// Words in a column's name that say its numbers are dates.
const TIME_WORDS = /date|time|day/i;

/**
 * Whether a first column named `name` whose first cell is `cell` holds the
 * dates: ISO text or a Date whatever its name; a number only under a name
 * with date, time or day in it, so that a first column of prices is never
 * taken for dates.
 */
export function startsWithDates(name, cell) {
  const kind = dateKind(cell);
  return kind === 'number' ? TIME_WORDS.test(String(name)) : kind !== null;
}

/**
 * The package's own column of dates in rows of objects: the key `option`
 * names (found with `find`), none for null, and by default the first key of
 * the first row when it is not one of `taken` and starts with dates.
 */
export function dateColumn(rows, option, taken, find) {
  if (option === null) return null;
  if (option !== undefined) return find(rows[0], option, 'date');
  const first = Object.keys(rows[0])[0];
  if (first === undefined || taken.includes(first)) return null;
  return startsWithDates(first, rows[0][first]) ? first : null;
}

/**
 * The kind of the dates under `key`, that of the first row's (any text for
 * a column named by the caller); throws a TypeError naming the first row
 * whose cell is no date of that kind: dates of mixed kinds have no order.
 */
export function requireDates(rows, key) {
  const first = rows[0]?.[key];
  const kind = dateKind(first) ?? (typeof first === 'string' && first !== '' ? 'text' : null);
  rows.forEach((row, i) => {
    if (kind === null || dateKey(row?.[key], kind) === null)
      throw new TypeError(
        `pavik-bands: row ${i}: column ${quoted(key, 40)}: ${describe(row?.[key])} is not a date like row 0's`,
      );
  });
  return kind;
}

// The words of the findings. `place` says how the caller names places:
// whole(): the prefix of a message about all rows; at(row): the prefix of
// one about a row; ref(row): a row named inside a message.

/** A date as messages show it. */
const shownDate = (cell) => quoted(cell instanceof Date ? cell.toISOString() : String(cell));

/**
 * checkDateOrder's finding in words: { error: the message for a cell that
 * is no date or for rows out of order, or null; warnings: for repeated
 * dates, then for newest-first }. seriesName(number) names a series in the
 * error (omit it for one series); columnName names the dates' column.
 */
export function dateOrderMessages(found, place, seriesName = null, columnName = '') {
  const { notADate } = found;
  if (notADate)
    return {
      error:
        `${place.at(notADate.row)}column ${quoted(String(columnName), 40)}: ${describe(notADate.date)} ` +
        `is not a date like ${place.ref(notADate.first)}'s (${shownDate(notADate.firstDate)}); ` +
        "order: 'file' takes the rows as they are",
      warnings: [],
    };
  const warnings = [];
  const { repeated, outOfOrder } = found;
  if (repeated !== null) {
    const more = repeated.count > 1 ? ` (and ${repeated.count - 1} more)` : '';
    warnings.push(
      `${place.at(repeated.row)}warning: two rows for date ${shownDate(repeated.date)} ` +
        `(${place.ref(repeated.before)} and ${place.ref(repeated.row)})${more}`,
    );
  }
  if (found.newestFirst !== null)
    warnings.push(
      `${place.whole()}the dates run newest-first; ` +
        "reading each series oldest-first (order: 'file' keeps the file's order)",
    );
  if (outOfOrder === null) return { error: null, warnings };
  const where = seriesName === null ? '' : ` in series ${quoted(seriesName(outOfOrder.series), 40)}`;
  const error =
    `${place.at(outOfOrder.row)}date ${shownDate(outOfOrder.date)} comes after ${shownDate(outOfOrder.beforeDate)} ` +
    `(${place.ref(outOfOrder.before)})${where}: the rows are not in date order; sort them oldest-first`;
  return { error, warnings };
}

/**
 * findSeveralSeries' finding in words, with the caller's way out (`fix`,
 * which may name the column as quoted(found.name, 40)).
 */
export function severalSeriesMessage(found, place, fix) {
  const values = found.values.slice(0, 2).map((v) => quoted(v, 40));
  if (found.values.length > 2) values.push('...');
  return (
    `${place.whole()}column ${quoted(found.name, 40)} holds several series (${values.join(', ')}) ` +
    `while dates repeat; ${fix}`
  );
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
