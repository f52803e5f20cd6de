// Hands a JavaScript benchmark's report to bench/results.py, which keeps it
// as a section of this machine's file, bench/results/<machine>.md: one
// writer for every benchmark, so that no figure is pasted by hand.
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';

const writer = fileURLToPath(new URL('./results.py', import.meta.url));

// A report whose writing failed is still on the terminal; say why, and fail.
export function recordResults(section, { command, tools, lines }) {
  try {
    execFileSync('/usr/bin/python3', [writer, 'write', section, '--command', command, '--tools', tools, '--pre'], {
      input: `${lines.join('\n')}\n`,
      stdio: ['pipe', 'inherit', 'inherit'],
    });
  } catch (error) {
    console.error(`could not write the figures with ${writer}: ${error.message}`);
    process.exitCode = 1;
  }
}
