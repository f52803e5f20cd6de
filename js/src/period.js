// The warning for a period too short for its band width, where none of the
// modes asked for that give levels can have one: the module decides it
// (src/band_period.h, through the WebAssembly module); this file words it
// as pavik and Python do.

import { noLevelPossible, smallestPeriodWithLevels } from './module.js';

/**
 * Calls `warn` with the warning when one of `modes` (an Int32Array) gives
 * touch levels and period n with deviations k (a float) leaves no position
 * one; nothing otherwise.
 */
export function warnIfNoLevel(n, k, modes, warn) {
  if (!noLevelPossible(n, k, modes)) return;
  const smallest = smallestPeriodWithLevels(k);
  const tail = smallest === null ? 'no period has levels' : `the smallest period that has levels is ${smallest}`;
  warn(`pavik-bands: no position can have a level: k\u00b2 (${formatG(k * k, 9)}) \u2265 N \u2212 1 (${n - 1}); ${tail}`);
}

/**
 * A double as C's printf writes it with "%.<digits>g": `digits` significant
 * digits, rounded from its exact value with ties to even (a k of 35355 has
 * k² = 1249976025, written 1.24997602e+09), trailing zeros dropped, and an
 * exponent of at least two digits when the first digit's place is below
 * 10^-4 or at 10^digits or above.
 */
export function formatG(x, digits) {
  if (Number.isNaN(x)) return 'nan';
  if (!Number.isFinite(x)) return x < 0 ? '-inf' : 'inf';
  const sign = x < 0 || Object.is(x, -0) ? '-' : '';
  if (x === 0) return `${sign}0`;
  const { integer, scale } = exactDecimal(Math.abs(x));
  // The value is integer / 10^scale; round its decimal digits.
  const text = integer.toString();
  let exponent = text.length - 1 - scale;
  let kept = BigInt(text.slice(0, digits).padEnd(digits, '0'));
  const rest = text.slice(digits);
  if (rest !== '' && (rest[0] > '5' || (rest[0] === '5' && (/[1-9]/.test(rest.slice(1)) || kept % 2n === 1n))))
    kept += 1n;
  let shown = kept.toString();
  if (shown.length > digits) {
    // Rounded up to the next power of ten.
    shown = shown.slice(0, digits);
    exponent += 1;
  }
  const trimmed = (whole, fraction) => {
    const f = fraction.replace(/0+$/, '');
    return f === '' ? whole : `${whole}.${f}`;
  };
  if (exponent < -4 || exponent >= digits) {
    const e = `${exponent < 0 ? '-' : '+'}${String(Math.abs(exponent)).padStart(2, '0')}`;
    return `${sign}${trimmed(shown[0], shown.slice(1))}e${e}`;
  }
  if (exponent < 0) return `${sign}${trimmed('0', '0'.repeat(-exponent - 1) + shown)}`;
  return `${sign}${trimmed(shown.slice(0, exponent + 1), shown.slice(exponent + 1))}`;
}

// A positive finite double exactly as integer / 10^scale (BigInt integer).
function exactDecimal(x) {
  const view = new DataView(new ArrayBuffer(8));
  view.setFloat64(0, x);
  const high = view.getUint32(0);
  const biased = high >>> 20;
  let mantissa = (BigInt(high & 0xfffff) << 32n) | BigInt(view.getUint32(4));
  if (biased !== 0) mantissa |= 1n << 52n;
  const power = (biased === 0 ? 1 : biased) - 1075; // x = mantissa * 2^power
  if (power >= 0) return { integer: mantissa << BigInt(power), scale: 0 };
  // mantissa / 2^p = mantissa * 5^p / 10^p
  return { integer: mantissa * 5n ** BigInt(-power), scale: -power };
}
