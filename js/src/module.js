// Loading pavikii.wasm and calling its one export, PavikII, with arrays
// copied into and out of its memory.
//
// The module allocates nothing: it has a stack at the bottom of its memory
// and nothing else. The arrays of a call go to a region above everything the
// module was given at start, which this side grows as calls need it.

const WASM_PAGE = 65536;
const INT32_MAX = 2147483647;

let state = null; // { PavikII, memory, base }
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
  const instance = await WebAssembly.instantiate(module, {});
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

function loaded() {
  if (state === null)
    throw new Error('pavik-bands: the WebAssembly module is not loaded: await init() first');
  return state;
}

// The byte offset of a region of `bytes` bytes in the module's memory,
// growing the memory when it is too small.
function region(bytes, count) {
  const { memory, base } = loaded();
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
  const s = region(8 * count, count);
  const o = s + 4 * count;
  const { PavikII, memory } = loaded();
  let heap = new Float32Array(memory.buffer);
  heap.set(series, s >>> 2);
  if (keepOut) heap.set(out, o >>> 2);
  const result = PavikII(s, period, deviations, mode, count, o);
  heap = new Float32Array(memory.buffer); // in case the memory moved
  out.set(heap.subarray(o >>> 2, (o >>> 2) + count));
  return result;
}
