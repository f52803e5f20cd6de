// How init() reads the module's bytes under Node (the package's "#load"
// import under the "node" condition): file: URLs from disk, since Node's
// fetch does not read files; anything else with fetch.
import { readFile } from 'node:fs/promises';

/** The pavikii.wasm beside this file. */
export const defaultWasmUrl = new URL('./pavikii.wasm', import.meta.url);

/** The bytes at `url`, or the Response that carries them. */
export function read(url) {
  return url.protocol === 'file:' ? readFile(url) : fetch(url);
}
