// The table of input cases every surface reads alike (tests/input-rules/):
// the page's reader and column choice in Node on every case, the npm
// package's column lookup and levels/screen on every case it can take
// (rows, not text), and a few cases through the page in headless chromium.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';

import { findColumn, float32Bits, init, levels, parseFloat32, screen } from 'pavik-bands';
import { nextLevels } from '../src/compute.js';
import { parseCsv } from '../src/csv.js';
import { defaultColumns, splitSeries } from '../src/dataset.js';
import { dateColumn, inDateOrder, refuseSeveralSeries } from '../src/order.js';
import { act as actOn, levelTexts, openBrowser, screenerRows, repoRoot, setInput as setField, settled } from './browser.js';

const folder = join(repoRoot, 'tests/input-rules');
const table = JSON.parse(readFileSync(join(folder, 'cases.json'), 'utf8'));
const { period, deviations } = table;
const options = (c) => ({ column: c.column ?? 'close', period, deviations });
// The case's escapes: rows in file order, or read as one series on purpose.
const orderOf = (c) => c.options?.order ?? 'auto';
const singleSeries = (c) => c.options?.single_series === true;

before(() => init());

// The same float as the table's text, bit for bit ('nan': any NaN).
function sameLevel(got, want) {
  const w = parseFloat32(want);
  return Number.isNaN(w) ? Number.isNaN(got) : float32Bits(got) === float32Bits(w);
}

function assertLevels(got, c) {
  const shown = got.map(([key, upper, lower]) => [key, String(upper), String(lower)]);
  assert.equal(got.length, c.levels.length, `${c.file}: ${JSON.stringify(shown)}`);
  got.forEach(([key, upper, lower], i) => {
    const [wantKey, want] = c.levels[i];
    assert.equal(key, wantKey, c.file);
    assert.ok(sameLevel(upper, want) && sameLevel(lower, want), `${c.file}: ${JSON.stringify(shown)}, want ${want}`);
  });
}

// Each of the case's words is in some warning; no warning where it lists none.
function assertWarnings(warnings, c) {
  if (!c.warnings) return assert.deepEqual(warnings, [], c.file);
  for (const word of c.warnings)
    assert.ok(warnings.some((w) => w.includes(word)), `${c.file}: ${JSON.stringify(warnings)} lack "${word}"`);
}

function assertMessage(message, c, where) {
  for (const word of c.error.words) assert.ok(message.includes(word), `${c.file}: "${message}" lacks "${word}"`);
  if (where !== undefined) assert.ok(message.startsWith(where), `${c.file}: "${message}" does not start with "${where}"`);
}

// The page's way from a file's text to its levels, in Node: read, choose
// the columns (the table's, where the page would take its defaults; none
// for one series on purpose), check the dates as its order control says,
// split, compute. Returns { levels, warnings }.
function pageLevels(text, c) {
  const csv = parseCsv(text, c.file);
  const columns = defaultColumns(csv.header, {
    source: c.file,
    value: c.column ?? 'close',
    symbols: c.by ? [c.by] : singleSeries(c) ? [] : ['symbol', 'ticker'],
  });
  if (columns.problem !== null) throw new Error(columns.problem);
  const { value, symbol } = columns;
  const date = dateColumn(csv, value, symbol);
  if (symbol === -1 && !singleSeries(c)) refuseSeveralSeries(csv, date, value);
  let list = splitSeries(csv, value, symbol);
  let warnings = [];
  if (orderOf(c) === 'auto') ({ list, warnings } = inDateOrder(csv, list, date, { grouped: symbol !== -1 }));
  const levels = list.map((s) => {
    const next = nextLevels(s.values, period, deviations);
    return [s.key, next.upper, next.lower];
  });
  return { levels, warnings };
}

describe("the page's reader", () => {
  for (const c of table.cases)
    test(c.file, () => {
      const text = readFileSync(join(folder, c.file), 'utf8');
      if (c.levels) {
        const { levels: got, warnings } = pageLevels(text, c);
        assertLevels(got, c);
        return assertWarnings(warnings, c);
      }
      assert.throws(() => pageLevels(text, c), (err) => {
        assertMessage(err.message, c, c.error.line ? `${c.file}:${c.error.line}: ` : `${c.file}: `);
        return true;
      });
    });

  test('a file as the browser hands it over: the byte-order mark already gone', () => {
    const c = table.cases.find((x) => x.file === 'byte-order-mark.csv');
    const text = new TextDecoder().decode(readFileSync(join(folder, c.file)));
    assertLevels(pageLevels(text, c).levels, c);
  });
});

// Rows as objects keyed by the header, as a user of the package holds them.
function objectRows(csv) {
  return csv.rows.map((r) => Object.fromEntries(csv.header.map((name, i) => [name, r[i]])));
}

describe("the package's column lookup, levels and screen", () => {
  for (const c of table.cases) {
    let csv;
    try {
      csv = parseCsv(readFileSync(join(folder, c.file), 'utf8'), c.file);
    } catch {
      continue; // CSV syntax: the package takes rows, not text
    }
    test(c.file, () => {
      if (c.error?.kind === 'column') {
        const lookup = () => {
          findColumn(csv.header, c.column ?? 'close', 'value');
          if (c.by) findColumn(csv.header, c.by, 'group-by');
        };
        assert.throws(lookup, (err) => {
          assertMessage(err.message, c);
          return err instanceof RangeError;
        });
        return;
      }
      const rows = objectRows(csv);
      const warnings = [];
      const escapes = { order: orderOf(c), onWarning: (w) => warnings.push(w) };
      const run = () => {
        if (c.by) {
          const found = screen(rows, { ...options(c), ...escapes, groupBy: c.by });
          return found.map((s) => [s.symbol, s.upper, s.lower]);
        }
        const { upper, lower } = levels(rows, { ...options(c), ...escapes, singleSeries: singleSeries(c) });
        return [['', upper, lower]];
      };
      if (c.levels) {
        assertLevels(run(), c);
        return assertWarnings(warnings, c);
      }
      assert.throws(run, (err) => {
        assertMessage(err.message, c);
        return true;
      });
    });
  }

  test('a name in two cases among the keys of a row is ambiguous too', () => {
    assert.throws(() => levels([{ Close: 1, CLOSE: 2 }]), /value column 'close' is ambiguous/);
  });
});

describe('the page in headless chromium', () => {
  // Line ends, a quote, a name twice and a group-by column: the cases where
  // the page once read otherwise than pavik.
  const chosen = [
    'cr-only.csv',
    'lone-cr-ends-a-row.csv',
    'lone-cr-inside-a-row.csv',
    'quote-inside-unquoted-field.csv',
    'name-twice.csv',
    'group-cell-empty.csv',
    'iso-times-t-and-space.csv',
    'not-a-date-cell.csv',
  ];
  let browser;
  let page;

  before(async () => {
    browser = await openBrowser();
    page = await browser.newPage();
    await page.goto(browser.url);
    await settled(page);
  });
  after(() => browser?.close());

  const act = (action) => actOn(page, action);
  const setInput = (id, value) => setField(page, id, value);

  test('the table says what the page shows', async () => {
    await setInput('period', String(period));
    await setInput('deviations', String(deviations));
    for (const file of chosen) {
      const c = table.cases.find((x) => x.file === file);
      const state = await act(async () => (await page.$('#file')).uploadFile(join(folder, file)));
      if (c.error) {
        assert.equal(state, 'error', file);
        const message = await page.$eval('#message', (m) => m.textContent);
        assertMessage(message, c, c.error.line ? `${file}:${c.error.line}: ` : `${file}: `);
        continue;
      }
      assert.equal(state, 'ready', file);
      const want = c.levels.map(([key, level]) => (level === 'nan' ? [key, '', ''] : [key, level, level]));
      if (c.by) {
        // The screener lists every series.
        const rows = (await screenerRows(page)).map((r) => [r.symbol, r.upper, r.lower]);
        assert.deepEqual(rows, want, file);
      } else {
        const { upper, lower } = await levelTexts(page);
        assert.deepEqual([['', upper, lower]], want, file);
      }
    }
    assert.deepEqual(browser.errors, []);
  });
});
