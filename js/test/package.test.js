// The package as it ships: the WebAssembly file, what `npm pack` puts in the
// tarball, and a program outside the tree importing the unpacked package.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { gzipSync } from 'node:zlib';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { test } from 'node:test';

const packageDir = fileURLToPath(new URL('..', import.meta.url));
const wasmFile = join(packageDir, 'src/pavikii.wasm');

// The bound on the module's size. The docs state this bound, not a size
// that the next build would make wrong: the test below holds them to it.
const WASM_MAX_KB = 64;
const DOCS_WITH_THE_BOUND = ['README.md', '../docs/javascript.md'];

test(`pavikii.wasm: at most ${WASM_MAX_KB} KB, exports PavikII, the engine and its memory, imports nothing`, (t) => {
  const bytes = readFileSync(wasmFile);
  t.diagnostic(`pavikii.wasm: ${bytes.length} bytes, ${gzipSync(bytes, { level: 9 }).length} gzipped`);
  assert.ok(bytes.length <= WASM_MAX_KB * 1024, `${bytes.length} bytes`);
  const module = new WebAssembly.Module(readFileSync(wasmFile));
  assert.deepEqual(WebAssembly.Module.imports(module), []);
  assert.deepEqual(
    WebAssembly.Module.exports(module).sort((a, b) => a.name.localeCompare(b.name)),
    [
      { name: 'memory', kind: 'memory' },
      ...[
        'PavikII',
        'pavikii_alloc',
        'pavikii_free',
        'pavikii_grouped',
        'pavikii_modes',
        'pavikii_no_level_possible',
        'pavikii_smallest_period_with_levels',
        'pavikii_stream_create',
        'pavikii_stream_extend',
        'pavikii_stream_free',
        'pavikii_stream_push',
        'pavikii_stream_reset',
        'pavikii_stream_size',
      ].map((name) => ({ name, kind: 'function' })),
    ].sort((a, b) => a.name.localeCompare(b.name)),
  );
});

test('the docs give the size of the module as the bound the tests hold it to', () => {
  for (const doc of DOCS_WITH_THE_BOUND) {
    const text = readFileSync(join(packageDir, doc), 'utf8');
    const sizes = [...text.matchAll(/\b(?:under|below|about|at most) (\d+) KB/g)].map((m) => m[0]);
    assert.ok(sizes.length > 0, `${doc} states no bound`);
    for (const size of sizes) assert.equal(size, `at most ${WASM_MAX_KB} KB`, doc);
  }
});

test('npm pack: the sources, the types, the .wasm, the README and the licence, nothing else', () => {
  const [pack] = JSON.parse(
    execFileSync('npm', ['pack', '--dry-run', '--json'], { cwd: packageDir, encoding: 'utf8' }),
  );
  assert.deepEqual(pack.files.map((f) => f.path).sort(), [
    'LICENSE',
    'README.md',
    'package.json',
    'src/bands.js',
    'src/columns.js',
    'src/float32.js',
    'src/index.cjs',
    'src/index.d.ts',
    'src/index.js',
    'src/load-browser.js',
    'src/load-node.js',
    'src/messages.d.ts',
    'src/messages.js',
    'src/modes.d.ts',
    'src/modes.js',
    'src/module.js',
    'src/options.js',
    'src/order.js',
    'src/pavikii-wasm.d.ts',
    'src/pavikii.wasm',
    'src/period.js',
    'src/stream.js',
  ]);
});

// A folder outside the tree with the packed package unpacked into its
// node_modules, as npm installs it; made once.
let consumerDir = null;
function consumer() {
  if (consumerDir !== null) return consumerDir;
  const dir = mkdtempSync(join(tmpdir(), 'pavik-bands-consumer-'));
  const [pack] = JSON.parse(
    execFileSync('npm', ['pack', '--json', '--pack-destination', dir], { cwd: packageDir, encoding: 'utf8' }),
  );
  const target = join(dir, 'node_modules/pavik-bands');
  mkdirSync(target, { recursive: true });
  execFileSync('tar', ['-xzf', join(dir, pack.filename), '-C', target, '--strip-components=1']);
  consumerDir = dir;
  return dir;
}

test('a program outside the tree imports the packed package', () => {
  const dir = consumer();
  const target = join(dir, 'node_modules/pavik-bands');
  // The licence goes with the package, and its metadata says which.
  assert.equal(readFileSync(join(target, 'LICENSE'), 'utf8'), readFileSync(join(packageDir, '../LICENSE'), 'utf8'));
  assert.equal(JSON.parse(readFileSync(join(target, 'package.json'), 'utf8')).license, 'MIT');
  writeFileSync(
    join(dir, 'main.mjs'),
    `import { init, levels, formatFloat } from 'pavik-bands';
await init();
const { upper, lower } = levels([10, 11, 12, 11, 13], { period: 4, deviations: 1 });
console.log(formatFloat(upper), formatFloat(lower));
`,
  );
  const output = execFileSync(process.execPath, ['main.mjs'], { cwd: dir, encoding: 'utf8' });
  assert.equal(output, '13.1547 10.8453\n');
});

// A CommonJS program: require() gives the ES module itself where Node can
// require one (the "module-sync" export), and src/index.cjs where it
// cannot (Node 18; here --no-experimental-require-module), whose init()
// imports that same module. Either way the program below works as written.
const commonJsProgram = `const pavik = require('pavik-bands');
const { init, bandTouch, levels, formatFloat, Stream, ColumnError, findColumn } = pavik;
const before = [() => bandTouch([1, 2, 3]), () => pavik.NO_VALUE].map((read) => {
  try {
    read();
    return 'read';
  } catch (err) {
    return err.message;
  }
});
(async () => {
  await init();
  const esm = await import('pavik-bands');
  const { upper, lower } = levels([10, 11, 12, 11, 13], { period: 4, deviations: 1 });
  const stream = new Stream({ period: 3, deviations: 1 });
  let missing = null;
  try {
    findColumn(['date', 'open'], 'close');
  } catch (err) {
    missing = err;
  }
  console.log(JSON.stringify({
    levels: formatFloat(upper) + ' ' + formatFloat(lower),
    names: Object.keys(pavik).sort(),
    esmNames: Object.keys(esm).sort(),
    esmItself: pavik === esm,
    oneInstance: esm.isReady(),
    values: Object.is(pavik.NO_VALUE, esm.NO_VALUE) && pavik.MODES === esm.MODES &&
      pavik.defaultWasmUrl === esm.defaultWasmUrl,
    classes: stream instanceof Stream && stream instanceof esm.Stream &&
      missing instanceof ColumnError && missing.kind === 'missing',
    before,
  }));
  stream.free();
})();
`;

test('a CommonJS program requires the packed package on every Node the package takes', () => {
  const dir = consumer();
  writeFileSync(join(dir, 'main.cjs'), commonJsProgram);
  const notLoaded = 'pavik-bands: the WebAssembly module is not loaded: await init() first';
  const runs = [{ flags: [], esmItself: process.features.require_module === true }];
  if (process.features.require_module === true)
    runs.push({ flags: ['--no-experimental-require-module'], esmItself: false });
  for (const { flags, esmItself } of runs) {
    const output = execFileSync(process.execPath, [...flags, 'main.cjs'], { cwd: dir, encoding: 'utf8' });
    const got = JSON.parse(output);
    assert.equal(got.levels, '13.1547 10.8453', flags.join(' '));
    assert.deepEqual(got.names, got.esmNames, 'the same names as the ES module');
    assert.equal(got.esmItself, esmItself);
    assert.ok(got.oneInstance && got.values && got.classes, output);
    assert.deepEqual(
      got.before,
      esmItself
        ? [notLoaded, 'read']
        : [notLoaded, "pavik-bands: NO_VALUE is the module's: read it once init() has loaded it"],
    );
  }
  // The one-line form, as a CommonJS user first tries it.
  execFileSync(process.execPath, ['-e', "require('pavik-bands')"], { cwd: dir });
});

test('npm pack without the build tools fails, naming what to install', () => {
  // Only node on the PATH: no cmake, ninja, clang or wasm-ld.
  const bin = mkdtempSync(join(tmpdir(), 'pavik-bands-path-'));
  symlinkSync(process.execPath, join(bin, 'node'));
  const run = spawnSync(process.execPath, ['scripts/prepack.mjs'], {
    cwd: packageDir,
    env: { ...process.env, PATH: bin },
    encoding: 'utf8',
  });
  assert.equal(run.status, 1);
  assert.match(run.stderr, /^pavik-bands prepack: cannot build pavikii\.wasm: no cmake, ninja, clang\+\+, wasm-ld\.\n/);
  assert.match(run.stderr, /Install cmake ninja-build clang lld /);
});
