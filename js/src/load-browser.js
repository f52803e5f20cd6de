// How init() reads the module's bytes in a browser or anywhere else that is
// not Node (the package's "#load" import by default). No node: module here:
// bundlers for the browser could not resolve one. The URL is written in the
// one form that webpack 5, Vite and Rollup's asset plugins recognise, so
// they put pavikii.wasm in their output and rewrite the URL to it.

/** The pavikii.wasm beside this file. */
export const defaultWasmUrl = new URL('./pavikii.wasm', import.meta.url);

/** The Response that carries the bytes at `url`. */
export function read(url) {
  return fetch(url);
}
