// The npm package as a user gets it: packed (which builds the module),
// installed from the tarball into a folder outside the tree, and used by a
// small app there, bundled for the browser by esbuild with no external
// modules and no files copied by hand, run in headless chromium; the same
// app unbundled under Node. Both must give the bits the native build
// recorded in the conformance vectors.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';

import { readVectors, sameBits, vectorsPath } from '../../js/test/support.js';
import { openBrowser, repoRoot } from './browser.js';

const esbuild = fileURLToPath(new URL('../node_modules/.bin/esbuild', import.meta.url));
const app = mkdtempSync(join(tmpdir(), 'pavik-bands-app-'));

// The worked example: period 3, one deviation; entry 1's upper level.
const example = {
  period: 3,
  deviationsBits: 0x3f800000, // 1
  mode: 1,
  seriesBits: [...new Uint32Array(Float32Array.from([10, 11, 12, 11, 13]).buffer)],
  fillBits: 0,
};
const EXAMPLE_UPPER_1 = 0x4135db3d; // 11.366025

// A few recorded calls: for every mode in the file (the levels, their
// percentages, and the numbers that are no mode), its first short call with
// a real band: a period of 2 or more within the series, deviations above 0.
function someVectors() {
  const deviations = (bits) => new Float32Array(new Uint32Array([bits]).buffer)[0];
  const chosen = new Map();
  for (const c of readVectors(readFileSync(vectorsPath()))) {
    const real = c.period >= 2 && c.period < c.count && deviations(c.deviationsBits) > 0;
    if (real && c.count <= 200 && !chosen.has(c.mode)) chosen.set(c.mode, c);
  }
  return [...chosen.values()];
}

// The app's one job: run PavikII on cases given as bits, return bits.
const APP_CASES = `import { init, pavikII } from 'pavik-bands';

export async function runCases(cases, wasm) {
  await init(wasm);
  return cases.map(({ period, deviationsBits, mode, seriesBits, fillBits }) => {
    const series = new Float32Array(new Uint32Array(seriesBits).buffer);
    const outBits = new Uint32Array(seriesBits.length).fill(fillBits);
    const out = new Float32Array(outBits.buffer);
    const deviations = new Float32Array(new Uint32Array([deviationsBits]).buffer)[0];
    const result = pavikII(series, period, deviations, mode, out);
    return { result, outBits: [...outBits] };
  });
}
`;

// In a browser bundled by esbuild: the package's .wasm as an asset (the
// file loader copies it into the output and gives its URL).
const APP_BROWSER = `import wasm from 'pavik-bands/pavikii.wasm';
import { runCases } from './cases.js';

globalThis.runCases = (cases) => runCases(cases, wasm);
document.body.dataset.state = 'ready';
`;

// Under Node: init() finds the package's .wasm by itself.
const APP_NODE = `import { readFileSync } from 'node:fs';
import { runCases } from './cases.js';

const cases = JSON.parse(readFileSync(process.argv[2], 'utf8'));
console.log(JSON.stringify(await runCases(cases)));
`;

let cases;
let expected;

before(() => {
  const [pack] = JSON.parse(
    execFileSync('npm', ['pack', '--json', '--pack-destination', app], {
      cwd: join(repoRoot, 'js'),
      encoding: 'utf8',
    }),
  );
  writeFileSync(join(app, 'package.json'), '{ "name": "app", "private": true, "type": "module" }\n');
  execFileSync('npm', ['install', '--offline', '--no-audit', '--no-fund', '--loglevel=error', `./${pack.filename}`], {
    cwd: app,
  });
  writeFileSync(join(app, 'cases.js'), APP_CASES);
  writeFileSync(join(app, 'browser.js'), APP_BROWSER);
  writeFileSync(join(app, 'node.js'), APP_NODE);
  writeFileSync(
    join(app, 'index.html'),
    '<!doctype html><meta charset="utf-8"><title>app</title><link rel="icon" href="data:,">\n' +
      '<script type="module" src="dist/browser.js"></script>\n',
  );

  const vectors = someVectors();
  assert.ok(vectors.length >= 5, `${vectors.length} modes among the short vectors`);
  cases = [
    example,
    ...vectors.map(({ period, deviationsBits, mode, series, fillBits }) => ({
      period,
      deviationsBits,
      mode,
      seriesBits: [...series],
      fillBits,
    })),
  ];
  expected = vectors.map((c) => ({ result: c.result, outBits: [...c.out] }));
  writeFileSync(join(app, 'cases.json'), JSON.stringify(cases));
});

after(() => rmSync(app, { recursive: true, force: true }));

// The results of the cases, against the worked example and the vectors.
function checkResults(results) {
  const [first, ...rest] = results;
  assert.equal(first.outBits[1], EXAMPLE_UPPER_1, `example entry 1: 0x${first.outBits[1].toString(16)}`);
  assert.equal(rest.length, expected.length);
  rest.forEach((got, i) => {
    const want = expected[i];
    const what = `vector of mode ${cases[i + 1].mode}, period ${cases[i + 1].period}`;
    assert.equal(got.result, want.result, `${what}: result`);
    got.outBits.forEach((bits, j) =>
      assert.ok(
        sameBits(bits, want.outBits[j]),
        `${what}, entry ${j}: 0x${bits.toString(16)}, recorded 0x${want.outBits[j].toString(16)}`,
      ),
    );
  });
}

test('esbuild bundles the installed package for the browser with no flag but the .wasm loader', async () => {
  const flags = ['--bundle', '--format=esm', '--outdir=dist', '--loader:.wasm=file', '--log-level=warning'];
  execFileSync(esbuild, ['browser.js', ...flags], { cwd: app });
  const output = readdirSync(join(app, 'dist')).sort();
  assert.equal(output.length, 2, output.join(', '));
  assert.match(output[1], /^pavikii-\w+\.wasm$/);
  assert.doesNotMatch(readFileSync(join(app, 'dist/browser.js'), 'utf8'), /node:/);

  const { url, newPage, errors, close } = await openBrowser(app);
  try {
    const page = await newPage();
    await page.goto(`${url}index.html`);
    await page.waitForSelector('body[data-state="ready"]');
    checkResults(await page.evaluate((c) => globalThis.runCases(c), cases));
    assert.deepEqual(errors, []);
  } finally {
    await close();
  }
});

test('the same app under Node, unbundled: init() reads the installed .wasm', () => {
  const out = execFileSync(process.execPath, ['node.js', 'cases.json'], { cwd: app, encoding: 'utf8' });
  checkResults(JSON.parse(out));
});
