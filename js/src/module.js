// Loading pavikii.wasm and calling its one export, PavikII, with arrays
// copied into and out of its memory.
//
// The module allocates nothing: it has a stack at the bottom of its memory
// and nothing else. The arrays of a call go to a region above everything the
// module was given at start, which this side grows as calls need it.
//
// WebAssembly memory never shrinks: after one call of a hundred million
// entries the instance would hold its gigabyte for good. So once calls whose
// arrays take more than KEEP_BYTES stop coming for IDLE_MS, their instance
// is let go (its memory with it, when the garbage collector gets to it), and
// the next call makes a new instance from the compiled module (well under a
// millisecond) and grows its memory anew. Growing is cheap; the first touch
// of fresh memory is not (the system hands out zeroed pages), which is why
// calls in quick succession, such as the four of levels() or a page
// redrawing as a setting changes, share one instance. Smaller calls never
// hold more than KEEP_BYTES above the start.

const WASM_PAGE = 65536;
const INT32_MAX = 2147483647;
const KEEP_BYTES = 16 * 1024 * 1024;
const IDLE_MS = 1000;

let state = null; // { module, live: { PavikII, memory, base } or null }
let loading = null;

/** The pavikii.wasm beside this file. */
export const defaultWasmUrl = new URL('./pavikii.wasm', import.meta.url);

/**
 * Loads and instantiates the WebAssembly module, once. `source` may be a URL
 * (or its text), the bytes (ArrayBuffer or a view), a Response, or a
 * compiled WebAssembly.Module; by default the pavikii.wasm that comes with
 * this package, read from disk in Node and fetched in a browser.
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
  const { PavikII, memory } = instance.exports;
  if (typeof PavikII !== 'function' || !(memory instanceof WebAssembly.Memory))
    throw new Error('pavik-bands: the WebAssembly module does not export PavikII and its memory');
  return { PavikII, memory, base: memory.buffer.byteLength };
}

async function bytesOf(source) {
  if (source instanceof ArrayBuffer || ArrayBuffer.isView(source)) return source;
  if (typeof Response !== 'undefined' && source instanceof Response)
    return checkedBytes(source, source.url);
  const url = source instanceof URL ? source : new URL(String(source), import.meta.url);
  if (url.protocol === 'file:') {
    const { readFile } = await import('node:fs/promises');
    return readFile(url);
  }
  return checkedBytes(await fetch(url), url.href);
}

async function checkedBytes(response, where) {
  if (!response.ok)
    throw new Error(`pavik-bands: cannot load ${where}: HTTP ${response.status}`);
  return response.arrayBuffer();
}

// The instance to call, made anew when the last one was let go.
function live() {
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

// The byte offset of a region of `bytes` bytes in the instance's memory,
// growing the memory when it is too small.
function region({ memory, base }, bytes, count) {
  const end = base + bytes;
  const have = memory.buffer.byteLength;
  if (end > have) {
    try {
      memory.grow(Math.ceil((end - have) / WASM_PAGE));
    } catch (err) {
      throw new RangeError(
        `pavik-bands: no room for ${count} entries in WebAssembly memory (${err.message})`,
      );
    }
  }
  return base;
}

/**
 * One call of PavikII as in C: series and out are Float32Arrays of the same
 * length (the count); out is read too, since modes of 12 or more leave it as
 * it was. period and mode are int32, deviations is rounded to a float.
 * Returns PavikII's result. `keepOut` false skips copying out in, for the
 * modes that write every entry.
 */
export function callPavikII(series, period, deviations, mode, out, keepOut = true) {
  const count = series.length;
  if (count > INT32_MAX) throw new RangeError('pavik-bands: more than 2^31 - 1 entries');
  const bytes = 8 * count;
  const instance = live();
  try {
    const s = region(instance, bytes, count);
    const o = s + 4 * count;
    const { PavikII, memory } = instance;
    let heap = new Float32Array(memory.buffer);
    heap.set(series, s >>> 2);
    if (keepOut) heap.set(out, o >>> 2);
    const result = PavikII(s, period, deviations, mode, count, o);
    heap = new Float32Array(memory.buffer); // in case the memory moved
    out.set(heap.subarray(o >>> 2, (o >>> 2) + count));
    return result;
  } finally {
    if (bytes > KEEP_BYTES) releaseSoon();
  }
}

// Lets the instance go IDLE_MS after the last huge call. Only a huge call
// sets the timer, and only the timer lets go, so the instance then live is
// the one that call used. The timer keeps no Node process alive, and holds
// nothing of the instance once it has fired.
let releaseTimer = null;
function releaseSoon() {
  clearTimeout(releaseTimer);
  releaseTimer = setTimeout(release, IDLE_MS);
  releaseTimer.unref?.();
}

function release() {
  releaseTimer = null;
  state.live = null;
}
