// The indicator for JavaScript: argument checks with clear messages, the
// mode names of the pavik command line, and the helpers over rows that work
// like its --last and --group-by.

import { callPavikII } from './module.js';
import { ColumnError, findColumn } from './columns.js';
import { float32Bits, readFloat32 } from './float32.js';

/** The no-value marker as PavikII writes it: the float 3.4e38, bits 0x7F7FC99E. */
export const NO_VALUE = Math.fround(3.4e38);
const NO_VALUE_BITS = 0x7f7fc99e;

/** The output modes by the names the pavik command line uses. */
export const MODES = Object.freeze({
  upper: 1,
  lower: 2,
  'upper-pct': 3,
  'lower-pct': 4,
  solvable: 5,
  discriminant: 6,
  a: 7,
  b: 8,
  c: 9,
  sum: 10,
  'sum-squares': 11,
});

const MODE_LIST = `${Object.keys(MODES).join(', ')}, or 1 to 11`;

/** A mode by name ("upper") or number (1 to 11, also as text). */
export function modeNumber(mode) {
  if (typeof mode === 'number' && Number.isInteger(mode) && mode >= 1 && mode <= 11)
    return mode;
  if (typeof mode === 'string') {
    if (Object.hasOwn(MODES, mode)) return MODES[mode];
    if (/^(?:[1-9]|1[01])$/.test(mode)) return Number(mode);
  }
  throw new RangeError(`pavik-bands: unknown mode ${describe(mode)} (modes: ${MODE_LIST})`);
}

function checkPeriod(period) {
  if (typeof period !== 'number' || !Number.isInteger(period) || period < 2 || period > 2147483647)
    throw new RangeError(
      `pavik-bands: period must be a whole number of at least 2, got ${describe(period)}`,
    );
  return period;
}

function checkDeviations(deviations) {
  if (typeof deviations !== 'number' || !Number.isFinite(Math.fround(deviations)))
    throw new RangeError(
      `pavik-bands: deviations must be a finite 32-bit float, got ${describe(deviations)}`,
    );
  return Math.fround(deviations);
}

function describe(v) {
  if (typeof v === 'string') return `'${v}'`;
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
  callPavikII(input, n, k, m, out, false);
  if (!raw) markersToNaN(out);
  return out;
}

function markersToNaN(out) {
  const bits = new Uint32Array(out.buffer, out.byteOffset, out.length);
  for (let i = 0; i < bits.length; ++i) if (bits[i] === NO_VALUE_BITS) out[i] = NaN;
}

// The levels of --last: for the entry after the last one.
const LAST_MODES = [
  ['upper', 1],
  ['lower', 2],
  ['upperPct', 3],
  ['lowerPct', 4],
];

function lastLevels(values, n, k) {
  const result = {};
  for (const [name, mode] of LAST_MODES) {
    const out = new Float32Array(values.length);
    callPavikII(values, n, k, mode, out, false);
    const v = out[out.length - 1];
    result[name] = float32Bits(v) === NO_VALUE_BITS ? NaN : v;
  }
  return result;
}

// The key of `column` among the row's keys, found as the command line finds
// columns (findColumn).
function findKey(row, column, what) {
  if (typeof column !== 'string' || column === '')
    throw new TypeError(`pavik-bands: ${what} column must be a column name`);
  if (row === null || typeof row !== 'object')
    throw new TypeError(
      `pavik-bands: rows must be objects with a '${column}' key, got ${describe(row)}`,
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

function checkRows(rows) {
  if (!Array.isArray(rows))
    throw new TypeError(`pavik-bands: rows must be an array, got ${describe(rows)}`);
  if (rows.length === 0) throw new RangeError('pavik-bands: no rows');
}

/**
 * The levels for the entry after the last row, as `pavik --last` computes
 * them: rows are numbers, or objects holding the value under `column`
 * (default "close"; numbers or number text). Returns { index, row, close,
 * upper, lower, upperPct, lowerPct }, NaN where there is no level.
 */
export function levels(rows, options = {}) {
  const { column = 'close', period = 20, deviations = 2 } = options;
  checkRows(rows);
  const n = checkPeriod(period);
  const k = checkDeviations(deviations);
  const values = new Float32Array(rows.length);
  if (typeof rows[0] === 'number') {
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
  const groups = new Map();
  rows.forEach((row, i) => {
    const value = cellValue(row?.[valueKey], i, valueKey);
    const symbol = String(row[groupKey]);
    let g = groups.get(symbol);
    if (g === undefined) groups.set(symbol, (g = { values: [], last: 0 }));
    g.values.push(value);
    g.last = i;
  });
  const result = [];
  for (const [symbol, g] of groups) {
    const values = Float32Array.from(g.values);
    result.push({
      symbol,
      index: g.last,
      row: rows[g.last],
      close: values[values.length - 1],
      ...lastLevels(values, n, k),
    });
  }
  return result;
}
