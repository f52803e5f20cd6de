// Builds the page into one folder of static files (default
// build-web/site): index.html, style.css, app.js (the page's modules and
// its libraries, the npm package pavik-bands among them, bundled by
// esbuild), pavikii.wasm (the package's, put there by esbuild's file
// loader) and the example files.
// Usage: node build.mjs [OUTPUT-DIR]
import { copyFileSync, mkdirSync, rmSync, statSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'esbuild';

const here = dirname(fileURLToPath(import.meta.url));
const root = resolve(here, '..');
const out = resolve(process.argv[2] ?? join(root, 'build-web/site'));

// The package in node_modules links to js/, whose .wasm is build output.
const wasm = fileURLToPath(import.meta.resolve('pavik-bands/pavikii.wasm'));
try {
  statSync(wasm);
} catch {
  console.error(`${wasm} is missing: run scripts/build-wasm.sh first`);
  process.exit(1);
}

rmSync(out, { recursive: true, force: true });
mkdirSync(join(out, 'examples'), { recursive: true });
await build({
  entryPoints: [join(here, 'src/main.js')],
  outfile: join(out, 'app.js'),
  bundle: true,
  format: 'esm',
  platform: 'browser',
  target: ['es2022'],
  minify: true,
  sourcemap: true,
  // The page imports the package's .wasm: copied as it is, named as it is.
  loader: { '.wasm': 'file' },
  assetNames: '[name]',
  legalComments: 'linked',
  logLevel: 'warning',
});
for (const file of ['index.html', 'style.css']) copyFileSync(join(here, file), join(out, file));
for (const file of ['prices.csv', 'watchlist.csv'])
  copyFileSync(join(root, 'examples', file), join(out, 'examples', file));
console.log(`built the page in ${out}`);
