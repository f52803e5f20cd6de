// Reading and writing floats as text, checked against the pavik command
// line: its `sum` mode at period 2 writes every entry back as it read it
// (the window holds that entry alone), so its output is std::to_chars of
// the float that std::from_chars read.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { test } from 'node:test';

import { float32Bits, float32FromBits, formatFloat, parseFloat32, readFloat32 } from '../src/index.js';
import { csvLines, exactDecimal, pavik, pavikPath } from './support.js';

// What pavik writes for each cell: the float it reads, formatted.
function pavikEcho(cells) {
  const text = `x\n${cells.map((c) => `"${c}"`).join('\n')}\n`;
  return csvLines(pavik(['-c', 'x', '-p', '2', '-m', 'sum', '--marker', 'raw'], text))
    .slice(1)
    .map((fields) => fields[fields.length - 1]);
}

// A deterministic generator (xorshift32), so a failure can be replayed.
function random(seed) {
  let x = seed;
  return () => {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    return x >>> 0;
  };
}

// Floats from all over the range: random bits (finite), and the values
// where writing is tricky: powers of two (a closer neighbour below), the
// smallest and largest, integers around 2^24, halves that tie at the last
// digit, and numbers that read as round decimals.
function floatsToWrite() {
  const next = random(12345);
  const values = [];
  for (let i = 0; i < 6000; ++i) {
    const bits = next();
    if ((bits & 0x7f800000) === 0x7f800000) continue;
    const v = float32FromBits(bits);
    if (!Object.is(v, -0)) values.push(v);
  }
  for (let e = -149; e <= 127; ++e) {
    const p = 2 ** e;
    values.push(Math.fround(p), float32FromBits(float32Bits(p) + 1), float32FromBits(float32Bits(p) - 1));
  }
  values.push(float32FromBits(1), float32FromBits(0x7fffff), float32FromBits(0x800000));
  values.push(float32FromBits(0x7f7fffff), Math.fround(3.4e38), -Math.fround(3.4e38));
  for (let n = 16777200; n < 16777260; n += 3) values.push(Math.fround(n));
  values.push(123456792, 2097152.25, 2097152.75, 4194304.5, 1234567.5, 8388607.5);
  for (const s of ['0.1', '0.3', '1e-4', '1e-3', '100000', '1e20', '1e-40', '110.52', '9.999999', '1e+38'])
    values.push(Math.fround(Number(s)));
  for (let p = -45; p <= 38; ++p) values.push(Math.fround(10 ** p), Math.fround(2 * 10 ** p));
  return values.filter((v) => v !== 0 && Number.isFinite(v));
}

test('formatFloat writes what pavik writes, for floats from all over the range', () => {
  const values = floatsToWrite();
  const cells = values.map((v) => v.toPrecision(17));
  const expected = pavikEcho(cells);
  assert.equal(expected.length, values.length);
  const wrong = [];
  values.forEach((v, i) => {
    const got = formatFloat(v);
    if (got !== expected[i]) wrong.push(`${cells[i]}: '${got}', pavik '${expected[i]}'`);
  });
  assert.deepEqual(wrong.slice(0, 20), [], `${wrong.length} of ${values.length} differ`);
});

test('formatFloat writes the special values as std::to_chars does', () => {
  for (const [v, text] of [
    [0, '0'],
    [-0, '-0'],
    [Infinity, 'inf'],
    [-Infinity, '-inf'],
    [NaN, 'nan'],
    [0.1, '0.1'], // rounded to the float first
    [-2.5, '-2.5'],
  ])
    assert.equal(formatFloat(v), text, `formatFloat(${v})`);
});

// Decimal texts that make reading hard: halfway between two floats exactly,
// and a hair either side of halfway (the double nearest to those is the
// halfway point itself, so rounding through a double would go wrong).
function hardTexts() {
  const next = random(777);
  const texts = [];
  for (let i = 0; i < 1500; ++i) {
    const bits = next() & 0x7f7fffff;
    if ((bits & 0x7f800000) === 0x7f800000) continue;
    const lo = float32FromBits(bits);
    const hi = float32FromBits(bits + 1);
    if (!Number.isFinite(hi)) continue;
    const half = exactDecimal((lo + hi) / 2);
    const digits = half.includes('.') ? half : `${half}.`;
    texts.push(half, `${digits}000000000000000000001`);
    // Just below: the last digit of the exact text lowered, then nines.
    const below = digits.replace(/(\d)(\.?)$/, (m, d, dot) => `${Number(d) - 1}${dot}`);
    if (!/-/.test(below)) texts.push(`${below}99999999999999999999`);
  }
  // Halfway to infinity and to zero, and either side.
  const topHalf = exactDecimal(2 ** 128 - 2 ** 103);
  texts.push(topHalf.replace(/$/, '.0000000000000000000001'));
  const denormHalf = exactDecimal(2 ** -150);
  texts.push(denormHalf.replace(/$/, '0000000000001'));
  return texts;
}

function randomDecimals() {
  const next = random(4242);
  const texts = [];
  for (let i = 0; i < 3000; ++i) {
    const len = 1 + (next() % 20);
    let digits = '';
    for (let j = 0; j < len; ++j) digits += String(next() % 10);
    const point = next() % (len + 1);
    const exp = (next() % 80) - 40;
    const sign = next() % 4 === 0 ? '-' : '';
    texts.push(`${sign}${digits.slice(0, point)}.${digits.slice(point)}e${exp}`.replace(/^(-?)\.e/, '$10e'));
  }
  return texts;
}

test('parseFloat32 reads what pavik reads, to the same float', () => {
  const texts = [...hardTexts(), ...randomDecimals()];
  // pavik stops at the first cell it rejects, so send only the ones it takes.
  const accepted = texts.filter((t) => typeof readFloat32(t) === 'number');
  const expected = pavikEcho(accepted);
  const wrong = [];
  accepted.forEach((t, i) => {
    const v = parseFloat32(t);
    // pavik's sum turns -0 into 0 (0 + -0); the reading keeps the sign.
    const got = formatFloat(v === 0 ? 0 : v);
    if (got !== expected[i]) wrong.push(`${t}: ${got}, pavik ${expected[i]}`);
  });
  assert.deepEqual(wrong.slice(0, 20), [], `${wrong.length} of ${accepted.length} differ`);
  // And the ones rejected here are rejected by pavik too.
  const rejected = texts.filter((t) => typeof readFloat32(t) !== 'number');
  for (const t of rejected.slice(0, 50)) assert.throws(() => pavikEcho([t]), undefined, t);
});

test('cells pavik rejects are rejected with its reason', () => {
  const dir = mkdtempSync(join(tmpdir(), 'pavik-bands-'));
  const cases = [
    'abc', '', '   ', '+', '--1', '1e', '0x10', '1_0', '1,0', '1.2.3', 'e5', '.', '-', 'infin',
    '1e39', '-1e39', '3.40282357e38', '1e-46', '7e-46', '- 1', '1 2',
  ];
  for (const cell of cases) {
    const file = join(dir, 'cell.csv');
    writeFileSync(file, `x\n"${cell}"\n`);
    let message = '';
    try {
      execFileSync(pavikPath(), [file, '-c', 'x'], { stdio: 'pipe' });
    } catch (err) {
      message = err.stderr.toString();
    }
    const reason = readFloat32(cell);
    assert.equal(typeof reason, 'string', `'${cell}' should be rejected`);
    assert.ok(message.trimEnd().endsWith(`'${cell}' ${reason}`), `'${cell}': pavik says ${message}`);
    assert.throws(() => parseFloat32(cell), { name: 'RangeError', message: `'${cell}' ${reason}` });
  }
});

test('cells that pavik accepts besides plain decimals', () => {
  const cells = ['.5', '5.', '-.5', '+1', ' 2 ', '\t3\t', 'inf', '-INF', 'Infinity', '1e+5', '1E-3', '007', '0e99', '-0.0', '1e-45', '7.1e-46'];
  const expected = pavikEcho(cells);
  cells.forEach((cell, i) => {
    const v = parseFloat32(cell);
    // pavik's sum turns -0 into 0 (0 + -0); the reading keeps the sign.
    assert.equal(formatFloat(v === 0 ? 0 : v), expected[i], cell);
  });
  for (const nan of ['nan', 'NaN', '-nan', 'nan(123)', 'NAN(abc_1)']) assert.ok(Number.isNaN(parseFloat32(nan)), nan);
  assert.ok(Object.is(parseFloat32('-0'), -0));
});

test('one sign only: a "+" before a sign is not a number', () => {
  for (const cell of ['+-5', '+-0', '+-inf', '+-nan', '++5', '-+5', '--5', ' +-1e3 '])
    assert.equal(readFloat32(cell), 'is not a number', cell);
  for (const [cell, value] of [['+5', 5], ['-5', -5], [' +inf', Infinity], ['+.5', 0.5]])
    assert.equal(parseFloat32(cell), value, cell);
});

// A long cell is read in one pass: a pattern that backtracks took minutes on
// a million digits that end badly. The bound only catches such a hang.
test('a cell of a million digits is read in linear time', () => {
  const digits = '9'.repeat(1e6);
  const started = performance.now();
  assert.equal(readFloat32(`${digits}x`), 'is not a number');
  assert.equal(readFloat32(`${digits}e`), 'is not a number');
  assert.equal(readFloat32(`1e${digits}`), 'is out of the range of a 32-bit float');
  assert.equal(readFloat32(digits), 'is out of the range of a 32-bit float');
  // Many zeros on either side of the point do not change the value.
  assert.equal(readFloat32(`0.${'0'.repeat(1e6)}15e1000001`), Math.fround(1.5));
  assert.equal(readFloat32(`${'0'.repeat(1e6)}2.5${'0'.repeat(1e6)}`), 2.5);
  // Halfway between two floats, with the digit that tips it a million
  // digits on: 1 + 2^-24 (exactly halfway between 1 and the float after it).
  const half = '1.000000059604644775390625';
  assert.equal(float32Bits(readFloat32(`${half}${'0'.repeat(1e6)}1`)), float32Bits(1) + 1);
  assert.equal(float32Bits(readFloat32(`${half}${'0'.repeat(1e6)}`)), float32Bits(1));
  const seconds = (performance.now() - started) / 1000;
  assert.ok(seconds < 10, `${seconds} s`);
});

test('messages cut a long cell and show control characters as pavik does', () => {
  const cells = ['x'.repeat(100), `${'é'.repeat(40)}!`, `${'a'.repeat(59)}é`, 'a\tb', '1\u00012', `${'7'.repeat(70)}.5.`];
  for (const cell of cells) {
    const file = join(mkdtempSync(join(tmpdir(), 'pavik-bands-')), 'cell.csv');
    writeFileSync(file, `x\n"${cell}"\n`);
    let message = '';
    try {
      execFileSync(pavikPath(), [file, '-c', 'x'], { stdio: 'pipe' });
    } catch (err) {
      message = err.stderr.toString().trimEnd();
    }
    let mine = '';
    try {
      parseFloat32(cell);
    } catch (err) {
      mine = err.message;
    }
    assert.ok(mine.length < 200 && message.endsWith(`: ${mine}`), `page: ${mine}\npavik: ${message}`);
  }
});
