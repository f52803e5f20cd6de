// Fuzzing parseFloat32 with texts from a seeded generator: every reading
// must agree with an exact reference (BigInt arithmetic, written apart from
// the reader), fail only with the reader's RangeError, and take well under a
// second however long the text.
//
//   node js/test/fuzz-float32.js [--seconds 10] [--seed 1]
//
// The same seed gives the same texts in the same order; a longer run goes
// further down the same sequence. A failure prints the seed, the case
// number and the text (also saved as JSON in the temporary folder).
import { writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { float32Bits, float32FromBits, parseFloat32 } from '../src/float32.js';
import { exactDecimal } from './support.js';

const SLOW_MS = 1000;

export function options(argv) {
  const get = (name, fallback) => {
    const i = argv.indexOf(`--${name}`);
    return i === -1 ? fallback : Number(argv[i + 1]);
  };
  return { seconds: get('seconds', 10), seed: get('seed', 1) };
}

/**
 * Runs a fuzzer for `seconds`: the cases of `next(seed)`, each given to
 * `check`, which returns null or what is wrong. The first problem prints the
 * seed, the case number and its text (`textOf`; also saved as JSON in the
 * temporary folder) and ends the process with status 1; else the
 * `summary` of how many cases ran and how many of them were `counted`.
 */
export function runFuzzer(name, { seconds, seed }, { next, check, textOf, counted, summary }) {
  const make = next(seed);
  const until = performance.now() + seconds * 1000;
  let count = 0;
  let kept = 0;
  while (performance.now() < until) {
    const item = make();
    ++count;
    const problem = check(item);
    if (problem !== null) {
      const text = textOf(item);
      const file = join(tmpdir(), `${name}-seed${seed}-case${count}.json`);
      writeFileSync(file, JSON.stringify({ seed, case: count, text }));
      const shown =
        text.length > 300 ? `${JSON.stringify(text.slice(0, 300))}… (${text.length} characters)` : JSON.stringify(text);
      console.error(`${name}: seed ${seed}, case ${count}: ${shown}: ${problem} (saved in ${file})`);
      process.exit(1);
    }
    if (counted(item)) ++kept;
  }
  console.log(`${name}: seed ${seed}: ${summary(count, kept, seconds)}`);
}

/** A small seeded generator (mulberry32): uniform integers and picks. */
export function generator(seed) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const int = (n) => Math.floor(next() * n);
  const pick = (list) => list[int(list.length)];
  return { next, int, pick };
}

// ---- The reference: what the text means, and its float, exactly. ----

const OUT_OF_RANGE = 'is out of the range of a 32-bit float';

// The float nearest to n * 10^e (n > 0, BigInt), ties to even, or null when
// it is out of range (rounds to infinity, or to zero though n > 0).
function roundToFloat(n, e) {
  const digits = n.toString().length;
  if (digits + e > 40) return null; // at least 1e39
  if (digits + e < -46) return null; // below 1e-46: rounds to zero
  let num = n;
  let den = 1n;
  if (e >= 0) num *= 10n ** BigInt(e);
  else den = 10n ** BigInt(-e);
  // Binary exponent b with 2^23 <= num / den / 2^b < 2^24, at least -149.
  let b = num.toString(2).length - den.toString(2).length - 24;
  const scaled = (k) => (k >= 0 ? [num, den << BigInt(k)] : [num << BigInt(-k), den]);
  for (;;) {
    const [p, q] = scaled(b);
    if (p >= q << 24n) ++b;
    else if (p < q << 23n && b > -149) --b;
    else break;
  }
  b = Math.max(b, -149);
  const [p, q] = scaled(b);
  let m = p / q;
  const twice = 2n * (p - m * q);
  if (twice > q || (twice === q && (m & 1n) === 1n)) ++m;
  if (m === 0n) return null;
  const value = Number(m) * 2 ** b;
  if (value >= 2 ** 128) return null;
  return value; // exact in a double, and a float
}

/** What the reader must give: a float, or the reason for refusing the text. */
export function reference(text) {
  let t = text.replace(/^[ \t]+/, '');
  // Trailing blanks by hand: /[ \t]+$/ is slow on a long run of blanks
  // followed by something else.
  let end = t.length;
  while (end > 0 && (t[end - 1] === ' ' || t[end - 1] === '\t')) --end;
  t = t.slice(0, end);
  if (t === '') return 'is empty';
  if (t.startsWith('+')) {
    t = t.slice(1);
    // One sign only, and a sign alone is no number (as pavik reads cells).
    if (t === '' || t.startsWith('-')) return 'is not a number';
  }
  const m = /^(-?)(\d*)(?:\.(\d*))?(?:[eE]([+-]?\d+))?$/.exec(t);
  if (m === null || m[2] + (m[3] ?? '') === '') {
    const sign = t.startsWith('-') ? -1 : 1;
    if (/^-?inf(inity)?$/i.test(t)) return sign * Infinity;
    if (/^-?nan(\([0-9A-Za-z_]*\))?$/i.test(t)) return NaN;
    return 'is not a number';
  }
  const negative = m[1] === '-';
  const digits = (m[2] + (m[3] ?? '')).replace(/^0+/, '');
  if (digits === '') return negative ? -0 : 0;
  // An exponent too long for a Number is far beyond the range either way.
  let exponent = 0;
  if (m[4] !== undefined) {
    const magnitude = m[4].replace(/^[+-]/, '').replace(/^0+/, '');
    exponent = (m[4].startsWith('-') ? -1 : 1) * (magnitude.length > 15 ? 1e15 : Number(magnitude));
  }
  const value = roundToFloat(BigInt(digits), exponent - (m[3] ?? '').length);
  if (value === null) return OUT_OF_RANGE;
  return negative ? -value : value;
}

// ---- Texts to read. ----

export function texts(seed) {
  const r = generator(seed);
  const digits = (n) => {
    let s = '';
    for (let i = 0; i < n; ++i) s += String(r.int(10));
    return s;
  };
  const length = () => (r.int(50) === 0 ? r.int(5000) : r.int(25));
  const pieces = [
    () => r.pick(['', '', '', '+', '-', '+-', '-+', '++', '--']),
    () => digits(length()),
    () => r.pick(['.', '.', '', '..']),
    () => digits(length()),
    () => {
      if (r.int(3) === 0) return '';
      const mark = r.pick(['e', 'E', 'e+', 'e-', 'E-', 'e--', 'x']);
      return mark + digits(r.int(4) === 0 ? r.int(30) : r.int(3));
    },
  ];
  const words = ['inf', 'INF', 'Infinity', 'infinit', 'nan', 'NaN', 'nan()', 'nan(a_1)', 'nan(a-1)', 'nan(', 'in', 'nanx'];
  words.push('0x10', '1_0');
  const junk = [' ', '\t', '\n', '\r', '\u00a0', 'a', ',', '"', '\u0000', 'é', '\ud83d\ude00'];
  junk.push('0', '5', '.', 'e', '+', '-');

  // Halfway between two floats, or a hair either side, where reading through
  // a double alone goes wrong.
  function halfway() {
    const bits = r.int(0x7f7fffff);
    const lo = float32FromBits(bits);
    const hi = float32FromBits(bits + 1);
    let text = exactDecimal((lo + hi) / 2);
    if (!text.includes('.')) text += '.';
    const tail = r.pick(['', `${'0'.repeat(r.int(40))}1`, '0'.repeat(r.int(40))]);
    return `${r.pick(['', '-', '+'])}${text}${tail}`;
  }

  // A long text that must fail (or succeed) in linear time.
  function long() {
    const n = 1000 + r.int(200000);
    const run = r.pick(['9', '0', ' ', '\t', '.', 'e', '-']).repeat(n);
    return r.pick([
      `${run}x`,
      `1${run}`,
      `${run}1`,
      `${run}e`,
      ` ${run} `,
      `1e${'9'.repeat(n)}`,
      `0.${'0'.repeat(n)}1e${n}`,
      `nan(${'a'.repeat(n)}`,
    ]);
  }

  function mutate(text) {
    const at = r.int(text.length + 1);
    switch (r.int(4)) {
      case 0:
        return text.slice(0, at) + r.pick(junk) + text.slice(at);
      case 1:
        return text.slice(0, at) + text.slice(at + 1);
      case 2:
        return text.slice(0, at) + text.slice(at, at + r.int(8)).repeat(r.int(4)) + text.slice(at);
      default:
        return `${r.pick(['', ' ', '\t', '  '])}${text}${r.pick(['', ' ', '\t', '  '])}`;
    }
  }

  return function nextText() {
    let text;
    const kind = r.int(100);
    if (kind < 45) text = pieces.map((p) => p()).join('');
    else if (kind < 65) text = halfway();
    else if (kind < 75) text = `${r.pick(['', '-', '+', '+-'])}${r.pick(words)}`;
    else if (kind < 80) text = long();
    else text = Math.fround(r.next() * 10 ** (r.int(90) - 45)).toPrecision(1 + r.int(12));
    for (let k = r.int(3); k > 0; --k) text = mutate(text);
    return text;
  };
}

// ---- The run. ----

// What is wrong with the reading of `text`, or null; `want` is the reference's.
function check(text, want) {
  const started = performance.now();
  let got;
  try {
    got = parseFloat32(text);
  } catch (err) {
    if (!(err instanceof RangeError)) return `threw ${err?.name}: ${err?.message}`;
    got = err.message;
  }
  const ms = performance.now() - started;
  if (ms > SLOW_MS) return `took ${ms.toFixed(0)} ms`;
  if (typeof want === 'string') {
    if (typeof got === 'number') return `read as ${got}, but the text ${want}`;
    if (!got.endsWith(` ${want}`)) return `refused with '${got}', but the text ${want}`;
    if (got.length > 400) return `a message of ${got.length} characters`;
    return null;
  }
  if (typeof got !== 'number') return `refused with '${got}', but it reads as ${want}`;
  // Bits, so that -0 and 0 differ.
  if (Number.isNaN(want) ? !Number.isNaN(got) : float32Bits(got) !== float32Bits(want))
    return `read as ${got}, but it is ${want}`;
  return null;
}

function main() {
  // Each case: a text and what the reference reads in it.
  const cases = (seed) => {
    const next = texts(seed);
    return () => {
      const text = next();
      return { text, want: reference(text) };
    };
  };
  runFuzzer('fuzz-float32', options(process.argv), {
    next: cases,
    check: ({ text, want }) => check(text, want),
    textOf: ({ text }) => text,
    counted: ({ want }) => typeof want === 'number',
    summary: (count, counted, seconds) =>
      `${count} texts in ${seconds} s (${counted} numbers), all as the reference reads them`,
  });
}

if (process.argv[1] && import.meta.url === new URL(`file://${process.argv[1]}`).href) main();
