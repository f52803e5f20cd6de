// Text to 32-bit float and back, exactly as the pavik command line reads and
// writes cells: correctly rounded reading, and the shortest text that reads
// back as the same float.
//
// JavaScript numbers are doubles. Reading "d" as Math.fround(Number(d))
// rounds twice; that differs from one correct rounding only when the double
// lands exactly halfway between two floats while d does not, and then an
// exact comparison settles it. Writing needs the shortest digits of the float
// (not of the double), which is done here exactly with BigInt.

const NUMBER = /^-?(?:\d+\.?\d*|\.\d+)(?:[eE][+-]?\d+)?$/;
const INFINITY = /^(-?)inf(?:inity)?$/i;
const NOT_A_NUMBER = /^-?nan(?:\([0-9A-Za-z_]*\))?$/i;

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
 * it and a leading '+' are ignored; "inf", "infinity" and "nan" (any case,
 * with a sign) count as numbers. Throws a RangeError whose message says what
 * is wrong with the cell, quoted as given: "'abc' is not a number".
 */
export function parseFloat32(text) {
  const value = readFloat32(text);
  if (typeof value === 'string')
    throw new RangeError(`'${text}' ${value}`);
  return value;
}

/**
 * The same reading without throwing: the float, or the reason it is not one
 * ("is empty", "is not a number", "is out of the range of a 32-bit float").
 */
export function readFloat32(text) {
  let s = String(text);
  if (s.length === 0) return 'is empty';
  // Fast path for plain numbers: no trimming needed.
  let c = s.charCodeAt(0);
  if (c === 32 || c === 9 || s.charCodeAt(s.length - 1) <= 32) {
    s = trimSpacesAndTabs(s);
    if (s.length === 0) return 'is empty';
    c = s.charCodeAt(0);
  }
  if (c === 43 /* + */) {
    s = s.slice(1);
    if (s.length === 0) return 'is empty';
  }
  if (!NUMBER.test(s)) {
    const inf = INFINITY.exec(s);
    if (inf) return inf[1] ? -Infinity : Infinity;
    if (NOT_A_NUMBER.test(s)) return NaN;
    return 'is not a number';
  }
  const d = Number(s);
  let f = Math.fround(d);
  if (f !== d && Number.isFinite(d)) f = settleHalfway(s, d, f);
  if (!Number.isFinite(f)) return 'is out of the range of a 32-bit float';
  if (f === 0 && !isZeroText(s)) return 'is out of the range of a 32-bit float';
  return f;
}

function trimSpacesAndTabs(s) {
  let a = 0;
  let b = s.length;
  while (a < b && (s[a] === ' ' || s[a] === '\t')) ++a;
  while (b > a && (s[b - 1] === ' ' || s[b - 1] === '\t')) --b;
  return s.slice(a, b);
}

function isZeroText(s) {
  for (let i = 0; i < s.length; ++i) {
    const ch = s[i];
    if (ch === 'e' || ch === 'E') break;
    if (ch >= '1' && ch <= '9') return false;
  }
  return true;
}

// d = Number(s) is the double nearest to the decimal s, and f = fround(d).
// The decimal rounds to f as well unless d is exactly halfway between two
// floats (then d itself is a double, and the decimal may lie on either side
// of it): compare the decimal with d exactly.
function settleHalfway(s, d, f) {
  const other = neighbourToward(f, d);
  // Halfway between FLT_MAX and 2^128 (where rounding goes to infinity) when
  // f is infinite; the two floats' sum is exact in double otherwise.
  const halfway = Number.isFinite(f)
    ? (f + other) / 2
    : Math.sign(f) * (2 ** 128 - 2 ** 103);
  if (halfway !== d) return f;
  const cmp = compareDecimalWith(s, d);
  if (cmp === 0) return f; // a true tie: fround rounded it to even
  // The decimal is beyond d (away from zero) or short of it.
  const away = cmp > 0 === d > 0;
  const far = Math.abs(f) > Math.abs(other) ? f : other;
  const near = far === f ? other : f;
  return away ? far : near;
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

// -1, 0 or 1 as the decimal text s is below, equal to or above the double d.
function compareDecimalWith(s, d) {
  const a = decimalFraction(s);
  const b = doubleFraction(d);
  const left = a.num * b.den;
  const right = b.num * a.den;
  return left < right ? -1 : left > right ? 1 : 0;
}

// The exact value of a decimal text as num / den, BigInt.
function decimalFraction(s) {
  const m = /^(-?)(\d*)\.?(\d*)(?:[eE]([+-]?\d+))?$/.exec(s);
  const digits = (m[2] + m[3]).replace(/^0+/, '') || '0';
  const exp = (m[4] ? Number(m[4]) : 0) - m[3].length;
  let num = BigInt(digits);
  let den = 1n;
  if (exp >= 0) num *= 10n ** BigInt(exp);
  else den = 10n ** BigInt(-exp);
  return { num: m[1] ? -num : num, den };
}

// The exact value of a finite double as num / den, BigInt.
function doubleFraction(d) {
  const view = new DataView(new ArrayBuffer(8));
  view.setFloat64(0, d);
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
  if (hi >>> 31) mant = -mant;
  return exp >= 0
    ? { num: mant << BigInt(exp), den: 1n }
    : { num: mant, den: 1n << BigInt(-exp) };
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
