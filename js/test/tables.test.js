// The package's mode names and version are the project's: src/modes.def
// (the one table of modes) and CMakeLists.txt's project version. Runs in the
// source tree, where those files are.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';

import { MODES } from '../src/index.js';

const read = (path) => readFileSync(new URL(path, import.meta.url), 'utf8');

/** [name, number] of every mode, in the table's order. */
function modeTable() {
  const lines = read('../../src/modes.def').split('\n');
  const rows = (prefix, pattern) =>
    lines
      .filter((line) => line.startsWith(prefix))
      .map((line) => {
        const m = pattern.exec(line);
        assert.ok(m, `modes.def: cannot read ${line}`);
        return [m[2], Number(m[1])];
      });
  // The modes, then the classic bands (engine outputs PavikII does not store).
  return [
    ...rows('PAVIKII_MODE(', /^PAVIKII_MODE\((\d+), [A-Z_]+, "([^"]+)", "[^"]*"\)$/),
    ...rows('PAVIKII_BAND(', /^PAVIKII_BAND\((\d+), "([^"]+)", "[^"]*"\)$/),
  ];
}

test('MODES holds the table of modes, in its order', () => {
  const table = modeTable();
  assert.equal(table.length, 15);
  assert.deepEqual(Object.entries(MODES), table);
});

test("the declared MODES type names the table's modes and numbers, in its order", () => {
  const block = /export declare const MODES: Readonly<\{([^}]*)\}>;/.exec(read('../src/modes.d.ts'));
  assert.ok(block, 'no MODES declaration in modes.d.ts');
  const declared = block[1]
    .split(';')
    .map((entry) => entry.replace(/\/\*\*.*?\*\//s, '').trim())
    .filter(Boolean)
    .map((entry) => {
      const m = /^'?([a-z-]+)'?: (\d+)$/.exec(entry);
      assert.ok(m, `index.d.ts: cannot read MODES entry ${entry}`);
      return [m[1], Number(m[2])];
    });
  assert.deepEqual(declared, modeTable());
});

test("package.json's version is the project's", () => {
  const project = /project\(PavikII VERSION ([0-9.]+)/.exec(read('../../CMakeLists.txt'));
  assert.ok(project, 'no project version in CMakeLists.txt');
  assert.equal(JSON.parse(read('../package.json')).version, project[1]);
});
