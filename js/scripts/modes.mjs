// Writes the package's table of modes, src/modes.js and src/modes.d.ts,
// from the project's one table, src/modes.def, so that the names, numbers
// and meanings are written in one place only. Run by scripts/build-wasm.sh
// with the module's build; the two files are build output, like the .wasm.
//
// Usage: node js/scripts/modes.mjs [path/to/modes.def] [output folder]
import { readFileSync, renameSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const here = new URL('.', import.meta.url).pathname;
const def = process.argv[2] ?? join(here, '../../src/modes.def');
const outDir = process.argv[3] ?? join(here, '../src');

/**
 * { number, name, meaning } of every PAVIKII_MODE line, then of every
 * PAVIKII_BAND line (the classic bands, which the engine gives and PavikII
 * does not), in order.
 */
export function readModes(text, where) {
  const modes = [];
  const bands = [];
  for (const line of text.split('\n')) {
    if (line.startsWith('PAVIKII_MODE(')) {
      const m = /^PAVIKII_MODE\((\d+), [A-Z_]+, "([a-z-]+)", "([^"\\]*)"\)$/.exec(line);
      if (m === null) throw new Error(`${where}: cannot read ${JSON.stringify(line)}`);
      modes.push({ number: Number(m[1]), name: m[2], meaning: m[3] });
    } else if (line.startsWith('PAVIKII_BAND(')) {
      const m = /^PAVIKII_BAND\((\d+), "([a-z-]+)", "([^"\\]*)"\)$/.exec(line);
      if (m === null) throw new Error(`${where}: cannot read ${JSON.stringify(line)}`);
      bands.push({ number: Number(m[1]), name: m[2], meaning: m[3] });
    }
  }
  if (modes.length === 0) throw new Error(`${where}: no modes`);
  modes.forEach((mode, i) => {
    if (mode.number !== i + 1) throw new Error(`${where}: mode ${mode.name} is not number ${i + 1}`);
  });
  return [...modes, ...bands];
}

const key = (name) => (/^[a-z]+$/.test(name) ? name : `'${name}'`);

function moduleText(modes) {
  return `// Made by js/scripts/modes.mjs from src/modes.def: do not edit.

/** The output modes by the names the pavik command line uses. */
export const MODES = Object.freeze({
${modes.map((m) => `  ${key(m.name)}: ${m.number}, // ${m.meaning}`).join('\n')}
});
`;
}

function typesText(modes) {
  return `// Made by js/scripts/modes.mjs from src/modes.def: do not edit.

/** Output modes by the pavik command line's names. */
export declare const MODES: Readonly<{
${modes.map((m) => `  /** ${m.meaning} */\n  ${key(m.name)}: ${m.number};`).join('\n')}
}>;
`;
}

// Each file written whole, then renamed: a reader never sees half of one.
function write(path, text) {
  writeFileSync(`${path}.tmp`, text);
  renameSync(`${path}.tmp`, path);
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const modes = readModes(readFileSync(def, 'utf8'), def);
  write(join(outDir, 'modes.js'), moduleText(modes));
  write(join(outDir, 'modes.d.ts'), typesText(modes));
  console.log(`modes.mjs: ${modes.length} modes written to ${outDir}/modes.js and modes.d.ts`);
}
