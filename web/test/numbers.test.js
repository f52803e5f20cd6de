// How the page writes a number: rounded from the float's exact value (never
// from its shortest text, which would round a second time), and which band
// a close is already beyond.
import assert from 'node:assert/strict';
import { before, test } from 'node:test';

import { init } from 'pavik-bands';
import { beyondBand, levelDecimals, roundedText } from '../src/numbers.js';

before(() => init());

test('rounded text', () => {
  const f = Math.fround;
  const cases = [
    [f(1.005), 2, '1.00'], // the float is 1.00499999…: its text "1.005" would round up
    [f(2.345), 2, '2.35'], // the float is 2.34500002…: up
    [f(0.125), 2, '0.13'], // a true half: away from zero
    [f(-0.125), 2, '-0.13'],
    [f(-0.001), 2, '-0.00'], // the sign stays: below the upper level is beyond it
    [f(123.456), 4, '123.4560'],
    [f(123.456), null, '123.456'], // prices not plain decimals: the exact text
    [f(1e-7), 8, '0.00000010'],
    [NaN, 2, ''],
    [Infinity, 2, ''],
  ];
  for (const [v, decimals, want] of cases) assert.equal(roundedText(v, decimals), want, `${v} to ${decimals}`);
});

test('decimals of a level: the prices\', at least two', () => {
  assert.deepEqual([null, 0, 1, 2, 4, 8].map(levelDecimals), [null, 2, 2, 2, 4, 8]);
});

test('a close already beyond a band', () => {
  const cases = [
    [-0.5, -10, 'upper'],
    [10, 0.5, 'lower'],
    [0, 0, null], // on the level: not beyond it
    [3, -2, null],
    [NaN, NaN, null], // no level
  ];
  for (const [upperPct, lowerPct, want] of cases) assert.equal(beyondBand(upperPct, lowerPct), want, `${upperPct}, ${lowerPct}`);
});
