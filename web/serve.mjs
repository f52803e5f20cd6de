// A small static file server for the built page, on 127.0.0.1 only.
// Usage: node serve.mjs [DIR] [PORT]   (default build-web/site, 8000)
import { createReadStream } from 'node:fs';
import { stat } from 'node:fs/promises';
import { createServer } from 'node:http';
import { extname, join, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.csv': 'text/csv; charset=utf-8',
  '.map': 'application/json',
  '.txt': 'text/plain; charset=utf-8',
  '.png': 'image/png',
};

/** Serves `dir` on 127.0.0.1:`port` (0: any free port); resolves to the server. */
export function serve(dir, port = 0) {
  const root = resolve(dir);
  const server = createServer(async (req, res) => {
    let path;
    try {
      path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    } catch {
      res.writeHead(400, { 'content-type': 'text/plain' }).end('bad request');
      return;
    }
    let file = resolve(join(root, path));
    // Nothing outside the folder, whatever the request says.
    if (file !== root && !file.startsWith(root + sep)) {
      res.writeHead(403).end();
      return;
    }
    try {
      if ((await stat(file)).isDirectory()) file = join(file, 'index.html');
      await stat(file);
    } catch {
      res.writeHead(404, { 'content-type': 'text/plain' }).end('not found');
      return;
    }
    send(file, res);
  });
  return new Promise((done, fail) => {
    server.once('error', fail);
    server.listen(port, '127.0.0.1', () => done(server));
  });
}

// Streams the file. The status goes out with the first bytes, so a file
// that cannot be read after all (a folder named index.html, a disk error)
// is a 500 while nothing is sent yet; later, the response is cut off. The
// server goes on either way.
function send(file, res) {
  res.statusCode = 200;
  res.setHeader('content-type', TYPES[extname(file)] ?? 'application/octet-stream');
  res.setHeader('cache-control', 'no-cache');
  const stream = createReadStream(file);
  stream.on('error', (err) => {
    if (res.headersSent) {
      res.destroy(err);
      return;
    }
    res.removeHeader('cache-control');
    res.writeHead(500, { 'content-type': 'text/plain' }).end('cannot read the file');
  });
  res.on('close', () => stream.destroy()); // a client gone away frees the file
  stream.pipe(res);
}

if (process.argv[1] && resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const dir = process.argv[2] ?? fileURLToPath(new URL('../build-web/site', import.meta.url));
  const server = await serve(dir, Number(process.argv[3] ?? 8000));
  console.log(`serving ${resolve(dir)} at http://127.0.0.1:${server.address().port}/ (Ctrl-C stops)`);
}
