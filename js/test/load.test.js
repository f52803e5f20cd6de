// init() where the .wasm is not to be had: the error names the place and
// the reason and says how to point init() at the file (a bundler that did
// not copy it is the usual cause: esbuild's bundle fetches a pavikii.wasm
// that is not there and gets a 404). Its own process: every init() here
// but the last fails, and a failed init() leaves the module to load later.
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { after, before, test } from 'node:test';
import { pathToFileURL } from 'node:url';

import { init, isReady, levels } from '../src/index.js';

const HINT =
  "Pass the URL of the package's pavikii.wasm to init(url): " +
  "import wasmUrl from 'pavik-bands/pavikii.wasm'; await init(wasmUrl); " +
  "a bundler must copy the file (esbuild: --loader:.wasm=file; see the package's README, Bundlers)";

// A server with no pavikii.wasm: a 404 for it, a page where a dev server
// answers every path with its index.html, and an empty file.
let server;
let base;
before(async () => {
  server = createServer((request, response) => {
    if (request.url === '/app/index.html') {
      response.writeHead(200, { 'content-type': 'text/html' });
      response.end('<!doctype html>\n<title>app</title>');
    } else if (request.url === '/empty.wasm') {
      response.writeHead(200, { 'content-type': 'application/wasm' });
      response.end();
    } else {
      response.writeHead(404);
      response.end('not found');
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  base = `http://127.0.0.1:${server.address().port}`;
});
after(() => server.close());

test('a .wasm that cannot be had: where, why, and init(url) to fix it', async () => {
  const missing = pathToFileURL('/nonexistent/dist/pavikii.wasm');
  const cases = [
    [missing, `${missing.href}: ENOENT`],
    [`${base}/dist/pavikii.wasm`, `${base}/dist/pavikii.wasm: HTTP 404`],
    [new URL(`${base}/app/index.html`), `${base}/app/index.html: not a WebAssembly module (it begins '<!doctype html>\\x0A<tit\u2026')`],
    [`${base}/empty.wasm`, `${base}/empty.wasm: not a WebAssembly module (it is empty)`],
    [await fetch(`${base}/pavikii.wasm`), `${base}/pavikii.wasm: HTTP 404`],
  ];
  for (const [source, what] of cases) {
    await assert.rejects(init(source), (err) => {
      assert.ok(err.message.startsWith(`pavik-bands: cannot load the WebAssembly module from ${what}`), err.message);
      assert.ok(err.message.endsWith(HINT), err.message);
      return true;
    });
    assert.equal(isReady(), false);
  }
});

test('after a failed init(), init() loads the module', async () => {
  await init();
  assert.equal(isReady(), true);
  assert.equal(levels([10, 11, 12, 11, 13], { period: 4, deviations: 1 }).index, 4);
});
