// Text to 32-bit float and back, exactly as the pavik command line reads and
// writes cells: correctly rounded reading, and the shortest text that reads
// back as the same float.
//
// JavaScript numbers are doubles. Reading "d" as Math.fround(Number(d))
// rounds twice; that differs from one correct rounding only when the double
// lands exactly halfway between two floats while d does not, and then an
// exact comparison settles it. Writing needs the shortest digits of the float
// (not of the double), which is done here exactly with BigInt.
//
// Cells come from files anyone may write, a million digits long: the text
// is scanned once, by hand (a pattern such as \d+\.?\d* backtracks on a
// long run of digits that ends badly), and nothing here takes more than
// linear time in its length.

import { quoted } from './messages.js';

const f32 = new Float32Array(1);
const u32 = new Uint32Array(f32.buffer);

/** The bit pattern of a number rounded to a 32-bit float. */
export function float32Bits(value) {
  f32[0] = value;
  return u32[0];
}

/** The 32-bit float with bit pattern `bits`. */
export function float32FromBits(bits) {
  u32[0] = bits;
  return f32[0];
}

/**
 * Reads a cell as a 32-bit float, correctly rounded. Spaces and tabs around
 * it are ignored, and so is one leading '+' (but not one before a '-');
 * "inf", "infinity" and "nan" (any case, with a sign) count as numbers.
 * Throws a RangeError whose message says what is wrong with the cell,
 * quoted as given (cut to a readable length): "'abc' is not a number".
 */
export function parseFloat32(text) {
  const value = readFloat32(text);
  if (typeof value === 'string') throw new RangeError(`${quoted(text)} ${value}`);
  return value;
}

/**
 * The same reading without throwing: the float, or the reason it is not one
 * ("is empty", "is not a number", "is out of the range of a 32-bit float").
 */
export function readFloat32(text) {
  const s = String(text);
  let a = 0;
  let b = s.length;
  while (a < b && isBlank(s.charCodeAt(a))) ++a;
  while (b > a && isBlank(s.charCodeAt(b - 1))) --b;
  if (a === b) return 'is empty';
  const plus = s.charCodeAt(a) === PLUS;
  if (plus) ++a;
  // One sign only, and a sign is no number: "+-5" is not -5, "+" not empty.
  if (plus && (a === b || s.charCodeAt(a) === MINUS)) return 'is not a number';
  const number = scanDecimal(s, a, b);
  if (number === null) return readWord(s.slice(a, b));
  const body = s.slice(a, b);
  const d = Number(body);
  let f = Math.fround(d);
  if (f !== d && Number.isFinite(d)) f = settleHalfway(number, d, f);
  if (!Number.isFinite(f)) return 'is out of the range of a 32-bit float';
  if (f === 0 && !number.zero) return 'is out of the range of a 32-bit float';
  return f;
}

const PLUS = 43;
const MINUS = 45;
const DOT = 46;
const isBlank = (c) => c === 32 || c === 9;
const isDigit = (c) => c >= 48 && c <= 57;

// A decimal in s[a, b): an optional '-', digits with at most one point
// (at least one digit), an optional exponent of 'e' or 'E', a sign and
// digits. Returns where its parts are, or null when s[a, b) is not one:
// { negative, intStart, intEnd, fracStart, fracEnd, exponent, zero }.
function scanDecimal(s, a, b) {
  let p = a;
  const negative = s.charCodeAt(p) === MINUS;
  if (negative) ++p;
  const intStart = p;
  let zero = true;
  for (; p < b && isDigit(s.charCodeAt(p)); ++p) if (s.charCodeAt(p) !== 48) zero = false;
  const intEnd = p;
  let fracStart = p;
  let fracEnd = p;
  if (p < b && s.charCodeAt(p) === DOT) {
    fracStart = ++p;
    for (; p < b && isDigit(s.charCodeAt(p)); ++p) if (s.charCodeAt(p) !== 48) zero = false;
    fracEnd = p;
  }
  if (intEnd === intStart && fracEnd === fracStart) return null;
  let exponent = 0;
  if (p < b && (s.charCodeAt(p) | 32) === 101 /* e */) {
    ++p;
    const sign = s.charCodeAt(p);
    if (sign === PLUS || sign === MINUS) ++p;
    const digits = p;
    // Past 10^15 the exponent is beyond every float either way; the text
    // may go on, but the value stops growing.
    for (; p < b && isDigit(s.charCodeAt(p)); ++p)
      if (exponent < 1e15) exponent = exponent * 10 + (s.charCodeAt(p) - 48);
    if (p === digits) return null;
    if (sign === MINUS) exponent = -exponent;
  }
  if (p !== b) return null;
  return { negative, intStart, intEnd, fracStart, fracEnd, exponent, zero, text: s };
}

// "inf", "infinity", "nan" or "nan(" letters, digits, '_' ")", any case and
// with an optional '-'; otherwise why the word is not a number.
function readWord(word) {
  const negative = word.charCodeAt(0) === MINUS;
  const w = negative ? word.slice(1) : word;
  if (w.length <= 8) {
    const lower = w.toLowerCase();
    if (lower === 'inf' || lower === 'infinity') return negative ? -Infinity : Infinity;
  }
  if (w.length >= 3 && w.slice(0, 3).toLowerCase() === 'nan') {
    if (w.length === 3) return NaN;
    if (w.charCodeAt(3) === 40 /* ( */ && w.charCodeAt(w.length - 1) === 41 /* ) */) {
      let i = 4;
      while (i < w.length - 1 && isNanChar(w.charCodeAt(i))) ++i;
      if (i === w.length - 1) return NaN;
    }
  }
  return 'is not a number';
}

function isNanChar(c) {
  return isDigit(c) || (c >= 65 && c <= 90) || (c >= 97 && c <= 122) || c === 95;
}

// d = Number(text) is the double nearest to the decimal, and f = fround(d).
// The decimal rounds to f as well unless d is exactly halfway between two
// floats (then d itself is a double, and the decimal may lie on either side
// of it): compare the decimal with d exactly.
function settleHalfway(number, d, f) {
  const other = neighbourToward(f, d);
  // Halfway between FLT_MAX and 2^128 (where rounding goes to infinity) when
  // f is infinite; the two floats' sum is exact in double otherwise.
  const halfway = Number.isFinite(f)
    ? (f + other) / 2
    : Math.sign(f) * (2 ** 128 - 2 ** 103);
  if (halfway !== d) return f;
  const cmp = compareMagnitudes(decimalDigits(number), doubleDigits(d));
  if (cmp === 0) return f; // a true tie: fround rounded it to even
  // The decimal is beyond d (away from zero) or short of it.
  const far = Math.abs(f) > Math.abs(other) ? f : other;
  const near = far === f ? other : f;
  return cmp > 0 ? far : near;
}

// The float next to f in the direction of x (x is not f).
function neighbourToward(f, x) {
  if (!Number.isFinite(f)) {
    // x was rounded to infinity: the float below it is FLT_MAX.
    return f > 0 ? float32FromBits(0x7f7fffff) : float32FromBits(0xff7fffff);
  }
  const bits = float32Bits(f);
  if (f === 0) return x > 0 ? float32FromBits(1) : float32FromBits(0x80000001);
  const up = (x > f) === (f > 0);
  return float32FromBits(up ? bits + 1 : bits - 1);
}

// A positive decimal as 0.digits times 10^point: the significant digits
// (no zeros at either end; '' for zero) and where the point goes.

// The magnitude of a scanned decimal text, in that form.
function decimalDigits({ text, intStart, intEnd, fracStart, fracEnd, exponent }) {
  const all = text.slice(intStart, intEnd) + text.slice(fracStart, fracEnd);
  let first = 0;
  while (first < all.length && all.charCodeAt(first) === 48) ++first;
  let last = all.length;
  while (last > first && all.charCodeAt(last - 1) === 48) --last;
  return { digits: all.slice(first, last), point: intEnd - intStart + exponent - first };
}

// The exact magnitude of a finite nonzero double, in that form (at most a
// few hundred digits for the values that reach here).
function doubleDigits(d) {
  const view = new DataView(new ArrayBuffer(8));
  view.setFloat64(0, Math.abs(d));
  const hi = view.getUint32(0);
  const lo = view.getUint32(4);
  const biased = (hi >>> 20) & 0x7ff;
  let mant = (BigInt(hi & 0xfffff) << 32n) | BigInt(lo);
  let exp;
  if (biased === 0) {
    exp = -1074;
  } else {
    mant |= 1n << 52n;
    exp = biased - 1075;
  }
  // mant * 2^exp = mant * 5^-exp / 10^-exp when exp < 0.
  const integer = exp >= 0 ? mant << BigInt(exp) : mant * 5n ** BigInt(-exp);
  const all = integer.toString();
  const point = all.length + Math.min(exp, 0);
  let last = all.length;
  while (last > 0 && all.charCodeAt(last - 1) === 48) --last;
  return { digits: all.slice(0, last), point };
}

// -1, 0 or 1 as the decimal x is below, equal to or above y (both in the
// form above, both nonzero).
function compareMagnitudes(x, y) {
  if (x.point !== y.point) return x.point < y.point ? -1 : 1;
  const n = Math.min(x.digits.length, y.digits.length);
  for (let i = 0; i < n; ++i) {
    const dx = x.digits.charCodeAt(i);
    const dy = y.digits.charCodeAt(i);
    if (dx !== dy) return dx < dy ? -1 : 1;
  }
  return Math.sign(x.digits.length - y.digits.length);
}

/**
 * A number rounded to a 32-bit float, written as the pavik command line
 * writes it (C++ std::to_chars of the float): the fewest characters that read
 * back as the same float, plain or with an exponent, whichever is shorter
 * (plain on a tie), and of equally short texts the nearest. "nan", "inf",
 * "-inf", "-0" for the special values.
 */
export function formatFloat(value) {
  const v = Math.fround(value);
  if (Number.isNaN(v)) return 'nan';
  if (v === Infinity) return 'inf';
  if (v === -Infinity) return '-inf';
  if (v === 0) return Object.is(v, -0) ? '-0' : '0';
  const sign = v < 0 ? '-' : '';
  const { digits, exponent } = shortestDigits(Math.abs(v));
  // The value is digits[0].digits[1..] times 10^exponent.
  const n = digits.length;
  const sci =
    digits[0] +
    (n > 1 ? '.' + digits.slice(1) : '') +
    'e' +
    (exponent < 0 ? '-' : '+') +
    String(Math.abs(exponent)).padStart(2, '0');
  let fixed;
  if (exponent < 0) {
    fixed = '0.' + '0'.repeat(-exponent - 1) + digits;
  } else if (n <= exponent + 1) {
    // An integer: written exactly (the float is an integer here), which is
    // as short as the shortest digits padded with zeros, and nearer.
    fixed = BigInt(Math.abs(v)).toString();
  } else {
    fixed = digits.slice(0, exponent + 1) + '.' + digits.slice(exponent + 1);
  }
  return sign + (fixed.length <= sci.length ? fixed : sci);
}

// The shortest decimal digits that read back as the positive float v, the
// nearest to v among equally short ones (ties to an even last digit), and
// the decimal exponent of the first digit.
function shortestDigits(v) {
  // v = m * 2^e exactly; the floats next to it bound the texts that read
  // back as v: halfway to each neighbour, inclusive when m is even (a text
  // exactly halfway reads as the even one).
  const bits = float32Bits(v);
  const biased = bits >>> 23;
  let m = bits & 0x7fffff;
  let e;
  if (biased === 0) {
    e = -149;
  } else {
    m |= 0x800000;
    e = biased - 150;
  }
  // Bounds as (2^shift)-scaled integers: lo = (4m - below) * 2^(e-2), ...
  const lowerGapHalf = m === 0x800000 && biased > 1 ? 1n : 2n;
  const M = BigInt(m);
  const scaleExp = e - 2;
  const lo = 4n * M - lowerGapHalf;
  const mid = 4n * M;
  const hi = 4n * M + 2n;
  const inclusive = (m & 1) === 0;
  let e10 = Math.floor(Math.log10(v));
  // log10 may be off by one near powers of ten; fix it exactly.
  if (compareScaled(mid, scaleExp, 1n, e10) < 0) --e10;
  else if (compareScaled(mid, scaleExp, 1n, e10 + 1) >= 0) ++e10;
  for (let p = 1; p <= 9; ++p) {
    const s = e10 - p + 1; // candidate texts: n * 10^s
    const nLo = divideToInteger(lo, scaleExp, s, inclusive ? 'ceil' : 'above');
    const nHi = divideToInteger(hi, scaleExp, s, inclusive ? 'floor' : 'below');
    if (nLo > nHi) continue;
    let n = nearestInteger(mid, scaleExp, s);
    if (n < nLo) n = nLo;
    if (n > nHi) n = nHi;
    let digits = n.toString();
    let exponent = s + digits.length - 1;
    digits = digits.replace(/0+$/, '');
    return { digits, exponent };
  }
  throw new Error('unreachable: nine digits always suffice for a float');
}

// x * 2^a compared with y * 10^b (x, y positive BigInt).
function compareScaled(x, a, y, b) {
  let left = x;
  let right = y;
  if (a >= 0) left <<= BigInt(a);
  else right <<= BigInt(-a);
  if (b >= 0) right *= 10n ** BigInt(b);
  else left *= 10n ** BigInt(-b);
  return left < right ? -1 : left > right ? 1 : 0;
}

// (x * 2^a) / 10^s as num / den.
function fraction(x, a, s) {
  let num = x;
  let den = 1n;
  if (a >= 0) num <<= BigInt(a);
  else den <<= BigInt(-a);
  if (s >= 0) den *= 10n ** BigInt(s);
  else num *= 10n ** BigInt(-s);
  return { num, den };
}

// The least integer >= (ceil) or > (above), or the greatest <= (floor) or
// < (below), of (x * 2^a) / 10^s.
function divideToInteger(x, a, s, how) {
  const { num, den } = fraction(x, a, s);
  const q = num / den;
  const exact = q * den === num;
  switch (how) {
    case 'ceil':
      return exact ? q : q + 1n;
    case 'above':
      return q + 1n;
    case 'floor':
      return q;
    default:
      return exact ? q - 1n : q;
  }
}

// The integer nearest to (x * 2^a) / 10^s, ties to even.
function nearestInteger(x, a, s) {
  const { num, den } = fraction(x, a, s);
  const q = num / den;
  const twice = 2n * (num - q * den);
  if (twice > den || (twice === den && q % 2n === 1n)) return q + 1n;
  return q;
}
