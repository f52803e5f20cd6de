// The indicator for JavaScript: argument checks with clear messages, the
// mode names of the pavik command line, and the helpers over rows that work
// like its --last and --group-by.

import { callGrouped, callModes, callPavikII } from './module.js';
import { ColumnError, findColumn } from './columns.js';
import { readFloat32 } from './float32.js';
import { quoted } from './messages.js';
import { MODES } from './modes.js';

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
 * infinities included) rounded to floats.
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
    const v = series[i];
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
export function bandTouch(series, options = {}) {
  const { period = 20, deviations = 2, mode = 'upper', raw = false } = options;
  const n = checkPeriod(period);
  const k = checkDeviations(deviations);
  const m = modeNumber(mode);
  const input = toFloat32Array(series);
  const out = new Float32Array(input.length);
  // The classic bands (101 and up) are the engine's: PavikII stores nothing
  // for them.
  if (m > 100) callModes(input, n, k, Int32Array.of(m), out);
  else callPavikII(input, n, k, m, out, false);
  if (!raw) markersToNaN(out);
  return out;
}

/**
 * Several modes over a series in one pass: one Float32Array per mode, in the
 * order of `modes` (default upper and lower), each what bandTouch gives in
 * that mode. The arrays are consecutive views of one buffer.
 */
export function bands(series, options = {}) {
  const { period = 20, deviations = 2, modes = ['upper', 'lower'], raw = false } = options;
  const n = checkPeriod(period);
  const k = checkDeviations(deviations);
  const numbers = modeNumbers(modes);
  const input = toFloat32Array(series);
  const count = input.length;
  const out = new Float32Array(count * numbers.length);
  callModes(input, n, k, numbers, out);
  if (!raw) markersToNaN(out);
  return Array.from(numbers, (_, m) => out.subarray(m * count, (m + 1) * count));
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
export function levelsByGroup(series, codes, options = {}) {
  const { period = 20, deviations = 2 } = options;
  const n = checkPeriod(period);
  const k = checkDeviations(deviations);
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

/**
 * The levels for the entry after the last row, as `pavik --last` computes
 * them: rows are numbers (an array or a typed array), or objects holding
 * the value under `column` (default "close"; numbers or number text). Returns { index, row, close,
 * upper, lower, upperPct, lowerPct }, NaN where there is no level.
 */
export function levels(rows, options = {}) {
  const { column = 'close', period = 20, deviations = 2 } = options;
  checkRows(rows, true);
  const n = checkPeriod(period);
  const k = checkDeviations(deviations);
  const values = new Float32Array(rows.length);
  if (ArrayBuffer.isView(rows) || typeof rows[0] === 'number') {
    values.set(toFloat32Array(rows, 'rows'));
  } else {
    const key = findKey(rows[0], column, 'value');
    rows.forEach((row, i) => {
      values[i] = cellValue(row?.[key], i, key);
    });
  }
  const index = rows.length - 1;
  return { index, row: rows[index], close: values[index], ...lastLevels(values, n, k) };
}

/**
 * A screener, as `pavik --group-by symbol --last`: the rows (objects) are
 * split by the value under `groupBy` (default "symbol"), each symbol's rows in
 * their order forming its series, and each symbol gets the levels for its
 * next entry. Returns one entry per symbol in the order they first appear:
 * { symbol, index, row, close, upper, lower, upperPct, lowerPct }, where
 * index and row are the symbol's last row.
 */
export function screen(rows, options = {}) {
  const { groupBy = 'symbol', column = 'close', period = 20, deviations = 2 } = options;
  checkRows(rows);
  const n = checkPeriod(period);
  const k = checkDeviations(deviations);
  const valueKey = findKey(rows[0], column, 'value');
  const groupKey = findKey(rows[0], groupBy, 'group-by');
  const values = new Float32Array(rows.length);
  const codes = new Int32Array(rows.length);
  const symbols = new Map(); // symbol -> code, in the order they first appear
  rows.forEach((row, i) => {
    values[i] = cellValue(row?.[valueKey], i, valueKey);
    const symbol = String(row[groupKey]);
    let code = symbols.get(symbol);
    if (code === undefined) symbols.set(symbol, (code = symbols.size));
    codes[i] = code;
  });
  const found = groupLevels(values, codes, symbols.size, n, k);
  return Array.from(symbols.keys(), (symbol, g) => {
    const { index, ...rest } = found[g];
    return { symbol, index, row: rows[index], ...rest };
  });
}
