// The page's layout on a phone and on a desktop screen, in headless
// chromium: nothing wider than the screen (no sideways scrolling) with the
// example watchlist and with five hundred symbols, the screener scrolling in
// its own box under a header that stays, and on the phone the levels before
// the chart. A screenshot of each is kept in the artefacts folder.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { act, artifactsDir, openBrowser, settled } from './browser.js';

const SCREENS = [
  { name: 'phone', viewport: { width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 1 } },
  { name: 'desktop', viewport: { width: 1440, height: 900 } },
];

// Five hundred symbols of forty days each, some with long names.
function manySymbols() {
  const lines = ['date,symbol,close'];
  for (let day = 0; day < 40; ++day) {
    const date = new Date(Date.UTC(2024, 0, 1 + day)).toISOString().slice(0, 10);
    for (let s = 0; s < 500; ++s) {
      const symbol = s % 50 === 0 ? `LONG-SYMBOL-NAME-${s}-${'X'.repeat(40)}` : `S${s}`;
      lines.push(`${date},${symbol},${(50 + s / 7 + 5 * Math.sin(day / 3 + s)).toFixed(3)}`);
    }
  }
  return `${lines.join('\n')}\n`;
}

describe('the layout in headless chromium', () => {
  let browser;
  const file = join(mkdtempSync(join(tmpdir(), 'pavik-layout-')), 'five-hundred.csv');

  before(async () => {
    writeFileSync(file, manySymbols());
    browser = await openBrowser();
    mkdirSync(artifactsDir, { recursive: true });
  });
  after(() => browser?.close());

  const noSidewaysScroll = (page) =>
    page.evaluate(() => ({
      scrollWidth: document.documentElement.scrollWidth,
      clientWidth: document.documentElement.clientWidth,
    }));

  for (const screen of SCREENS) {
    test(`${screen.name} (${screen.viewport.width}×${screen.viewport.height})`, async () => {
      const page = await browser.newPage();
      await page.setViewport(screen.viewport);
      await page.goto(browser.url);
      assert.equal(await settled(page), 'ready');

      assert.equal(await act(page, () => page.click('#example-watchlist')), 'ready');
      const watchlist = await noSidewaysScroll(page);
      assert.ok(watchlist.scrollWidth <= watchlist.clientWidth, `watchlist: ${JSON.stringify(watchlist)}`);
      const shot = join(artifactsDir, `${screen.name}-watchlist.png`);
      await page.screenshot({ path: shot, fullPage: true });
      console.log(`screenshot: ${shot}`);

      assert.equal(await act(page, async () => (await page.$('#file')).uploadFile(file)), 'ready');
      const many = await noSidewaysScroll(page);
      assert.ok(many.scrollWidth <= many.clientWidth, `500 symbols: ${JSON.stringify(many)}`);
      assert.equal(await page.$$eval('#screener tbody tr', (rows) => rows.length), 500);

      // The table scrolls inside its box; its header stays in sight.
      const box = await page.$eval('.screener-box', (b) => {
        b.scrollTop = b.scrollHeight;
        const head = b.querySelector('thead th').getBoundingClientRect();
        return {
          scrolls: b.scrollHeight > b.clientHeight,
          headAtTop: Math.abs(head.top - b.getBoundingClientRect().top) < 2,
          fitsScreen: b.getBoundingClientRect().height <= window.innerHeight,
        };
      });
      assert.deepEqual(box, { scrolls: true, headAtTop: true, fitsScreen: true });
      await page.screenshot({ path: join(artifactsDir, `${screen.name}-500-symbols.png`), fullPage: true });

      const top = (selector) => page.$eval(selector, (el) => el.getBoundingClientRect().top);
      if (screen.viewport.isMobile) assert.ok((await top('.levels')) < (await top('#chart')), 'levels above the chart');
      await page.close();
    });
  }

  test('no errors in the console, no failed requests', () => {
    assert.deepEqual(browser.errors, []);
  });
});
