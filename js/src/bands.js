// The indicator for JavaScript: argument checks with clear messages, the
// mode names of the pavik command line, and the helpers over rows that work
// like its --last and --group-by.

import { callGrouped, callModes, callPavikII } from './module.js';
import { ColumnError, findColumn } from './columns.js';
import { readFloat32 } from './float32.js';
import { quoted } from './messages.js';
import { MODES } from './modes.js';
import { checkOptions } from './options.js';
import { warnIfNoLevel } from './period.js';
import {
  checkDateOrder,
  dateColumn,
  dateOrderMessages,
  findSeveralSeries,
  readingOrder,
  requireDates,
  severalSeriesMessage,
} from './order.js';

/** The no-value marker as PavikII writes it: the float 3.4e38, bits 0x7F7FC99E. */
export const NO_VALUE = Math.fround(3.4e38);
const NO_VALUE_BITS = 0x7f7fc99e;

// The table of modes, made from src/modes.def with the module.
export { MODES };

const MODE_NUMBERS = new Set(Object.values(MODES));

/** Consecutive numbers as runs: "1 to 11, 101 to 104". */
function numberRuns(numbers) {
  const runs = [];
  for (const n of numbers) {
    const last = runs[runs.length - 1];
    if (last && last[1] + 1 === n) last[1] = n;
    else runs.push([n, n]);
  }
  return runs.map(([first, last]) => `${first} to ${last}`).join(', ');
}
const MODE_LIST = `${Object.keys(MODES).join(', ')}, or ${numberRuns(Object.values(MODES))}`;
// The numbers as text: "1" to "11", and nothing else ("01", " 1").
const MODE_DIGITS = new Map(Object.values(MODES).map((n) => [String(n), n]));
// The name of each mode by its number, from the one table: the numbers are
// not consecutive (1 to 11, then the classic bands from 101).
const MODE_NAMES = new Map(Object.entries(MODES).map(([name, n]) => [n, name]));

/** A mode by name ("upper") or number (1 to 11, 101 to 104, also as text). */
export function modeNumber(mode) {
  if (typeof mode === 'number' && MODE_NUMBERS.has(mode))
    return mode;
  if (typeof mode === 'string') {
    if (Object.hasOwn(MODES, mode)) return MODES[mode];
    if (MODE_DIGITS.has(mode)) return MODE_DIGITS.get(mode);
  }
  throw new RangeError(`pavik-bands: unknown mode ${describe(mode)} (modes: ${MODE_LIST})`);
}

/**
 * One mode or an array of modes as an Int32Array of their numbers, in order;
 * at least one.
 */
export function modeNumbers(modes) {
  const list = Array.isArray(modes) ? modes : [modes];
  if (list.length === 0) throw new RangeError(`pavik-bands: no modes given (modes: ${MODE_LIST})`);
  return Int32Array.from(list, modeNumber);
}

export function checkPeriod(period) {
  if (typeof period !== 'number' || !Number.isInteger(period) || period < 2 || period > 2147483647)
    throw new RangeError(
      `pavik-bands: period must be a whole number of at least 2, got ${describe(period)}`,
    );
  return period;
}

export function checkDeviations(deviations) {
  if (typeof deviations !== 'number' || !Number.isFinite(Math.fround(deviations)))
    throw new RangeError(
      `pavik-bands: deviations must be a finite 32-bit float, got ${describe(deviations)}`,
    );
  return Math.fround(deviations);
}

export function describe(v) {
  if (typeof v === 'string') return quoted(v);
  if (typeof v === 'number' || typeof v === 'boolean' || v == null) return String(v);
  if (typeof v === 'bigint') return `${v}n`;
  return Array.isArray(v) ? 'an array' : `a${/^[aeiou]/.test(typeof v) ? 'n' : ''} ${typeof v}`;
}

/**
 * The series as a Float32Array: a Float32Array as it is, other numeric typed
 * arrays converted, and arrays whose every entry is a number (NaN and the
 * infinities included) rounded to floats, null and undefined standing for
 * a missing value (NaN).
 */
export function toFloat32Array(series, name = 'series') {
  if (series instanceof Float32Array) return series;
  if (ArrayBuffer.isView(series) && !(series instanceof DataView)) {
    if (series instanceof BigInt64Array || series instanceof BigUint64Array)
      throw new TypeError(`pavik-bands: ${name} holds BigInts, not numbers`);
    return new Float32Array(series);
  }
  if (!Array.isArray(series))
    throw new TypeError(
      `pavik-bands: ${name} must be an array or a typed array of numbers, got ${describe(series)}`,
    );
  const out = new Float32Array(series.length);
  for (let i = 0; i < series.length; ++i) {
    const v = series[i] ?? NaN;
    if (typeof v !== 'number')
      throw new TypeError(`pavik-bands: ${name}[${i}] is not a number: ${describe(v)}`);
    out[i] = v;
  }
  return out;
}

/**
 * PavikII as the C function: series and out Float32Arrays of the same length,
 * period and mode any int32 (below 2, 0, 12 or more behave as documented),
 * deviations rounded to a float. Returns the function's result.
 */
export function pavikII(series, period, deviations, mode, out) {
  if (!(series instanceof Float32Array) || !(out instanceof Float32Array))
    throw new TypeError('pavik-bands: pavikII takes a Float32Array series and out');
  if (out.length !== series.length)
    throw new RangeError(
      `pavik-bands: out has ${out.length} entries, series ${series.length}`,
    );
  for (const [what, v] of [['period', period], ['mode', mode]])
    if (!Number.isInteger(v) || v < -2147483648 || v > 2147483647)
      throw new RangeError(`pavik-bands: ${what} must be a 32-bit integer, got ${describe(v)}`);
  if (typeof deviations !== 'number')
    throw new TypeError(`pavik-bands: deviations must be a number, got ${describe(deviations)}`);
  return callPavikII(series, period, deviations, mode, out);
}

/**
 * For every entry of a series, the value mode selects: by default the upper
 * touch level, the value the next entry must take to touch the upper band.
 * out[i] belongs to series[i] and is the level for entry i + 1. The first
 * period - 2 entries, and positions without a touch value, hold NaN, or the
 * no-value marker itself when `raw` is true.
 */
export function bandTouch(series, options) {
  const {
    period = 20,
    deviations = 2,
    mode = 'upper',
    raw = false,
    onWarning = console.warn,
  } = checkOptions(options, ['period', 'deviations', 'mode', 'raw', 'onWarning'], 'bandTouch');
  const n = checkPeriod(period);
  const k = checkDeviations(deviations);
  const warn = checkWarn(onWarning);
  if (Array.isArray(mode)) return bandTouchModes(series, n, k, mode, raw, warn);
  const m = modeNumber(mode);
  warnIfNoLevel(n, k, Int32Array.of(m), warn);
  const input = toFloat32Array(series);
  const out = new Float32Array(input.length);
  // The classic bands (101 and up) are the engine's: PavikII stores nothing
  // for them.
  if (m > 100) callModes(input, n, k, Int32Array.of(m), out);
  else callPavikII(input, n, k, m, out, false);
  if (!raw) markersToNaN(out);
  return out;
}

// bandTouch with an array of modes: one pass, a Float32Array per mode keyed
// by its name (a mode given by number too), in the order given.
function bandTouchModes(series, n, k, modes, raw, warn) {
  const numbers = modeNumbers(modes);
  const names = Array.from(numbers, (m) => MODE_NAMES.get(m));
  const twice = names.find((name, i) => names.indexOf(name) !== i);
  if (twice !== undefined)
    throw new RangeError(`pavik-bands: mode ${quoted(twice)} is given twice`);
  warnIfNoLevel(n, k, numbers, warn);
  const columns = manyModes(toFloat32Array(series), n, k, numbers, raw);
  return Object.fromEntries(names.map((name, m) => [name, columns[m]]));
}

// Several modes in one pass: a Float32Array per mode, views of one buffer.
function manyModes(input, n, k, numbers, raw) {
  const count = input.length;
  const out = new Float32Array(count * numbers.length);
  callModes(input, n, k, numbers, out);
  if (!raw) markersToNaN(out);
  return Array.from(numbers, (_, m) => out.subarray(m * count, (m + 1) * count));
}

/**
 * Several modes over a series in one pass: one Float32Array per mode, in the
 * order of `modes` (default upper and lower), each what bandTouch gives in
 * that mode. The arrays are consecutive views of one buffer.
 */
export function bands(series, options) {
  const {
    period = 20,
    deviations = 2,
    modes = ['upper', 'lower'],
    raw = false,
    onWarning = console.warn,
  } = checkOptions(options, ['period', 'deviations', 'modes', 'raw', 'onWarning'], 'bands');
  const n = checkPeriod(period);
  const k = checkDeviations(deviations);
  const numbers = modeNumbers(modes);
  warnIfNoLevel(n, k, numbers, checkWarn(onWarning));
  return manyModes(toFloat32Array(series), n, k, numbers, raw);
}

export function markersToNaN(out) {
  const bits = new Uint32Array(out.buffer, out.byteOffset, out.length);
  for (let i = 0; i < bits.length; ++i) if (bits[i] === NO_VALUE_BITS) out[i] = NaN;
}

// The levels of --last: for the entry after the last one.
const LAST_MODES = Int32Array.of(1, 2, 3, 4);

const level = (v) => (v === NO_VALUE ? NaN : v);

// The levels held in out at `at`, one mode every `stride` entries.
function levelsAt(out, at, stride) {
  return {
    upper: level(out[at]),
    lower: level(out[at + stride]),
    upperPct: level(out[at + 2 * stride]),
    lowerPct: level(out[at + 3 * stride]),
  };
}

function lastLevels(values, n, k) {
  const out = new Float32Array(LAST_MODES.length);
  callModes(values, n, k, LAST_MODES, out, { lastOnly: true });
  return levelsAt(out, 0, 1);
}

// The group codes as an Int32Array, and how many groups they name.
function groupCodes(codes, count) {
  if (!Array.isArray(codes) && !(ArrayBuffer.isView(codes) && !(codes instanceof DataView)))
    throw new TypeError(`pavik-bands: codes must be an array of group numbers, got ${describe(codes)}`);
  if (codes.length !== count)
    throw new RangeError(`pavik-bands: codes has ${codes.length} entries, series ${count}`);
  const out = new Int32Array(count);
  let groups = 0;
  for (let i = 0; i < count; ++i) {
    const c = codes[i];
    if (!Number.isInteger(c) || c < 0 || c >= count)
      throw new RangeError(
        `pavik-bands: codes[${i}] must be a whole number from 0 to ${count - 1} (fewer groups than rows), got ${describe(c)}`,
      );
    out[i] = c;
    if (c >= groups) groups = c + 1;
  }
  return { codes: out, groups };
}

// The levels of each group's last row from values and validated codes.
function groupLevels(values, codes, groups, n, k) {
  const out = new Float32Array(LAST_MODES.length * groups);
  callGrouped(values, codes, groups, n, k, LAST_MODES, out, true);
  const last = new Int32Array(groups).fill(-1);
  for (let i = 0; i < codes.length; ++i) last[codes[i]] = i;
  return Array.from(last, (index, g) =>
    index < 0 ? null : { index, close: values[index], ...levelsAt(out, g, groups) },
  );
}

/**
 * The levels for the entry after each group's last row, in one pass over
 * rows of many series: series[i] belongs to group codes[i] (0, 1, ...,
 * below the number of rows), and each group's entries in order form its
 * series. Returns, indexed by code,
 * { index, close, upper, lower, upperPct, lowerPct } (index: the group's
 * last row), or null for a code no row has.
 */
export function levelsByGroup(series, codes, options) {
  const {
    period = 20,
    deviations = 2,
    onWarning = console.warn,
  } = checkOptions(options, ['period', 'deviations', 'onWarning'], 'levelsByGroup');
  const n = checkPeriod(period);
  const k = checkDeviations(deviations);
  warnIfNoLevel(n, k, LAST_MODES, checkWarn(onWarning));
  const values = toFloat32Array(series);
  const g = groupCodes(codes, values.length);
  return groupLevels(values, g.codes, g.groups, n, k);
}

// The key of `column` among the row's keys, found as the command line finds
// columns (findColumn).
function findKey(row, column, what) {
  if (typeof column !== 'string' || column === '')
    throw new TypeError(`pavik-bands: ${what} column must be a column name`);
  if (row === null || typeof row !== 'object')
    throw new TypeError(
      `pavik-bands: rows must be objects with a ${quoted(column, 40)} key, got ${describe(row)}`,
    );
  const keys = Object.keys(row);
  try {
    return keys[findColumn(keys, column, what)];
  } catch (err) {
    if (err instanceof ColumnError) throw new ColumnError(err.kind, `pavik-bands: ${err.message}`);
    throw err;
  }
}

// A cell as a float: a number rounded to a float, or text read as the
// command line reads it.
function cellValue(cell, index, column) {
  let v = cell;
  if (typeof cell === 'string') v = readFloat32(cell);
  if (typeof v === 'number') return v;
  const why = typeof cell === 'string' ? v : 'is not a number';
  throw new TypeError(
    `pavik-bands: row ${index}: column '${column}': ${describe(cell)} ${why}`,
  );
}

function checkRows(rows, numbers = false) {
  if (!Array.isArray(rows) && !(numbers && ArrayBuffer.isView(rows)))
    throw new TypeError(`pavik-bands: rows must be an array, got ${describe(rows)}`);
  if (rows.length === 0) throw new RangeError('pavik-bands: no rows');
}

// The settings of the calls over rows that may hold dates.
function checkOrder(order) {
  if (order !== 'auto' && order !== 'file')
    throw new RangeError(`pavik-bands: order must be 'auto' or 'file', got ${describe(order)}`);
}

export function checkWarn(onWarning) {
  if (typeof onWarning !== 'function')
    throw new TypeError(`pavik-bands: onWarning must be a function, got ${describe(onWarning)}`);
  return onWarning;
}

// Each row's value under `key` as a float.
function rowValues(rows, key) {
  const values = new Float32Array(rows.length);
  rows.forEach((row, i) => {
    values[i] = cellValue(row?.[key], i, key);
  });
  return values;
}

// Rows of numbers (null for a missing one) rather than of objects.
function holdsNumbers(rows) {
  if (ArrayBuffer.isView(rows)) return true;
  const first = rows.find((r) => r != null);
  return first === undefined || typeof first === 'number';
}

const LEVELS_OPTIONS = [
  'column',
  'period',
  'deviations',
  'date',
  'order',
  'singleSeries',
  'onWarning',
];

/**
 * The levels for the entry after the last row, as `pavik --last` computes
 * them: rows are numbers (an array, null for a missing value, or a typed
 * array), or objects holding the value under `column` (default "close";
 * numbers or number text) and maybe a date. Returns { index, row, close,
 * upper, lower, upperPct, lowerPct }, NaN where there is none. Rows whose
 * dates run newest-first are read oldest-first (index and row are then the
 * first row, the newest); see README.md for the checks on dates.
 */
export function levels(rows, options) {
  const {
    column = 'close',
    period = 20,
    deviations = 2,
    date,
    order = 'auto',
    singleSeries = false,
    onWarning = console.warn,
  } = checkOptions(options, LEVELS_OPTIONS, 'levels');
  checkRows(rows, true);
  const n = checkPeriod(period);
  const k = checkDeviations(deviations);
  checkOrder(order);
  const warn = checkWarn(onWarning);
  warnIfNoLevel(n, k, LAST_MODES, warn);
  if (holdsNumbers(rows)) {
    if (date != null)
      throw new TypeError('pavik-bands: the rows are numbers: they hold no date column');
    const values = toFloat32Array(rows, 'rows');
    const index = rows.length - 1;
    return { index, row: rows[index], close: values[index], ...lastLevels(values, n, k) };
  }
  const valueKey = findKey(rows[0], column, 'value');
  const values = rowValues(rows, valueKey);
  let backwards = null;
  const dateKey = dateColumn(rows, date, [valueKey], findKey);
  if (dateKey !== null && (!singleSeries || order === 'auto')) {
    const kind = order === 'auto' ? requireDates(rows, dateKey) : undefined;
    if (!singleSeries) refuseSeveralSeries(rows, dateKey, valueKey);
    if (order === 'auto') backwards = inDateOrder(rows, dateKey, kind, null, warn);
  }
  if (backwards !== null) values.reverse();
  const index = backwards !== null ? 0 : rows.length - 1;
  const close = values[values.length - 1];
  return { index, row: rows[index], close, ...lastLevels(values, n, k) };
}

// How the package names places in its messages: rows by their index.
const ROW_PLACES = {
  whole: () => 'pavik-bands: ',
  at: (row) => `pavik-bands: row ${row}: `,
  ref: (row) => `row ${row}`,
};

// Throws when rows read as one series hold several (see findSeveralSeries).
function refuseSeveralSeries(rows, dateKey, valueKey) {
  const columns = Object.keys(rows[0]).filter((k) => k !== valueKey);
  const found = findSeveralSeries(rows, { date: dateKey, columns });
  if (found === null) return;
  const column = quoted(found.name, 40);
  throw new Error(
    severalSeriesMessage(
      found,
      ROW_PLACES,
      `use screen(rows, { by: ${column} }), or singleSeries: true to read the rows as one series`,
    ),
  );
}

// Checks the rows' date order (grouped: { codes, names } of the series, or
// null), throws for rows out of order, warns, and returns per series whether
// it is to be read backwards, or null when none is.
function inDateOrder(rows, dateKey, kind, grouped, warn) {
  const found = checkDateOrder(rows, dateKey, { series: grouped?.codes ?? null, kind });
  const seriesName = grouped === null ? null : (g) => grouped.names[g];
  const { error, warnings } = dateOrderMessages(found, ROW_PLACES, seriesName);
  if (error !== null) throw new Error(error);
  for (const warning of warnings) warn(warning);
  return found.newestFirst;
}

const SCREEN_OPTIONS = [
  'by',
  'groupBy',
  'column',
  'period',
  'deviations',
  'date',
  'order',
  'onWarning',
];

/**
 * A screener, as `pavik --group-by symbol --last`: the rows (objects) are
 * split by the value under `by` (default "symbol"; `groupBy` is its older
 * name), each symbol's rows in date order forming its series, and each
 * symbol gets the levels for its next entry. Returns one entry per symbol in
 * the order they first appear: { symbol, index, row, close, upper, lower,
 * upperPct, lowerPct }, where index and row are the symbol's newest row.
 */
export function screen(rows, options) {
  const {
    by,
    groupBy,
    column = 'close',
    period = 20,
    deviations = 2,
    date,
    order = 'auto',
    onWarning = console.warn,
  } = checkOptions(options, SCREEN_OPTIONS, 'screen');
  if (by !== undefined && groupBy !== undefined)
    throw new TypeError("pavik-bands: screen: give 'by' or its older name 'groupBy', not both");
  checkRows(rows);
  const n = checkPeriod(period);
  const k = checkDeviations(deviations);
  checkOrder(order);
  const warn = checkWarn(onWarning);
  warnIfNoLevel(n, k, LAST_MODES, warn);
  const valueKey = findKey(rows[0], column, 'value');
  const groupKey = findKey(rows[0], by ?? groupBy ?? 'symbol', 'group-by');
  let values = rowValues(rows, valueKey);
  const codes = new Int32Array(rows.length);
  const symbols = new Map(); // symbol -> code, in the order they first appear
  rows.forEach((row, i) => {
    const symbol = String(row[groupKey]);
    let code = symbols.get(symbol);
    if (code === undefined) symbols.set(symbol, (code = symbols.size));
    codes[i] = code;
  });
  const names = [...symbols.keys()];
  let rowAt = null; // the row each position holds, when some series run backwards
  const dateKey = dateColumn(rows, date, [valueKey, groupKey], findKey);
  if (dateKey !== null && order === 'auto') {
    const kind = requireDates(rows, dateKey);
    const backwards = inDateOrder(rows, dateKey, kind, { codes, names }, warn);
    if (backwards !== null) {
      rowAt = readingOrder(codes, backwards);
      values = Float32Array.from(rowAt, (r) => values[r]);
    }
  }
  const found = groupLevels(values, codes, symbols.size, n, k);
  return names.map((symbol, g) => {
    const { index: at, ...rest } = found[g];
    const index = rowAt === null ? at : rowAt[at];
    return { symbol, index, row: rows[index], ...rest };
  });
}
