// A series fed one entry at a time, for data that arrives row by row: live
// ticks, a file read in pieces. The stream lives in the WebAssembly module
// and keeps only the last period - 1 entries; each push costs the same
// whatever the history's length.

import {
  checkDeviations,
  checkPeriod,
  checkWarn,
  describe,
  markersToNaN,
  modeNumbers,
  NO_VALUE,
  toFloat32Array,
} from './bands.js';
import {
  streamCreate,
  streamExtend,
  streamFree,
  streamPush,
  streamReset,
  streamSize,
} from './module.js';
import { checkOptions } from './options.js';
import { warnIfNoLevel } from './period.js';

// A stream dropped without free() gives its memory back when it is
// collected; free() is still the way to give it back at a known time.
const collected = new FinalizationRegistry((handle) => streamFree(handle));

/**
 * push(x) takes the next entry and returns its position's values, one per
 * mode: bit for bit what bandTouch gives at that position of the whole
 * series so far.
 */
export class Stream {
  #handle;
  #names;
  #raw;
  #period;
  #deviations;
  #values;

  constructor(options) {
    const {
      period = 20,
      deviations = 2,
      modes = ['upper', 'lower'],
      raw = false,
      onWarning = console.warn,
    } = checkOptions(options, ['period', 'deviations', 'modes', 'raw', 'onWarning'], 'Stream');
    this.#period = checkPeriod(period);
    this.#deviations = checkDeviations(deviations);
    const numbers = modeNumbers(modes);
    warnIfNoLevel(this.#period, this.#deviations, numbers, checkWarn(onWarning));
    this.#names = Object.freeze(Array.isArray(modes) ? [...modes] : [modes]);
    this.#raw = Boolean(raw);
    this.#values = new Float32Array(numbers.length);
    this.#handle = streamCreate(this.#period, this.#deviations, numbers);
    collected.register(this, this.#handle, this);
  }

  /**
   * The next entry (rounded to a float; null or undefined for a missing
   * one, as NaN); returns its values, one per mode.
   */
  push(x) {
    const entry = x ?? NaN;
    if (typeof entry !== 'number')
      throw new TypeError(`pavik-bands: push takes a number, got ${describe(x)}`);
    const values = this.#values;
    try {
      streamPush(this.#live(), entry, values);
    } catch (err) {
      this.#broken(err);
    }
    const out = new Array(values.length);
    for (let m = 0; m < values.length; ++m)
      out[m] = !this.#raw && values[m] === NO_VALUE ? NaN : values[m];
    return out;
  }

  /**
   * The entries in order, as push one by one would: one Float32Array per
   * mode with a value per entry (consecutive views of one buffer).
   */
  extend(entries) {
    const input = toFloat32Array(entries, 'entries');
    const width = this.#values.length;
    const out = new Float32Array(input.length * width);
    try {
      streamExtend(this.#live(), input, out);
    } catch (err) {
      this.#broken(err);
    }
    if (!this.#raw) markersToNaN(out);
    return Array.from({ length: width }, (_, m) => out.subarray(m * input.length, (m + 1) * input.length));
  }

  /** Forgets every entry taken; period, deviations and modes stay. */
  reset() {
    streamReset(this.#live());
  }

  /** The number of entries taken. */
  get length() {
    return streamSize(this.#live());
  }

  get period() {
    return this.#period;
  }

  /** The band width as the module takes it: a float. */
  get deviations() {
    return this.#deviations;
  }

  /** The modes as given, in the order of the values push returns. */
  get modes() {
    return this.#names;
  }

  get raw() {
    return this.#raw;
  }

  /** Gives the stream's memory back; the stream cannot be used after. */
  free() {
    if (this.#handle === 0) return;
    collected.unregister(this);
    streamFree(this.#handle);
    this.#handle = 0;
  }

  // The module's memory ran out inside the stream (its window grows with
  // the first period - 1 entries): it is left half-way, so it is freed.
  #broken(err) {
    if (err.cause instanceof WebAssembly.RuntimeError) this.free();
    throw err;
  }

  #live() {
    if (this.#handle === 0) throw new Error('pavik-bands: the stream was freed');
    return this.#handle;
  }
}

// `using s = new Stream(...)` frees it at the end of the block, where the
// language has it.
if (typeof Symbol.dispose === 'symbol')
  Object.defineProperty(Stream.prototype, Symbol.dispose, {
    value() {
      this.free();
    },
    writable: true,
    configurable: true,
  });
