// The page in a real browser, as a user meets it: the example on opening,
// files opened and dropped, the settings, the screener and bad files. What
// it shows is checked against the pavik command line on the same file,
// character for character.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import Papa from 'papaparse';

import { formatFloat, init, levels, parseFloat32 } from 'pavik-bands';
import { pavikPath } from '../../js/test/support.js';
import {
  act as actOn,
  artifactsDir,
  levelTexts,
  openBrowser,
  repoRoot,
  screenerRows as rowsOf,
  setInput as setField,
  settled,
} from './browser.js';

const work = mkdtempSync(join(tmpdir(), 'pavik-web-'));

// pavik on a file in the work folder (named as the page names it), its
// output as objects keyed by the header; or its message when it fails.
function pavik(file, ...args) {
  const out = execFileSync(pavikPath(), [file, ...args], { cwd: work, encoding: 'utf8', maxBuffer: 1 << 30 });
  return Papa.parse(out.trimEnd(), { header: true }).data;
}
function pavikError(file, ...args) {
  try {
    execFileSync(pavikPath(), [file, ...args], { cwd: work, stdio: 'pipe' });
  } catch (err) {
    return err.stderr.toString().replace(/^pavik: /, '').trimEnd();
  }
  throw new Error(`pavik accepted ${file}`);
}

// The text of a file once it is there (a download); a hang runs into 10 s.
async function waitForFile(path) {
  for (let waited = 0; !existsSync(path); waited += 50) {
    if (waited > 10000) throw new Error(`${path} did not come`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  await new Promise((resolve) => setTimeout(resolve, 100)); // written in one go, but let it finish
  return readFileSync(path, 'utf8');
}

function writeWork(name, text) {
  const path = join(work, name);
  writeFileSync(path, text);
  return path;
}

// What pavik's --last row holds for the four levels, keyed like data-level.
const levelsOf = (row) => ({
  upper: row.upper,
  'upper-pct': row['upper-pct'],
  lower: row.lower,
  'lower-pct': row['lower-pct'],
});

// A long-format file unlike the examples: symbols interleaved, a quoted
// name with a comma, CRLF line ends and a byte-order mark, a symbol too
// short for the period and one that does not move.
function longFormatFile() {
  let x = 12345;
  const random = () => {
    x = (x * 1103515245 + 12345) % 2147483648;
    return x / 2147483648;
  };
  const price = { AAA: 50, BBB: 1234.5, CCC: 8, DDD: 20 };
  const length = { AAA: 60, BBB: 45, CCC: 10, DDD: 30 };
  const lines = ['date,symbol,name,close'];
  for (let day = 0; day < 60; ++day) {
    const date = new Date(Date.UTC(2024, 2, 1 + day)).toISOString().slice(0, 10);
    for (const s of ['BBB', 'AAA', 'DDD', 'CCC']) {
      if (day >= length[s]) continue;
      if (s !== 'DDD') price[s] *= 1 + (random() - 0.5) * 0.06;
      lines.push(`${date},${s},"${s} Holdings, Inc.",${price[s].toFixed(s === 'BBB' ? 1 : 3)}`);
    }
  }
  return `\uFEFF${lines.join('\r\n')}\r\n`;
}

describe('the page in headless chromium', () => {
  let browser;
  let page;

  const act = (action) => actOn(page, action);
  const upload = (path) => act(async () => (await page.$('#file')).uploadFile(path));
  const setInput = (id, value) => setField(page, id, value);
  const message = () => page.$eval('#message', (m) => (m.hidden ? '' : m.textContent));
  // The rows without their mark of a close beyond a band, as pavik's --last rows.
  const screenerRows = async () => (await rowsOf(page)).map(({ beyond, ...row }) => row);
  // The screener's export as the browser downloads it.
  const exportScreener = async () => {
    const downloads = mkdtempSync(join(tmpdir(), 'pavik-download-'));
    const cdp = await page.createCDPSession();
    await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    await page.click('#screener-export');
    return waitForFile(join(downloads, 'screener.csv'));
  };

  before(async () => {
    await init(); // the package in Node too, for a check of its own
    browser = await openBrowser();
    page = await browser.newPage();
  });
  after(() => browser?.close());

  test('opens with the example and its levels as pavik --last prints them', async () => {
    await page.goto(browser.url);
    assert.equal(await settled(page), 'ready');
    const [want] = pavik(join(repoRoot, 'examples/prices.csv'), '--last');
    assert.deepEqual(await levelTexts(page), levelsOf(want));
    const firstRender = await page.evaluate(
      () => performance.getEntriesByName('pavik-first-render')[0].startTime,
    );
    console.log(`first render of the example: ${firstRender.toFixed(0)} ms after navigation`);
    assert.match(await page.$eval('#privacy', (p) => p.textContent), /never leaves your machine/);
    assert.ok(await page.$('#chart canvas'), 'a chart is drawn');
  });

  test('the crosshair shows the entry under it, every digit as pavik writes it', async () => {
    const legend = () => page.$eval('#legend', (l) => l.textContent);
    assert.match(await legend(), /^next · upper \S+ · lower \S+$/);
    const box = await (await page.$('#chart')).boundingBox();
    await page.mouse.move(box.x + box.width * 0.5, box.y + box.height * 0.5);
    const text = await legend();
    const m = /^(\d{4}-\d{2}-\d{2}) · close (\S+) · upper (\S+) · lower (\S+) · upper band (\S+) · lower band (\S+)$/.exec(text);
    assert.ok(m, text);
    // The row of that date, the levels pavik gives the row before it, and
    // the classic bands it gives the row itself.
    const rows = pavik(join(repoRoot, 'examples/prices.csv'), '-m', 'upper,lower,band-upper,band-lower');
    const i = rows.findIndex((r) => r.date === m[1]);
    assert.ok(i > 0, m[1]);
    assert.deepEqual(m.slice(2), [
      formatFloat(parseFloat32(rows[i].close)),
      rows[i - 1].upper,
      rows[i - 1].lower,
      rows[i]['band-upper'],
      rows[i]['band-lower'],
    ]);
    await page.mouse.move(0, 0);
  });

  test('an opened file: levels for other periods, deviations and columns', async () => {
    const lines = ['day,open,close'];
    for (let i = 0; i < 300; ++i)
      lines.push(`${i},${(100 + 10 * Math.sin(i / 7)).toFixed(4)},${(100 + 10 * Math.sin(i / 9) + i / 50).toFixed(3)}`);
    const file = writeWork('series.csv', `${lines.join('\n')}\n`);
    assert.equal(await upload(file), 'ready');
    assert.deepEqual(await levelTexts(page), levelsOf(pavik('series.csv', '--last')[0]));
    for (const [period, deviations] of [['10', '1.5'], ['2', '0.5'], ['50', '3'], ['5', '2.25']]) {
      await setInput('period', period);
      assert.equal(await setInput('deviations', deviations), 'ready');
      const [want] = pavik('series.csv', '--last', '-p', period, '-k', deviations);
      assert.deepEqual(await levelTexts(page), levelsOf(want), `period ${period}, deviations ${deviations}`);
    }
    const open = await page.$eval('#column', (s) => [...s.options].find((o) => o.text === 'open').value);
    assert.equal(await setInput('column', open), 'ready');
    assert.deepEqual(await levelTexts(page), levelsOf(pavik('series.csv', '--last', '-p', '5', '-k', '2.25', '-c', 'open')[0]));
    // Deviations too wide for the period: no level, as pavik leaves the cells
    // empty, and pavik's warning.
    await setInput('period', '3');
    assert.equal(await setInput('deviations', '2'), 'ready');
    assert.deepEqual(await levelTexts(page), { upper: '', 'upper-pct': '', lower: '', 'lower-pct': '' });
    assert.deepEqual(levelsOf(pavik('series.csv', '--last', '-p', '3', '-c', 'open')[0]),
      { upper: '', 'upper-pct': '', lower: '', 'lower-pct': '' });
    const warned = spawnSync(pavikPath(), ['series.csv', '--last', '-p', '3'], { cwd: work, encoding: 'utf8' });
    assert.equal(await message(), warned.stderr.replace(/^pavik: warning: /, '').trimEnd());
    assert.match(await message(), /^no position can have a level: k² \(4\) ≥ N − 1 \(2\); the smallest period that has levels is 6$/);
    await setInput('period', '20');
    assert.equal(await setInput('deviations', '2'), 'ready');
    assert.equal(await message(), '');
  });

  test('a long-format file: the screener is pavik --group-by symbol --last', async () => {
    const file = writeWork('long.csv', longFormatFile());
    assert.equal(await upload(file), 'ready');
    const want = pavik('long.csv', '--group-by', 'symbol', '--last', '-m', 'upper,lower,upper-pct,lower-pct,middle');
    const fields = ['symbol', 'date', 'close', 'upper', 'lower', 'upper-pct', 'lower-pct', 'middle'];
    assert.deepEqual(
      await screenerRows(),
      want.map((w) => Object.fromEntries(fields.map((f) => [f, w[f]]))),
    );
    // A click on a row charts that symbol, with its levels.
    for (const w of want) {
      await act(() => page.click(`#screener tr[data-symbol="${w.symbol}"]`));
      assert.deepEqual(await levelTexts(page), levelsOf(w), w.symbol);
      assert.match(await page.$eval('#levels-title', (h) => h.textContent), new RegExp(`${w.symbol}$`));
      assert.equal(await page.$eval('#screener tr[aria-selected="true"]', (tr) => tr.dataset.symbol), w.symbol);
    }
    // Sorted by upper level, highest first, symbols without one last; again: lowest first.
    await page.click('#screener th[data-sort="upper"]');
    const byValue = (rows) => rows.map((r) => r.upper);
    const sorted = byValue(await screenerRows());
    const withLevel = want.filter((w) => w.upper !== '').map((w) => w.upper);
    assert.deepEqual(sorted, [...withLevel.sort((a, b) => b - a), ...want.filter((w) => w.upper === '').map(() => '')]);
    await page.click('#screener th[data-sort="upper"]');
    assert.deepEqual(byValue(await screenerRows()).filter((v) => v !== ''), withLevel.reverse());
    // Other settings: the table follows (still sorted by upper level).
    assert.equal(await setInput('period', '12'), 'ready');
    const want12 = pavik('long.csv', '--group-by', 'symbol', '--last', '-p', '12');
    const lowerBySymbol = (rows) => Object.fromEntries(rows.map((r) => [r.symbol, r.lower]));
    try {
      assert.deepEqual(lowerBySymbol(await screenerRows()), lowerBySymbol(want12));
    } finally {
      await setInput('period', '20');
    }
  });

  test('the example watchlist, for the screenshot', async () => {
    await act(() => page.click('#example-watchlist'));
    const want = pavik(join(repoRoot, 'examples/watchlist.csv'), '--group-by', 'symbol', '--last');
    // Still sorted as the user chose, by upper level.
    assert.deepEqual(
      (await screenerRows()).map((r) => [r.symbol, r.upper]),
      want.map((w) => [w.symbol, w.upper]).sort((a, b) => a[1] - b[1]),
    );
    mkdirSync(artifactsDir, { recursive: true });
    const shot = join(artifactsDir, 'page.png');
    await page.screenshot({ path: shot, fullPage: true });
    console.log(`screenshot: ${shot}`);
  });

  test('a dropped file is read like an opened one', async () => {
    const text = 'when,close\n' + Array.from({ length: 40 }, (_, i) => `t${i},${(i * 37) % 11}.5`).join('\n') + '\n';
    writeWork('dropped.csv', text);
    const state = await act(() =>
      page.evaluate((content) => {
        const data = new DataTransfer();
        data.items.add(new File([content], 'dropped.csv', { type: 'text/csv' }));
        document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true }));
      }, text),
    );
    assert.equal(state, 'ready');
    assert.deepEqual(await levelTexts(page), levelsOf(pavik('dropped.csv', '--last')[0]));
  });

  test('a file it cannot use: the message pavik gives, nothing else on show', async () => {
    const cases = [
      ['no-close.csv', 'date,price\n2024-01-02,10\n2024-01-03,11\n'],
      ['not-a-number.csv', 'date,close\n2024-01-02,10\n2024-01-03,11\n2024-01-04,n/a\n'],
      ['blank-line.csv', 'date,close\n2024-01-02,10\n2024-01-03,11\n\n2024-01-04,12\n'],
      ['empty-cell.csv', 'date,close\n2024-01-02,10\n2024-01-03,\n'],
      ['out-of-range.csv', 'date,close\n2024-01-02,1e39\n'],
      ['empty.csv', ''],
      ['header-only.csv', 'date,close\n'],
      ['short-row.csv', 'date,symbol,close\nd1,A,1\nd2,A\n'],
      ['open-quote.csv', 'date,close\nd1,1\n"d2,2\n'],
    ];
    for (const [name, text] of cases) {
      const file = writeWork(name, text);
      assert.equal(await upload(file), 'error', name);
      const expected = pavikError(name);
      const shown = await message();
      assert.ok(shown.startsWith(expected), `${name}: page says "${shown}", pavik "${expected}"`);
      assert.deepEqual(await levelTexts(page), { upper: '', 'upper-pct': '', lower: '', 'lower-pct': '' });
      assert.equal(await page.$eval('#results', (r) => r.hidden), true, name);
    }
    // A bad setting is a message too, and a good one brings the results back.
    const good = writeWork('good.csv', 'date,close\n' + Array.from({ length: 30 }, (_, i) => `d${i},${10 + (i % 4)}`).join('\n'));
    assert.equal(await upload(good), 'ready');
    assert.equal(await setInput('period', '1'), 'error');
    assert.match(await message(), /Period must be a whole number of at least 2/);
    assert.equal(await setInput('period', '20'), 'ready');
    assert.equal(await message(), '');
    assert.deepEqual(await levelTexts(page), levelsOf(pavik('good.csv', '--last')[0]));
  });

  // Files made to hurt: one huge cell, a hundred thousand columns, a hundred
  // thousand symbols. Each ends in the levels or a message (a hang would
  // run into the wait's 30 s timeout), and the message stays readable.
  test('a 5 MB cell: the message pavik gives, cut to a readable length', async () => {
    const name = 'huge-cell.csv';
    writeWork(name, `date,close\nd1,1\nd2,${'9'.repeat(5e6)}x\nd3,2\n`);
    assert.equal(await upload(join(work, name)), 'error');
    const shown = await message();
    assert.ok(shown.length < 200, `${shown.length} characters`);
    assert.equal(shown, pavikError(name));
    // A symbol of a million bytes (a field may have up to 1 MiB): the
    // screener shows its start.
    const symbol = 'S'.repeat(1e6);
    writeWork('huge-symbol.csv', `symbol,close\n${Array.from({ length: 30 }, (_, i) => `${i % 2 ? symbol : 'A'},${10 + (i % 5)}`).join('\n')}\n`);
    assert.equal(await upload(join(work, 'huge-symbol.csv')), 'ready');
    assert.deepEqual((await screenerRows()).map((r) => r.symbol), ['A', `${'S'.repeat(200)}…`]);
  });

  test('130,000 columns: pavik\'s message; 60,000: the levels, and lists of a readable length', async () => {
    const wide = (columns) => {
      const header = Array.from({ length: columns }, (_, i) => `c${i}`);
      header[columns - 1] = 'close';
      const rows = Array.from({ length: 30 }, (_, r) => `${','.repeat(columns - 1)}${(100 + 5 * Math.sin(r)).toFixed(2)}`);
      return `${header.join(',')}\n${rows.join('\n')}\n`;
    };
    // Past the limit of fields in a row, the same error as pavik's.
    writeWork('too-wide.csv', wide(130000));
    assert.equal(await upload(join(work, 'too-wide.csv')), 'error');
    assert.equal(await message(), pavikError('too-wide.csv'));

    writeWork('wide.csv', wide(60000));
    assert.equal(await upload(join(work, 'wide.csv')), 'ready');
    assert.deepEqual(await levelTexts(page), levelsOf(pavik('wide.csv', '--last')[0]));
    const list = await page.$eval('#column', (s) => ({ options: s.options.length, chosen: s.selectedOptions[0].text }));
    assert.ok(list.options <= 2002, `${list.options} options`);
    assert.equal(list.chosen, 'close');
    assert.match(await page.$eval('#columns-note', (p) => (p.hidden ? '' : p.textContent)), /60,000 columns/);
  });

  test('130,000 symbols: the screener shows the first rows and says so', async () => {
    const symbols = 130000;
    const lines = Array.from({ length: symbols }, (_, i) => `S${i},${i % 97},${(i * 7) % 13}`);
    writeWork('many.csv', `symbol,open,close\n${lines.join('\n')}\n`);
    assert.equal(await upload(join(work, 'many.csv')), 'ready');
    const note = () => page.$eval('#screener .screener-note', (p) => (p.hidden ? '' : p.textContent));
    assert.match(await note(), /shows 1,000 of 130,000 symbols/);
    assert.equal((await screenerRows()).length, 1000);
    // Sorting takes in every symbol, not only those on show.
    await page.click('#screener th[data-sort="symbol"]');
    await page.click('#screener th[data-sort="symbol"]');
    assert.equal((await screenerRows())[0].symbol, 'S129999');
  });

  test('levels to the decimals of the prices, in full in data-value, the tooltip and the clipboard', async () => {
    const shownLevels = () =>
      page.$$eval('[data-level]', (els) =>
        Object.fromEntries(els.map((e) => [e.dataset.level, { text: e.textContent, title: e.title }])),
      );
    // Rounded from the float pavik gives, to the prices' decimals (at least two).
    for (const [name, cell, decimals] of [['two.csv', (i) => (10 + (i % 7) / 3).toFixed(1), 2], ['four.csv', (i) => (10 + (i % 7) / 3).toFixed(4), 4]]) {
      writeWork(name, `date,close\n${Array.from({ length: 30 }, (_, i) => `d${i},${cell(i)}`).join('\n')}\n`);
      assert.equal(await upload(join(work, name)), 'ready');
      const [want] = pavik(name, '--last');
      const shownNow = await shownLevels();
      for (const [field, exact] of Object.entries(levelsOf(want))) {
        const places = field.endsWith('pct') ? 2 : decimals;
        assert.deepEqual(
          shownNow[field],
          { text: Math.fround(Number(exact)).toFixed(places), title: `${exact} (click to copy)` },
          `${name} ${field}`,
        );
      }
    }
    await page.browserContext().overridePermissions(browser.url, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
    await page.click('[data-level="upper"]');
    await page.waitForSelector('[data-level="upper"][data-copied="copied"]');
    const copied = await page.evaluate(() => navigator.clipboard.readText());
    assert.equal(copied, (await levelTexts(page)).upper);
  });

  test('the screener: closes beyond a band marked, filtered by symbol and by band, exported in full', async () => {
    // UP closes above its upper band, DOWN below its lower one.
    const lines = ['date,symbol,close'];
    for (let d = 0; d < 30; ++d)
      for (const [symbol, base] of [['UP', 10], ['DOWN', 20], ['CALM', 30], ['"AB,C"', 40]]) {
        let v = base + 0.1 * Math.sin(d);
        if (d === 29 && symbol === 'UP') v = base * 1.5;
        if (d === 29 && symbol === 'DOWN') v = base * 0.6;
        lines.push(`2024-05-${String(d + 1).padStart(2, '0')},${symbol},${v.toFixed(3)}`);
      }
    writeWork('beyond.csv', `${lines.join('\n')}\n`);
    const want = pavik('beyond.csv', '--group-by', 'symbol', '--last', '-m', 'upper,lower,upper-pct,lower-pct,middle');
    assert.ok(want[0]['upper-pct'] < 0 && want[1]['lower-pct'] > 0, 'the fixture closes beyond its bands');
    assert.equal(await upload(join(work, 'beyond.csv')), 'ready');
    const beyondOf = async () => Object.fromEntries((await rowsOf(page)).map((r) => [r.symbol, r.beyond]));
    assert.deepEqual(await beyondOf(), {
      UP: 'already above the upper band',
      DOWN: 'already below the lower band',
      CALM: '',
      'AB,C': '',
    });
    // The levels panel says so for the symbol on show.
    const panelNote = () => page.$$eval('.levels .beyond', (els) => els.filter((e) => e.checkVisibility()).map((e) => e.textContent));
    assert.deepEqual(await panelNote(), ['already above the upper band']);
    await act(() => page.click('#screener tr[data-symbol="CALM"]'));
    assert.deepEqual(await panelNote(), []);
    // A click on a level copies it in full, and charts its row.
    await page.browserContext().overridePermissions(browser.url, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
    await act(() => page.click('#screener tr[data-symbol="UP"] td[data-field="upper"]'));
    await page.waitForSelector('#screener tr[data-symbol="UP"] td[data-field="upper"][data-copied="copied"]');
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), want[0].upper);
    assert.equal(await page.$eval('#screener tr[aria-selected="true"]', (tr) => tr.dataset.symbol), 'UP');

    const filter = async (text, beyond) => {
      await page.$eval('#screener-filter', (el, v) => {
        el.value = v;
        el.dispatchEvent(new Event('input'));
      }, text);
      await page.$eval('#screener-beyond', (el, v) => {
        el.checked = v;
        el.dispatchEvent(new Event('change'));
      }, beyond);
      return (await rowsOf(page)).map((r) => r.symbol);
    };
    assert.deepEqual(await filter('', true), ['UP', 'DOWN']);
    assert.deepEqual(await filter('c', false), ['CALM', 'AB,C']);
    assert.deepEqual(await filter('o', true), ['DOWN']);

    // The export: the rows as filtered and sorted, every digit.
    await filter('', false);
    await page.click('#screener th[data-sort="lower-pct"]');
    const csv = await exportScreener();
    const fields = ['symbol', 'date', 'close', 'upper', 'lower', 'upper-pct', 'lower-pct', 'middle'];
    const byLowerPct = [...want].sort((a, b) => b['lower-pct'] - a['lower-pct']);
    assert.equal(
      csv,
      Papa.unparse({ fields, data: byLowerPct.map((w) => fields.map((f) => w[f])) }, { newline: '\n' }) + '\n',
    );
  });

  test('the screener export: text a spreadsheet would run as a formula begins with a quote, numbers stay numbers', async () => {
    // Each symbol and how the export must write it; the closes are negative.
    const symbols = [
      ['=HYPERLINK("http://example.com/","x")', `'=HYPERLINK("http://example.com/","x")`],
      ['+SUM(1+1)', "'+SUM(1+1)"],
      ['@SUM(1+1)', "'@SUM(1+1)"],
      ["-2+3+cmd|' /C calc'!A0", "'-2+3+cmd|' /C calc'!A0"],
      ['\tTAB', "'\tTAB"],
      ['\rCR', "'\rCR"],
      ['-5', '-5'],
      ['PLAIN', 'PLAIN'],
    ];
    const quote = (s) => (/[",\r\n]/.test(s) ? `"${s.replaceAll('"', '""')}"` : s);
    const lines = ['@date,symbol,close'];
    for (let d = 0; d < 25; ++d)
      symbols.forEach(([symbol], i) => {
        const close = (-4.18 - i + 0.05 * Math.sin(d + i)).toFixed(2);
        lines.push(`2024-05-${String(d + 1).padStart(2, '0')},${quote(symbol)},${close}`);
      });
    writeWork('formulas.csv', `${lines.join('\n')}\n`);
    const fields = ['upper', 'lower', 'upper-pct', 'lower-pct', 'middle'];
    const want = pavik('formulas.csv', '--group-by', 'symbol', '--last', '-m', fields.join(','));
    assert.equal(want.length, symbols.length);
    assert.equal(await upload(join(work, 'formulas.csv')), 'ready');
    const [header, ...rows] = Papa.parse((await exportScreener()).trimEnd(), { newline: '\n' }).data;
    // The date column's name is text that begins with @.
    assert.deepEqual(header, ['symbol', "'@date", 'close', ...fields]);
    const written = new Map(symbols);
    const got = new Map(rows.map((row) => [row[0], row]));
    for (const w of want) {
      const row = got.get(written.get(w.symbol));
      assert.ok(row, `no row for ${JSON.stringify(w.symbol)}`);
      // Negative closes and levels: numbers, written as they are.
      assert.ok(w.close.startsWith('-') && w.upper.startsWith('-'), 'the fixture is negative');
      assert.deepEqual(row, [written.get(w.symbol), w['@date'], w.close, ...fields.map((f) => w[f])]);
    }
  });

  test('date order: newest-first read oldest-first, back and forth an error, several series in one column an error', async () => {
    const days = Array.from({ length: 40 }, (_, i) => [
      new Date(Date.UTC(2024, 0, 1 + i)).toISOString().slice(0, 10),
      (100 + 8 * Math.sin(i / 4)).toFixed(2),
    ]);
    const csv = (rows) => `date,close\n${rows.map((r) => r.join(',')).join('\n')}\n`;
    writeWork('oldest-first.csv', csv(days));
    writeWork('newest-first.csv', csv([...days].reverse()));
    assert.equal(await upload(join(work, 'newest-first.csv')), 'ready');
    assert.equal(
      await message(),
      "newest-first.csv: the dates run newest-first; reading each series oldest-first (order: 'file' keeps the file's order)",
    );
    assert.deepEqual(await levelTexts(page), levelsOf(pavik('oldest-first.csv', '--last')[0]));
    // Order 'file' takes the rows as they come.
    assert.equal(await setInput('order', 'file'), 'ready');
    assert.equal(await message(), '');
    const asInFile = levels(Float32Array.from([...days].reverse(), ([, c]) => parseFloat32(c)), { period: 20, deviations: 2 });
    assert.equal((await levelTexts(page)).upper, formatFloat(asInFile.upper));
    await setInput('order', 'auto');

    const swapped = [...days];
    [swapped[10], swapped[11]] = [swapped[11], swapped[10]];
    writeWork('unordered.csv', csv(swapped));
    assert.equal(await upload(join(work, 'unordered.csv')), 'error');
    assert.equal(
      await message(),
      `unordered.csv:13: date '${days[10][0]}' comes after '${days[11][0]}' (line 12): the rows are not in date order; sort them oldest-first`,
    );
    assert.equal(await page.$eval('#results', (r) => r.hidden), true);

    // A long file without a symbol column the page knows: not one series
    // unless the user says so.
    const long = ['date,code,close'];
    for (const [date, close] of days) for (const code of ['X', 'Y']) long.push(`${date},${code},${close}`);
    writeWork('codes.csv', `${long.join('\n')}\n`);
    assert.equal(await upload(join(work, 'codes.csv')), 'error');
    assert.match(await message(), /^codes\.csv: column 'code' holds several series \('X', 'Y'\) while dates repeat; /);
    assert.equal(await setInput('symbol-column', '-1'), 'ready');
    assert.equal(await message(), "codes.csv:3: warning: two rows for date '2024-01-01' (line 2 and line 3) (and 39 more)");
    assert.equal(await setInput('symbol-column', '1'), 'ready');
    assert.equal(await message(), '');
    assert.deepEqual(
      (await rowsOf(page)).map((r) => r.upper),
      pavik('codes.csv', '--group-by', 'code', '--last').map((w) => w.upper),
    );
  });

  test('no errors in the console, no failed requests, no request elsewhere', () => {
    assert.deepEqual(browser.errors, []);
  });
});
