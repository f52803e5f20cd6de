// Types of pavik-bands: the PavikII band-touch indicator in WebAssembly.

/** Where to load pavikii.wasm from, or the module itself. */
export type WasmSource =
  | URL
  | string
  | ArrayBuffer
  | ArrayBufferView
  | Response
  | WebAssembly.Module;

/**
 * Loads the WebAssembly module, once; every other call needs it done. By
 * default the pavikii.wasm that comes with the package (read from disk in
 * Node, fetched in a browser).
 */
export function init(source?: WasmSource): Promise<void>;
/** Whether init() has finished. */
export function isReady(): boolean;
/** The pavikii.wasm that comes with the package. */
export const defaultWasmUrl: URL;

/** The no-value marker: the float 3.4e38, bit pattern 0x7F7FC99E. */
export const NO_VALUE: number;

/** Output modes by the pavik command line's names. */
export declare const MODES: Readonly<{
  upper: 1;
  lower: 2;
  'upper-pct': 3;
  'lower-pct': 4;
  solvable: 5;
  discriminant: 6;
  a: 7;
  b: 8;
  c: 9;
  sum: 10;
  'sum-squares': 11;
}>;
export type ModeName = keyof typeof MODES;
export type ModeNumber = (typeof MODES)[ModeName];
/** A mode by name, by number, or by number as text. */
export type Mode = ModeName | ModeNumber | `${ModeNumber}`;

/** The number of a mode; throws a RangeError for an unknown one. */
export function modeNumber(mode: Mode): ModeNumber;

/** A series: numbers (NaN and the infinities allowed), rounded to floats. */
export type Series =
  | readonly number[]
  | Float32Array
  | Float64Array
  | Int8Array
  | Uint8Array
  | Uint8ClampedArray
  | Int16Array
  | Uint16Array
  | Int32Array
  | Uint32Array;

export interface BandOptions {
  /** N, the band window counting the next entry; at least 2. Default 20. */
  period?: number;
  /** k, the band width in population standard deviations. Default 2. */
  deviations?: number;
}

export interface BandTouchOptions extends BandOptions {
  /** What to compute. Default 'upper'. */
  mode?: Mode;
  /** Keep the no-value marker instead of NaN. Default false. */
  raw?: boolean;
}

/**
 * The value mode selects at every entry; out[i] is the level for entry
 * i + 1. NaN where there is none (or NO_VALUE with raw). Throws a TypeError
 * for entries that are not numbers, a RangeError for a bad option.
 */
export function bandTouch(series: Series, options?: BandTouchOptions): Float32Array;

/**
 * PavikII as the C function: any int32 period and mode, out read and
 * written. Returns count when no position was evaluated, else 0.
 */
export function pavikII(
  series: Float32Array,
  period: number,
  deviations: number,
  mode: number,
  out: Float32Array,
): number;

/** The series as a Float32Array (the same one if it is one). */
export function toFloat32Array(series: Series, name?: string): Float32Array;

/** Why a column name cannot be used. */
export class ColumnError extends RangeError {
  readonly kind: 'missing' | 'repeated' | 'ambiguous';
}

/**
 * The index of column `name` in a header, as the pavik command line finds
 * columns: the one exact match, else the one match in another case (ASCII
 * letters only). Throws a ColumnError when there is none, when the name is
 * there twice, or when two columns match only in other cases. `what` names
 * the column in the message ('value', 'group-by'...). Default 'value'.
 */
export function findColumn(names: readonly string[], name: string, what?: string): number;

/** A row: an object holding the value (a number or number text) under a column name. */
export type Row = Record<string, unknown>;

/** The levels for the entry after the last, NaN where there is none. */
export interface Levels {
  /** The upper touch level: the value that touches the upper band. */
  upper: number;
  /** The lower touch level. */
  lower: number;
  /** (upper / close - 1) * 100. */
  upperPct: number;
  /** (lower / close - 1) * 100. */
  lowerPct: number;
  /** The last value, as a float. */
  close: number;
}

export interface LevelsOptions extends BandOptions {
  /** The value's key in the rows (see findColumn). Default 'close'. */
  column?: string;
}

/** As `pavik --last`: the levels for the entry after the last row. */
export function levels<R extends Row>(
  rows: readonly R[],
  options?: LevelsOptions,
): Levels & { index: number; row: R };
export function levels(
  rows: readonly number[],
  options?: LevelsOptions,
): Levels & { index: number; row: number };

export interface ScreenOptions extends LevelsOptions {
  /** The symbol's key in the rows (see findColumn). Default 'symbol'. */
  groupBy?: string;
}

/**
 * As `pavik --group-by symbol --last`: one entry per symbol, in the order the
 * symbols first appear, with the levels for its next entry; index and row
 * are the symbol's last row.
 */
export function screen<R extends Row>(
  rows: readonly R[],
  options?: ScreenOptions,
): Array<Levels & { symbol: string; index: number; row: R }>;

/**
 * Reads text as a float, correctly rounded, as the pavik command line reads
 * cells. Throws a RangeError saying why it is not one.
 */
export function parseFloat32(text: string): number;
/** The float, or why the text is not one ("is not a number", ...). */
export function readFloat32(text: string): number | string;
/**
 * The float as the pavik command line writes it: the shortest text that
 * reads back as the same float.
 */
export function formatFloat(value: number): string;
/** The bit pattern of a number rounded to a float. */
export function float32Bits(value: number): number;
/** The float with the given bit pattern. */
export function float32FromBits(bits: number): number;
