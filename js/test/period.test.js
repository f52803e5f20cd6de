// The warning for a period too short for its band width: given where a mode
// asked for gives touch levels and none can exist, once per call, in the
// words of the pavik command line, and nowhere else.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { before, test } from 'node:test';

import { Stream, bandTouch, bands, init, levels, levelsByGroup, screen } from '../src/index.js';
import { formatG } from '../src/period.js';
import { pavikPath } from './support.js';

before(() => init());

const closes = Array.from({ length: 40 }, (_, i) => 100 + 5 * Math.sin(i / 3));
const rows = closes.map((close, i) => ({ symbol: i % 2 ? 'A' : 'B', close }));

// pavik's warning for a period and width, as the package words it.
function pavikWarning(period, deviations) {
  const dir = mkdtempSync(join(tmpdir(), 'pavik-bands-period-'));
  const file = join(dir, 'series.csv');
  writeFileSync(file, `close\n${closes.join('\n')}\n`);
  const run = spawnSync(pavikPath(), [file, '--last', '-p', String(period), '-k', String(deviations)], {
    encoding: 'utf8',
  });
  assert.equal(run.status, 0, run.stderr);
  const m = /^pavik: warning: (.*)\n$/.exec(run.stderr);
  return m === null ? null : `pavik-bands: ${m[1]}`;
}

// Every call that takes a period, with modes that give levels or not.
const CALLS = {
  'bandTouch upper': (o, modes = 'upper') => bandTouch(closes, { ...o, mode: modes }),
  'bandTouch with an array': (o, modes = ['middle', 'lower-pct']) => bandTouch(closes, { ...o, mode: modes }),
  bands: (o, modes = ['upper-pct']) => bands(closes, { ...o, modes }),
  Stream: (o, modes = ['band-upper', 2]) => new Stream({ ...o, modes }).free(),
  levels: (o) => levels(closes, o),
  'levels of rows': (o) => levels(rows, o),
  levelsByGroup: (o) => levelsByGroup(closes, closes.map((_, i) => i % 3), o),
  screen: (o) => screen(rows, o),
};

test('a period that leaves no level: one warning per call, pavik\'s words', () => {
  // k² as C's %.9g writes it: whole, with decimals, rounded, in exponent
  // form (a tie rounded to even), and no period at all.
  for (const [period, deviations] of [[4, 2], [20, 4.5], [2, 1.1], [5, 35355], [3, 1e5]]) {
    const want = pavikWarning(period, deviations);
    assert.ok(want !== null, `pavik warns for period ${period}, deviations ${deviations}`);
    for (const [name, call] of Object.entries(CALLS)) {
      const warnings = [];
      call({ period, deviations, onWarning: (m) => warnings.push(m) });
      assert.deepEqual(warnings, [want], `${name}, period ${period}, deviations ${deviations}`);
    }
  }
  assert.equal(
    pavikWarning(5, 35355),
    'pavik-bands: no position can have a level: k\u00b2 (1.24997602e+09) \u2265 N \u2212 1 (4); the smallest period that has levels is 1249976027',
  );
});

test('no warning where the period has levels, or where no mode asked for gives any', () => {
  const silent = { onWarning: assert.fail };
  assert.equal(pavikWarning(6, 2), null);
  for (const call of Object.values(CALLS)) call({ period: 6, deviations: 2, ...silent });
  // Period 4 with k = 2 leaves no level, but these modes do not give levels:
  // the classic bands, the flag, the discriminant, the coefficients and the
  // sums have their values all the same.
  const others = ['middle', 'band-upper', 'band-lower', 'percent-b', 'solvable', 'discriminant', 'a', 'b', 'c', 'sum', 'sum-squares'];
  const options = { period: 4, deviations: 2, ...silent };
  for (const mode of others) bandTouch(closes, { ...options, mode });
  CALLS['bandTouch with an array'](options, others);
  CALLS.bands(options, others);
  CALLS.Stream(options, others);
});

test('by default the warning goes to console.warn; onWarning must be a function', (t) => {
  const warn = t.mock.method(console, 'warn', () => {});
  bandTouch(closes, { period: 4 });
  bands(closes, { period: 4, modes: ['middle'] });
  assert.equal(warn.mock.callCount(), 1);
  assert.match(warn.mock.calls[0].arguments[0], /^pavik-bands: no position can have a level: /);
  for (const call of Object.values(CALLS))
    assert.throws(() => call({ period: 4, onWarning: 'log' }), {
      name: 'TypeError',
      message: "pavik-bands: onWarning must be a function, got 'log'",
    });
});

test('formatG is C\'s %.9g, rounded from the exact value with ties to even', () => {
  // The texts of glibc's printf("%.9g") for these doubles.
  const cases = [
    [4, '4'],
    [20.25, '20.25'],
    [1.2100000381469727, '1.21000004'],
    [1249976025, '1.24997602e+09'],
    [1e10, '1e+10'],
    [999999999.5, '1e+09'],
    [999999999.4, '999999999'],
    [0.0001, '0.0001'],
    [0.00009999999999, '0.0001'],
    [1234567891, '1.23456789e+09'],
    [1.0000000015, '1'],
    [5e-324, '4.94065646e-324'],
    [1.7976931348623157e308, '1.79769313e+308'],
    [0.1, '0.1'],
    [-2.5e-7, '-2.5e-07'],
  ];
  for (const [x, want] of cases) assert.equal(formatG(x, 9), want, String(x));
});
