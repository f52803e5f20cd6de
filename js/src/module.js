// Loading pavikii.wasm and calling its exports with arrays copied into and
// out of its memory.
//
// The module owns its memory: its malloc grows it and hands out blocks. The
// arrays of a call go to one block of it, allocated through the module and
// kept for the next call, which grows it when it needs more.
//
// WebAssembly memory never shrinks: after one call of a hundred million
// entries the instance would hold its gigabyte for good. So once calls whose
// arrays take more than KEEP_BYTES stop coming for IDLE_MS, their instance
// is let go (its memory with it, when the garbage collector gets to it), and
// the next call makes a new instance from the compiled module (well under a
// millisecond) and grows its memory anew. Growing is cheap; the first touch
// of fresh memory is not (the system hands out zeroed pages), which is why
// calls in quick succession, such as a page redrawing as a setting changes,
// share one instance. Streams live in the instance: while any is open, the
// instance and its memory stay.

import { defaultWasmUrl, read } from '#load';
import { quoted } from './messages.js';

export { defaultWasmUrl };

const INT32_MAX = 2147483647;
const KEEP_BYTES = 16 * 1024 * 1024;
const IDLE_MS = 1000;

let state = null; // { module, live: { exports, memory } or null }
let loading = null;

/**
 * Loads and instantiates the WebAssembly module, once. `source` may be a URL
 * (or its text, relative to the package's pavikii.wasm), the bytes
 * (ArrayBuffer or a view), a Response, or a compiled WebAssembly.Module; by
 * default the pavikii.wasm that comes with this package, read from disk in
 * Node and fetched in a browser.
 */
export function init(source) {
  if (loading === null) {
    loading = instantiate(source ?? defaultWasmUrl).then(
      (s) => {
        state = s;
      },
      (err) => {
        loading = null; // a later call may try again
        throw err;
      },
    );
  }
  return loading;
}

/** Whether init() has finished. */
export function isReady() {
  return state !== null;
}

async function instantiate(source) {
  let module;
  if (source instanceof WebAssembly.Module) {
    module = source;
  } else {
    module = await WebAssembly.compile(await bytesOf(source));
  }
  return { module, live: exportsOf(await WebAssembly.instantiate(module, {})) };
}

function exportsOf(instance) {
  const { exports } = instance;
  const missing = EXPORTS.filter((name) => typeof exports[name] !== 'function');
  if (!(exports.memory instanceof WebAssembly.Memory)) missing.unshift('memory');
  if (missing.length > 0)
    throw new Error(`pavik-bands: the WebAssembly module does not export ${missing.join(', ')}`);
  return { exports, memory: exports.memory };
}

const EXPORTS = [
  'PavikII',
  'pavikii_alloc',
  'pavikii_free',
  'pavikii_modes',
  'pavikii_grouped',
  'pavikii_stream_create',
  'pavikii_stream_free',
  'pavikii_stream_push',
  'pavikii_stream_extend',
  'pavikii_stream_reset',
  'pavikii_stream_size',
  'pavikii_no_level_possible',
  'pavikii_smallest_period_with_levels',
];

async function bytesOf(source) {
  if (source instanceof ArrayBuffer || ArrayBuffer.isView(source)) return source;
  if (isResponse(source)) return checkedBytes(source, source.url || 'the Response given');
  // Text is taken relative to the package's .wasm, not to import.meta.url:
  // webpack would take new URL(text, import.meta.url) for an asset to find
  // at build time, and puts a build-time file: URL in import.meta.url.
  const url = source instanceof URL ? source : new URL(String(source), defaultWasmUrl);
  let got;
  try {
    got = await read(url); // bytes from disk, or a Response
  } catch (err) {
    throw loadError(url.href, err.message, err);
  }
  return isResponse(got) ? checkedBytes(got, url.href) : wasmBytes(got, url.href);
}

const isResponse = (value) => typeof Response !== 'undefined' && value instanceof Response;

async function checkedBytes(response, where) {
  if (!response.ok) throw loadError(where, `HTTP ${response.status}`);
  return wasmBytes(await response.arrayBuffer(), where);
}

// A server that has no such file may answer with a page of its own (a dev
// server's index.html): such bytes are named for what they are, not left
// to the compiler's "expected magic word".
function wasmBytes(bytes, where) {
  const view = ArrayBuffer.isView(bytes)
    ? new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength)
    : new Uint8Array(bytes);
  if (view.length >= 4 && view[0] === 0 && view[1] === 0x61 && view[2] === 0x73 && view[3] === 0x6d)
    return bytes;
  const start = new TextDecoder().decode(view.subarray(0, 40));
  throw loadError(where, `not a WebAssembly module (${start ? `it begins ${quoted(start, 20)}` : 'it is empty'})`);
}

// The .wasm was not where it was looked for, most often because a bundler
// did not put it in its output: the error says how to point init() at it.
function loadError(where, reason, cause) {
  return new Error(
    `pavik-bands: cannot load the WebAssembly module from ${where}: ${reason}. ` +
      "Pass the URL of the package's pavikii.wasm to init(url): " +
      "import wasmUrl from 'pavik-bands/pavikii.wasm'; await init(wasmUrl); " +
      "a bundler must copy the file (esbuild: --loader:.wasm=file; see the package's README, Bundlers)",
    { cause },
  );
}

// The instance to call, made anew when the last one was let go.
function loaded() {
  if (state === null)
    throw new Error('pavik-bands: the WebAssembly module is not loaded: await init() first');
  state.live ??= exportsOf(new WebAssembly.Instance(state.module, {}));
  return state.live;
}

/**
 * The bytes of WebAssembly memory the module holds now: 0 when its instance
 * has been let go, or before init().
 */
export function memoryBytes() {
  return state?.live?.memory.buffer.byteLength ?? 0;
}

// Open streams: the instance is not let go while there are any.
let openStreams = 0;

// After a call whose arrays took more than KEEP_BYTES: its block goes back to
// the module at once (later small calls take a small one), and the instance
// goes IDLE_MS after the last such call. Only such a call sets the timer, and
// the timer keeps no Node process alive.
let releaseTimer = null;
function afterCall() {
  if (scratch.bytes <= KEEP_BYTES) return;
  state.live.exports.pavikii_free(scratch.at);
  scratch = { at: 0, bytes: 0 };
  clearTimeout(releaseTimer);
  releaseTimer = setTimeout(release, IDLE_MS);
  releaseTimer.unref?.();
}

// Set when the instance was due to go while streams were open: it goes when
// the last of them is freed.
let releaseDue = false;

function release() {
  releaseTimer = null;
  releaseDue = openStreams > 0;
  if (releaseDue || state === null) return;
  state.live = null;
  scratch = { at: 0, bytes: 0 };
  views = { buffer: null, floats: null, ints: null };
}

// Runs a call that places its arrays, then lets a huge block go.
function withArrays(call) {
  try {
    return call();
  } finally {
    afterCall();
  }
}

// The block the arrays of a call go to: its address and size in bytes.
let scratch = { at: 0, bytes: 0 };

// Byte offsets for arrays of the given sizes in bytes, one after another
// (8-byte aligned) in the scratch block, grown when it is too small.
function place(sizes, what) {
  const offsets = [];
  let total = 0;
  for (const size of sizes) {
    offsets.push(total);
    total += Math.ceil(size / 8) * 8;
  }
  total = Math.max(total, 8); // empty arrays too get an address, never null
  if (total > scratch.bytes) {
    const { exports } = loaded();
    if (scratch.at !== 0) exports.pavikii_free(scratch.at);
    scratch = { at: 0, bytes: 0 };
    const at = total < 2 ** 32 ? exports.pavikii_alloc(total) >>> 0 : 0;
    if (at === 0) throw new RangeError(`pavik-bands: no room for ${what} in WebAssembly memory`);
    scratch = { at, bytes: total };
  }
  return offsets.map((o) => scratch.at + o);
}

// Views of the module's memory, made afresh when it has grown (growing
// replaces its buffer): asked for again after every call that may grow it.
let views = { buffer: null, floats: null, ints: null };
function viewsOf(memory) {
  if (views.buffer !== memory.buffer)
    views = {
      buffer: memory.buffer,
      floats: new Float32Array(memory.buffer),
      ints: new Int32Array(memory.buffer),
    };
  return views;
}
const floats = () => viewsOf(loaded().memory).floats;
const ints = () => viewsOf(loaded().memory).ints;

// An error from an export: a trap (the module's memory exhausted inside it)
// becomes one that says so.
function trapped(what, err) {
  if (!(err instanceof WebAssembly.RuntimeError)) return err;
  return new RangeError(`pavik-bands: no room for ${what} in WebAssembly memory (${err.message})`, {
    cause: err,
  });
}

function run(what, call) {
  try {
    return call(loaded().exports);
  } catch (err) {
    throw trapped(what, err);
  }
}

const entryCount = (n) => `${n} entr${n === 1 ? 'y' : 'ies'}`;

function checkCount(count) {
  if (count > INT32_MAX) throw new RangeError('pavik-bands: more than 2^31 - 1 entries');
}

/**
 * One call of PavikII as in C: series and out are Float32Arrays of the same
 * length (the count); out is read too, since modes of 12 or more leave it as
 * it was. period and mode are int32, deviations is rounded to a float.
 * Returns PavikII's result. `keepOut` false skips copying out in, for the
 * modes that write every entry.
 */
export function callPavikII(series, period, deviations, mode, out, keepOut = true) {
  return withArrays(() => {
    const count = series.length;
    checkCount(count);
    const [s, o] = place([4 * count, 4 * count], entryCount(count));
    const heap = floats();
    heap.set(series, s >>> 2);
    if (keepOut) heap.set(out, o >>> 2);
    const result = run(entryCount(count), (e) => e.PavikII(s, period, deviations, mode, count, o));
    out.set(floats().subarray(o >>> 2, (o >>> 2) + count));
    return result;
  });
}

/**
 * Several modes (an Int32Array) over one series in one pass: out, a
 * Float32Array of modes.length * series.length entries, receives one run of
 * series.length values per mode, each what PavikII stores in that mode
 * (read in first when `keepOut`). With `lastOnly`, out holds one value per
 * mode, the last entry's, and only those are copied out.
 */
export function callModes(series, period, deviations, modes, out, { keepOut = false, lastOnly = false } = {}) {
  return withArrays(() => {
    const count = series.length;
    checkCount(count);
    const what = entryCount(count);
    const [s, m, o] = place([4 * count, 4 * modes.length, 4 * count * modes.length], what);
    const heap = floats();
    heap.set(series, s >>> 2);
    ints().set(modes, m >>> 2);
    if (keepOut) heap.set(out, o >>> 2);
    run(what, (e) => e.pavikii_modes(s, period, deviations, m, modes.length, count, o));
    const result = floats();
    if (!lastOnly) {
      out.set(result.subarray(o >>> 2, (o >>> 2) + count * modes.length));
    } else if (count > 0) {
      for (let j = 0; j < modes.length; ++j) out[j] = result[(o >>> 2) + j * count + count - 1];
    }
  });
}

/**
 * Rows of many series: row i of series belongs to group codes[i] (an
 * Int32Array, 0 to groups - 1), and each group's rows in order are its
 * series. out receives, per mode (column-major), the value at every row, or
 * with `lastOnly` at each group's last row (out: modes.length * groups
 * entries, read in first: a group without rows keeps its values).
 */
export function callGrouped(series, codes, groups, period, deviations, modes, out, lastOnly) {
  return withArrays(() => {
    const count = series.length;
    checkCount(count);
    const what = `${entryCount(count)} in ${groups} groups`;
    const width = lastOnly ? groups : count;
    const [s, c, m, o] = place([4 * count, 4 * count, 4 * modes.length, 4 * width * modes.length], what);
    const heap = floats();
    heap.set(series, s >>> 2);
    const words = ints();
    words.set(codes, c >>> 2);
    words.set(modes, m >>> 2);
    heap.set(out, o >>> 2);
    const bad = run(what, (e) =>
      e.pavikii_grouped(s, c, count, groups, period, deviations, m, modes.length, lastOnly ? 1 : 0, o),
    );
    if (bad !== 0)
      throw new RangeError(`pavik-bands: group code ${codes[bad - 1]} of row ${bad - 1} is not 0 to ${groups - 1}`);
    out.set(floats().subarray(o >>> 2, (o >>> 2) + width * modes.length));
  });
}

/**
 * Whether one of the modes (an Int32Array) gives touch levels and the period
 * and deviations leave no position one: the module's own decision, behind
 * the warning pavik and Python give too.
 */
export function noLevelPossible(period, deviations, modes) {
  return withArrays(() => {
    const [m] = place([4 * modes.length], 'the modes');
    ints().set(modes, m >>> 2);
    return run('the modes', (e) => e.pavikii_no_level_possible(period, deviations, m, modes.length)) !== 0;
  });
}

/** The smallest period that has levels with these deviations, or null when none has. */
export function smallestPeriodWithLevels(deviations) {
  const n = loaded().exports.pavikii_smallest_period_with_levels(deviations);
  return n === 0 ? null : n;
}

/** A stream of the modes (an Int32Array) in the module: its handle. */
export function streamCreate(period, deviations, modes) {
  const [m] = place([4 * modes.length], 'a stream');
  ints().set(modes, m >>> 2);
  const handle = run('a stream', (e) => e.pavikii_stream_create(period, deviations, m, modes.length)) >>> 0;
  if (handle === 0) throw new RangeError('pavik-bands: no room for a stream in WebAssembly memory');
  ++openStreams;
  return handle;
}

/** The next entry into `values` (a Float32Array, one per mode). */
export function streamPush(handle, entry, values) {
  const { exports, memory } = loaded();
  let at;
  try {
    at = exports.pavikii_stream_push(handle, entry) >>> 2;
  } catch (err) {
    throw trapped("the stream's window", err);
  }
  const heap = viewsOf(memory).floats;
  for (let m = 0; m < values.length; ++m) values[m] = heap[at + m];
}

/** Entries in order; out gets one run of entries.length values per mode. */
export function streamExtend(handle, entries, out) {
  return withArrays(() => {
    const count = entries.length;
    checkCount(count);
    const what = entryCount(count);
    const [s, o] = place([4 * count, out.length * 4], what);
    floats().set(entries, s >>> 2);
    run("the stream's window", (e) => e.pavikii_stream_extend(handle, s, count, o));
    out.set(floats().subarray(o >>> 2, (o >>> 2) + out.length));
  });
}

export const streamReset = (handle) => loaded().exports.pavikii_stream_reset(handle);
export function streamFree(handle) {
  loaded().exports.pavikii_stream_free(handle);
  --openStreams;
  if (openStreams === 0 && releaseDue) release();
}
export const streamSize = (handle) => loaded().exports.pavikii_stream_size(handle);
