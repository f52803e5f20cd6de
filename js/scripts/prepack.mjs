// Run by `npm pack` and `npm publish` before they make the tarball: builds
// pavikii.wasm and the table of modes from the repository this package sits
// in (scripts/build-wasm.sh) and copies the repository's LICENSE in, so the
// tarball can never go out without them or with a stale module. Fails, with
// what to install, when the build tools are missing.
import { spawnSync } from 'node:child_process';
import { copyFileSync, existsSync } from 'node:fs';
import { delimiter, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const packageDir = fileURLToPath(new URL('..', import.meta.url));
const root = join(packageDir, '..');
const buildScript = join(root, 'scripts/build-wasm.sh');
const sysroot = '/usr'; // cmake/wasm32.cmake's default, which build-wasm.sh uses

function fail(message) {
  console.error(`pavik-bands prepack: ${message}`);
  process.exit(1);
}

const onPath = (command) =>
  (process.env.PATH ?? '').split(delimiter).some((dir) => dir !== '' && existsSync(join(dir, command)));

// What scripts/build-wasm.sh needs, with the Debian package that brings it.
const needs = [
  ['cmake', onPath('cmake'), 'cmake'],
  ['ninja', onPath('ninja'), 'ninja-build'],
  ['clang++', onPath('clang++'), 'clang'],
  ['wasm-ld', onPath('wasm-ld'), 'lld'],
  ['the wasm32 C headers and libc.a', existsSync(join(sysroot, 'lib/wasm32-wasi/libc.a')), 'wasi-libc'],
  [
    'the wasm32 C++ headers',
    existsSync(join(sysroot, 'include/wasm32-wasi/c++/v1')),
    'libc++-14-dev-wasm32',
  ],
];

if (!existsSync(buildScript))
  fail(`${buildScript} not found: the package is packed from the PavikII repository's js/ folder`);
const missing = needs.filter(([, present]) => !present);
if (missing.length > 0)
  fail(
    `cannot build pavikii.wasm: no ${missing.map(([what]) => what).join(', ')}.\n` +
      `Install ${missing.map(([, , pkg]) => pkg).join(' ')} (Debian: apt-get install ...; ` +
      `scripts/setup-web.sh installs all but cmake and ninja), then run npm pack again.`,
  );

// The build's output goes to stderr: stdout is npm pack --json's.
const built = spawnSync(buildScript, [], { cwd: root, stdio: ['ignore', 2, 2] });
if (built.error) fail(`cannot run ${buildScript}: ${built.error.message}`);
if (built.status !== 0) fail(`${buildScript} failed (exit status ${built.status}); see above`);
copyFileSync(join(root, 'LICENSE'), join(packageDir, 'LICENSE'));
