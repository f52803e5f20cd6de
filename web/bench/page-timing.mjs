// Times the page in headless chromium: the first render of the example
// after navigation, and a file of a million rows from the moment it is
// chosen to its levels on show (read, parsed, computed), to its chart drawn
// and to the next frame, for one series and for a long-format file of 100
// symbols, with the page's JavaScript heap; and, as the reference, the
// pavik command line on the same files (--last, --group-by symbol --last),
// its time and peak RSS (/usr/bin/time). Prints the medians of a few runs
// and writes them to this machine's file, bench/results/<machine>.md
// (bench/results.py).
// Usage: node web/bench/page-timing.mjs [RUNS]   (PAVIK_CLI: the pavik to time)
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { recordResults } from '../../bench/record.mjs';
import { pavikPath } from '../../js/test/support.js';
import { openBrowser, settled } from '../test/browser.js';

const runs = Number(process.argv[2] ?? 5);
const dir = mkdtempSync(join(tmpdir(), 'pavik-bench-'));

function millionRows(symbols) {
  const lines = [symbols > 1 ? 'date,symbol,close' : 'date,close'];
  const price = new Array(symbols).fill(100);
  let x = 1;
  for (let row = 0; row < 1_000_000; ++row) {
    const s = row % symbols;
    x = (x * 48271) % 2147483647;
    // A random walk that stays positive over a million steps.
    price[s] = Math.abs(price[s] + (x / 2147483647 - 0.5) * 0.5 - 0.0005 * (price[s] - 100));
    const day = Math.floor(row / symbols);
    const date = new Date(Date.UTC(1990, 0, 1) + day * 86400000).toISOString().slice(0, 10);
    lines.push(symbols > 1 ? `${date},S${s},${price[s].toFixed(2)}` : `${date},${price[s].toFixed(2)}`);
  }
  return `${lines.join('\n')}\n`;
}

const report = [];
const say = (line) => {
  console.log(line);
  report.push(line);
};

const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const browser = await openBrowser();
try {
  const page = await browser.newPage();
  const first = [];
  for (let r = 0; r < runs; ++r) {
    await page.goto(browser.url);
    await settled(page);
    first.push(await page.evaluate(() => performance.getEntriesByName('pavik-first-render')[0].startTime));
  }
  say(`first render of the example: median ${median(first).toFixed(0)} ms (${first.map((t) => t.toFixed(0)).join(', ')})`);

  for (const symbols of [1, 100]) {
    const file = join(dir, `million-${symbols}.csv`);
    writeFileSync(file, millionRows(symbols));
    const times = { levels: [], chart: [], frame: [] };
    for (let r = 0; r < runs; ++r) {
      await page.goto(browser.url);
      await settled(page);
      await page.$eval('body', (b) => {
        b.dataset.state = 'bench';
      });
      const input = await page.$('#file');
      await input.uploadFile(file);
      if ((await settled(page)) !== 'ready') throw new Error(await page.$eval('#message', (m) => m.textContent));
      const t = await page.evaluate(
        () =>
          new Promise((done) =>
            requestAnimationFrame(() => {
              const at = (name) => performance.getEntriesByName(name).at(-1).startTime;
              const start = at('pavik-file');
              done({ levels: at('pavik-levels') - start, chart: at('pavik-ready') - start, frame: performance.now() - start });
            }),
          ),
      );
      for (const k of Object.keys(times)) times[k].push(t[k]);
      if (r === runs - 1) {
        const { JSHeapUsedSize } = await page.metrics();
        times.heap = (JSHeapUsedSize / 1048576).toFixed(0);
      }
    }
    // The reference: pavik on the same file, timed, then once under
    // /usr/bin/time for its peak RSS.
    const args = symbols > 1 ? ['--group-by', 'symbol', '--last'] : ['--last'];
    const cli = [];
    for (let r = 0; r < runs; ++r) {
      const start = performance.now();
      execFileSync(pavikPath(), [file, ...args], { stdio: 'ignore' });
      cli.push(performance.now() - start);
    }
    const report = execFileSync('sh', ['-c', '/usr/bin/time -v "$0" "$@" 2>&1 >/dev/null', pavikPath(), file, ...args], {
      encoding: 'utf8',
    });
    const rss = Number(/Maximum resident set size \(kbytes\): (\d+)/.exec(report)[1]) / 1024;
    const show = (k) => `${median(times[k]).toFixed(0)} ms (${times[k].map((v) => v.toFixed(0)).join(', ')})`;
    say(`1,000,000 rows, ${symbols} symbol${symbols > 1 ? 's' : ''}:`);
    say(`  read, parsed, computed, levels on show: ${show('levels')}`);
    say(`  chart drawn: ${show('chart')}; next frame: ${show('frame')}`);
    say(`  page's JavaScript heap afterwards: ${times.heap} MB`);
    say(
      `  reference, pavik ${args.join(' ')} on the same file: ${median(cli).toFixed(0)} ms, ` +
        `peak RSS ${rss.toFixed(0)} MB; levels on show / pavik: ${(median(times.levels) / median(cli)).toFixed(1)}`,
    );
  }
  if (browser.errors.length) say(`page errors: ${JSON.stringify(browser.errors)}`);
} finally {
  await browser.close();
}
recordResults('The page in headless chromium (web/bench/page-timing.mjs)', {
  command: `node web/bench/page-timing.mjs${process.argv[2] ? ` ${process.argv[2]}` : ''}`,
  tools: 'clang,node,chromium',
  lines: report,
});
