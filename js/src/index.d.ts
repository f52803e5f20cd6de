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

import { MODES } from './modes.js';
/** Output modes by the pavik command line's names (src/modes.def). */
export { MODES };
export type ModeName = keyof typeof MODES;
export type ModeNumber = (typeof MODES)[ModeName];
/** A mode by name, by number, or by number as text. */
export type Mode = ModeName | ModeNumber | `${ModeNumber}`;

/** The number of a mode; throws a RangeError for an unknown one. */
export function modeNumber(mode: Mode): ModeNumber;

/**
 * A series: numbers (NaN and the infinities allowed), rounded to floats;
 * in a plain array null and undefined are missing values, as NaN is.
 */
export type Series =
  | readonly (number | null | undefined)[]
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
  /**
   * Where warnings go: a period too short for the width (k² ≥ N − 1), where
   * a mode asked for gives touch levels and none can exist; and, for the
   * calls over dated rows, newest-first and repeated dates. Default
   * console.warn.
   */
  onWarning?: (message: string) => void;
}

export interface BandTouchOptions extends BandOptions {
  /** What to compute. Default 'upper'. */
  mode?: Mode;
  /** Keep the no-value marker instead of NaN. Default false. */
  raw?: boolean;
}

/** The name of a mode given by name, by number or by number as text. */
export type ModeNameOf<M extends Mode> = {
  [K in ModeName]: M extends K | (typeof MODES)[K] | `${(typeof MODES)[K]}` ? K : never;
}[ModeName];

export interface BandTouchModesOptions<M extends Mode> extends BandOptions {
  /** Several modes, computed in one pass; each at most once. */
  mode: readonly M[];
  /** Keep the no-value marker instead of NaN. Default false. */
  raw?: boolean;
}

/**
 * The value mode selects at every entry; out[i] is the level for entry
 * i + 1. NaN where there is none (or NO_VALUE with raw). Throws a TypeError
 * for entries that are not numbers or an unknown option, a RangeError for
 * a bad option value.
 */
export function bandTouch(series: Series, options?: BandTouchOptions): Float32Array;
/** With an array of modes: one Float32Array per mode, keyed by the mode's name. */
export function bandTouch<M extends Mode>(
  series: Series,
  options: BandTouchModesOptions<M>,
): Record<ModeNameOf<M>, Float32Array>;

export interface BandsOptions extends BandOptions {
  /** One mode or several; the arrays come back in this order. Default ['upper', 'lower']. */
  modes?: Mode | readonly Mode[];
  /** Keep the no-value marker instead of NaN. Default false. */
  raw?: boolean;
}

/**
 * Several modes in one pass over the series: one Float32Array per mode, in
 * the order of `modes`, each bit for bit what bandTouch gives in that mode.
 * The arrays are consecutive views of one buffer.
 */
export function bands(series: Series, options?: BandsOptions): Float32Array[];

/**
 * A series fed one entry at a time: push(x) returns the values of its
 * position, one per mode, bit for bit what bandTouch gives there over the
 * whole series so far. The stream lives in the WebAssembly module: free()
 * it when done (where the runtime has Symbol.dispose, the stream has it
 * too, for `using`); a stream dropped without is freed when it is
 * collected.
 */
export class Stream {
  constructor(options?: BandsOptions);
  /** The next entry (rounded to a float; null or undefined: missing); its values, one per mode. */
  push(x: number | null | undefined): number[];
  /** The entries in order, as push one by one: one Float32Array per mode. */
  extend(entries: Series): Float32Array[];
  /** Forgets every entry; period, deviations and modes stay. */
  reset(): void;
  /** Gives the stream's memory back; using the stream after throws. */
  free(): void;
  /** The number of entries taken. */
  readonly length: number;
  readonly period: number;
  /** The band width as the module takes it: a float. */
  readonly deviations: number;
  /** The modes as given. */
  readonly modes: readonly Mode[];
  readonly raw: boolean;
}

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

/** The settings of the calls over rows that may hold dates. */
export interface DatedRowsOptions extends BandOptions {
  /** The value's key in the rows (see findColumn). Default 'close'. */
  column?: string;
  /**
   * The dates' key (see findColumn); null for none. Default: the rows' first
   * key when its value in the first row is a Date, a number, ISO yyyy-mm-dd
   * text or number text.
   */
  date?: string | null;
  /**
   * 'auto' (the default): rows out of date order are an error, newest-first
   * series are read oldest-first. 'file': the rows as given, unchecked.
   */
  order?: 'auto' | 'file';
}

export interface LevelsOptions extends DatedRowsOptions {
  /** Rows of several symbols (dates repeat) are one series all the same. Default false. */
  singleSeries?: boolean;
}

/**
 * As `pavik --last`: the levels for the entry after the last row (the
 * newest: with dates that run newest-first, the first).
 */
export function levels<R extends Row>(
  rows: readonly R[],
  options?: LevelsOptions,
): Levels & { index: number; row: R };
export function levels(
  rows: Series,
  options?: LevelsOptions,
): Levels & { index: number; row: number };

/**
 * The levels for the entry after each group's last row, in one pass over
 * interleaved rows: series[i] belongs to group codes[i] (0, 1, ...), each
 * group's entries in order forming its series. Indexed by code; null for a
 * code no row has. index is the group's last row.
 */
export function levelsByGroup(
  series: Series,
  codes: readonly number[] | Int32Array | Uint32Array | Uint16Array | Uint8Array,
  options?: BandOptions,
): Array<(Levels & { index: number }) | null>;

export interface ScreenOptions extends DatedRowsOptions {
  /** The symbol's key in the rows (see findColumn). Default 'symbol'. */
  by?: string;
  /** The older name of `by`. */
  groupBy?: string;
}

/**
 * As `pavik --group-by symbol --last`: one entry per symbol, in the order the
 * symbols first appear, with the levels for its next entry; index and row
 * are the symbol's newest row.
 */
export function screen<R extends Row>(
  rows: readonly R[],
  options?: ScreenOptions,
): Array<Levels & { symbol: string; index: number; row: R }>;

/** How a cell reads as a date (see dateKind); 'text' is any non-empty text. */
export type DateKind = 'iso' | 'number' | 'time';

/**
 * How a cell reads as a date: 'iso' (yyyy-mm-dd, maybe with a time
 * hh:mm[:ss[.f...]] after a 'T' or a space, the two alike; compared as text), 'number' (a
 * finite number or decimal text such as "1700000000" or "-2.5", compared by
 * value), 'time' (a valid Date), or null.
 */
export function dateKind(cell: unknown): DateKind | null;
/** The cell's date as something that orders, for a column of `kind`; null when it is none. */
export function dateKey(cell: unknown, kind: DateKind | 'text'): number | string | null;
/**
 * Whether a first column named `name` starting with `cell` holds dates:
 * ISO text or a Date whatever its name, a number only under a name with
 * date, time or day in it (in any case).
 */
export function startsWithDates(name: string, cell: unknown): boolean;

/** Rows read in place: arrays of cells (column: an index) or objects (column: a key). */
export type CellRows = ArrayLike<ArrayLike<unknown>> | ArrayLike<Readonly<Record<string, unknown>>>;
/** A column of CellRows. */
export type CellColumn = number | string;

/** What checkDateOrder found; rows are indices into the rows given. */
export interface DateOrderFinding {
  /** The first row whose cell is no date of the kind (the check stops there), and the first row's; or null. */
  notADate: { row: number; date: unknown; first: number; firstDate: unknown } | null;
  /** The first step of a series against its way (the check stops there), or null. */
  outOfOrder: { row: number; before: number; date: unknown; beforeDate: unknown; series: number } | null;
  /** Per series, 1 where it runs wholly newest-first (to be read backwards); null when none does. */
  newestFirst: Uint8Array | null;
  /** The first two consecutive rows of a series with one date, and how many such pairs; or null. */
  repeated: { row: number; before: number; date: unknown; count: number } | null;
}

/**
 * Checks that each series' dates run one way, one step at a time: the first
 * step between two different dates sets a series' way. A row whose cell is
 * no date of the kind ends the check.
 */
export function checkDateOrder(
  rows: CellRows,
  column: CellColumn,
  options?: {
    /** Each row's series number (0, 1, ...); null (the default) for one series. */
    series?: ArrayLike<number> | null;
    /** The dates' kind; default that of the first row's cell. */
    kind?: DateKind | 'text' | null;
  },
): DateOrderFinding;

/** What findSeveralSeries found: a column and its first three distinct values. */
export interface SeveralSeriesFinding {
  column: CellColumn;
  name: string;
  values: string[];
}

/**
 * For rows read as one series: the column of text (not numbers) that holds
 * more than one value while dates repeat, a column named symbol or ticker
 * first; null for none.
 */
export function findSeveralSeries(
  rows: CellRows,
  options: {
    /** The dates' column; null for none (then nothing is found). */
    date: CellColumn | null;
    /** The columns that may hold symbols (leave out the value's). */
    columns: readonly CellColumn[];
    /** names[i] names columns[i]; default the column itself. */
    names?: readonly string[] | null;
  },
): SeveralSeriesFinding | null;

/** How a caller names places in messages (each returns text ending the way it is used). */
export interface MessagePlaces {
  /** The prefix of a message about all rows, e.g. "prices.csv: ". */
  whole(): string;
  /** The prefix of a message about one row, e.g. "prices.csv:7: ". */
  at(row: number): string;
  /** A row named inside a message, e.g. "line 7". */
  ref(row: number): string;
}

/**
 * checkDateOrder's finding in words: the error for a cell that is no date
 * or for rows out of order (or null), and the warnings (repeated dates,
 * then newest-first). columnName names the dates' column.
 */
export function dateOrderMessages(
  found: DateOrderFinding,
  places: MessagePlaces,
  seriesName?: ((series: number) => string) | null,
  columnName?: string,
): { error: string | null; warnings: string[] };

/** findSeveralSeries' finding in words, ending with the caller's way out. */
export function severalSeriesMessage(found: SeveralSeriesFinding, places: MessagePlaces, fix: string): string;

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
