// What the tests share: where the native build's files are, running the
// pavik command line, and reading the conformance vector file.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

export const repoRoot = fileURLToPath(new URL('../../', import.meta.url));

// A file of the native build: from the environment, else where
// scripts/test-web.sh builds it.
function nativeFile(variable, relative) {
  const path = process.env[variable] || join(repoRoot, 'build-web/native', relative);
  if (!existsSync(path))
    throw new Error(
      `${path} does not exist: run scripts/test-web.sh, or set ${variable} to the native build's ${relative}`,
    );
  return path;
}

export const vectorsPath = () => nativeFile('PAVIKII_VECTORS', 'tests/vectors.bin');
export const pavikPath = () => nativeFile('PAVIK_CLI', 'tools/pavik');

/** Runs pavik on a file (or CSV text, written to a temporary file); its standard output. */
export function pavik(args, csvText) {
  let input = [];
  if (csvText !== undefined) {
    const dir = mkdtempSync(join(tmpdir(), 'pavik-bands-'));
    const file = join(dir, 'input.csv');
    writeFileSync(file, csvText);
    input = [file];
  }
  return execFileSync(pavikPath(), [...input, ...args], {
    encoding: 'utf8',
    maxBuffer: 1 << 30,
    stdio: ['ignore', 'pipe', 'pipe'], // pavik's complaints go with the error
  });
}

/** pavik's CSV output (no quoted fields in what the tests feed it) as arrays of fields. */
export function csvLines(text) {
  return text.trimEnd().split('\n').map((line) => line.split(','));
}

/**
 * The cases of a conformance vector file (little-endian): "PVKV", version 1,
 * case count; per case period, deviations bits, mode, count, result, fill
 * bits, series[count], out[count] as 32-bit words.
 */
export function readVectors(buffer) {
  const view = new DataView(buffer.buffer, buffer.byteOffset, buffer.byteLength);
  const magic = String.fromCharCode(...buffer.subarray(0, 4));
  if (magic !== 'PVKV') throw new Error(`not a vector file (starts with '${magic}')`);
  const version = view.getUint32(4, true);
  if (version !== 1) throw new Error(`vector file version ${version}, expected 1`);
  const count = view.getUint32(8, true);
  const cases = [];
  let at = 12;
  const word = () => {
    const v = view.getUint32(at, true);
    at += 4;
    return v;
  };
  const words = (n) => {
    const out = new Uint32Array(n);
    for (let i = 0; i < n; ++i) out[i] = word();
    return out;
  };
  for (let c = 0; c < count; ++c) {
    const period = word() | 0;
    const deviationsBits = word();
    const mode = word() | 0;
    const n = word() | 0;
    const result = word() | 0;
    const fillBits = word();
    const series = words(n);
    const out = words(n);
    cases.push({ period, deviationsBits, mode, count: n, result, fillBits, series, out });
  }
  if (at !== buffer.byteLength) throw new Error(`${buffer.byteLength - at} bytes after the last case`);
  return cases;
}

/** Bits equal, or both NaN (NaN sign and payload are left open). */
export function sameBits(a, b) {
  if (a === b) return true;
  const nan = (x) => (x & 0x7f800000) === 0x7f800000 && (x & 0x7fffff) !== 0;
  return nan(a) && nan(b);
}

/** The exact decimal text of a finite double, in full. */
export function exactDecimal(d) {
  const view = new DataView(new ArrayBuffer(8));
  view.setFloat64(0, Math.abs(d));
  const bits = view.getBigUint64(0);
  const biased = Number(bits >> 52n);
  let mant = bits & ((1n << 52n) - 1n);
  let exp = biased - 1075;
  if (biased === 0) exp = -1074;
  else mant |= 1n << 52n;
  const sign = d < 0 ? '-' : '';
  if (exp >= 0) return sign + (mant << BigInt(exp)).toString();
  // mant / 2^-exp = mant * 5^-exp / 10^-exp
  const digits = (mant * 5n ** BigInt(-exp)).toString().padStart(-exp + 1, '0');
  return `${sign}${digits.slice(0, exp)}.${digits.slice(exp)}`;
}
