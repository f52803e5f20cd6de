// Replaying the conformance vector file through the WebAssembly module:
// PavikII itself, and the engine exports that must give its bits.
import { readFileSync } from 'node:fs';

import { float32FromBits, init, pavikII } from '../src/index.js';
import { readVectors, sameBits } from './support.js';
import {
  callGrouped,
  callModes,
  streamCreate,
  streamExtend,
  streamFree,
  streamPush,
} from '../src/module.js';

/**
 * Every call of the vector file at `path`, made again here and compared bit
 * for bit (any NaN matching any NaN): { passed, failures } with a line per
 * failed case.
 */
export async function replayVectors(path) {
  await init();
  const cases = readVectors(readFileSync(path));
  let passed = 0;
  const failures = [];
  for (const [i, c] of cases.entries()) {
    const series = new Float32Array(c.series.buffer.slice(0));
    const out = new Float32Array(c.count);
    new Uint32Array(out.buffer).fill(c.fillBits);
    const result = pavikII(series, c.period, float32FromBits(c.deviationsBits), c.mode, out);
    const got = new Uint32Array(out.buffer);
    let bad = result === c.result ? -1 : 'result';
    for (let j = 0; bad === -1 && j < c.count; ++j) if (!sameBits(got[j], c.out[j])) bad = j;
    if (bad === -1) {
      ++passed;
      continue;
    }
    const where =
      bad === 'result'
        ? `result ${result}, expected ${c.result}`
        : `out[${bad}] bits ${got[bad].toString(16)}, expected ${c.out[bad].toString(16)}`;
    failures.push(`case ${i} (period ${c.period}, mode ${c.mode}, count ${c.count}): ${where}`);
  }
  return { passed, failures };
}

// The same calls through the module's engine exports, below the package's
// argument checks so that every period and mode of the file gets through:
// several modes in one pass, the stream and grouped series.

const ALL_MODES = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12];

// The first entry whose bits differ from want's, or -1.
function firstDifference(got, want, from = 0, to = want.length) {
  const bits = new Uint32Array(got.buffer, got.byteOffset, got.length);
  for (let j = from; j < to; ++j) if (!sameBits(bits[j - from], want[j])) return j;
  return -1;
}

const describeCase = (i, c) => `case ${i} (period ${c.period}, mode ${c.mode}, count ${c.count})`;

const filled = (n, bits) => {
  const out = new Float32Array(n);
  new Uint32Array(out.buffer).fill(bits);
  return out;
};

/**
 * Each case through the one-pass call: its mode alone, or among every other
 * mode in a place that moves from case to case (what one mode computes must
 * not lean on what another asked for). Its column must be the case's output.
 */
function replayModes(cases, failures) {
  let passed = 0;
  for (const [i, c] of cases.entries()) {
    let modes = Int32Array.of(c.mode);
    let at = 0;
    if (i % 2 === 1) {
      modes = Int32Array.from(ALL_MODES, (_, j) => ALL_MODES[(i + j) % ALL_MODES.length]);
      at = (i >> 1) % modes.length;
      modes[at] = c.mode;
    }
    const series = new Float32Array(c.series.buffer.slice(0));
    const out = filled(c.count * modes.length, c.fillBits);
    callModes(series, c.period, float32FromBits(c.deviationsBits), modes, out, { keepOut: true });
    const bad = firstDifference(out.subarray(at * c.count, (at + 1) * c.count), c.out);
    if (bad === -1) ++passed;
    else failures.push(`modes: ${describeCase(i, c)}: out[${bad}] differs`);
  }
  return passed;
}

/**
 * Each case through a stream: the first half pushed entry by entry, the rest
 * in one extend. A mode of 12 or more keeps the stream's previous value, not
 * the caller's, so those cases are left to the grouped replay.
 */
function replayStream(cases, failures) {
  let passed = 0;
  let tried = 0;
  for (const [i, c] of cases.entries()) {
    if (c.mode > 11) continue;
    ++tried;
    const series = new Float32Array(c.series.buffer.slice(0));
    const handle = streamCreate(c.period, float32FromBits(c.deviationsBits), Int32Array.of(c.mode));
    const half = c.count >> 1;
    const got = new Float32Array(c.count);
    const one = new Float32Array(1);
    for (let j = 0; j < half; ++j) {
      streamPush(handle, series[j], one);
      got[j] = one[0];
    }
    streamExtend(handle, series.subarray(half), got.subarray(half));
    streamFree(handle);
    const bad = firstDifference(got, c.out);
    if (bad === -1) ++passed;
    else failures.push(`stream: ${describeCase(i, c)}: out[${bad}] differs`);
  }
  return { passed, tried };
}

/**
 * The cases that share period, deviations and mode, interleaved in a
 * shuffled order as the groups of one grouped call: every row's value, and
 * then each group's last, must be the case's.
 */
function replayGrouped(cases, failures) {
  const sets = new Map();
  cases.forEach((c, i) => {
    const key = `${c.period}/${c.deviationsBits}/${c.mode}/${c.fillBits}`;
    if (!sets.has(key)) sets.set(key, []);
    sets.get(key).push(i);
  });
  let passed = 0;
  let seed = 7;
  const random = (n) => {
    seed = (seed * 48271) % 2147483647;
    return seed % n;
  };
  for (const members of sets.values()) {
    const first = cases[members[0]];
    const total = members.reduce((n, i) => n + cases[i].count, 0);
    const series = new Float32Array(total);
    const codes = new Int32Array(total);
    const where = []; // for each row: [case, entry]
    const next = members.map(() => 0);
    const open = members.map((_, g) => g).filter((g) => cases[members[g]].count > 0);
    for (let row = 0; row < total; ++row) {
      const pick = random(open.length);
      const g = open[pick];
      const c = cases[members[g]];
      series[row] = new Float32Array(c.series.buffer)[next[g]];
      codes[row] = g;
      where.push([g, next[g]]);
      if (++next[g] === c.count) open.splice(pick, 1);
    }
    const k = float32FromBits(first.deviationsBits);
    const modes = Int32Array.of(first.mode);
    const full = filled(total, first.fillBits);
    callGrouped(series, codes, members.length, first.period, k, modes, full, false);
    const last = filled(members.length, first.fillBits);
    callGrouped(series, codes, members.length, first.period, k, modes, last, true);
    const bad = members.map(() => null);
    const bits = new Uint32Array(full.buffer);
    for (let row = 0; row < total; ++row) {
      const [g, j] = where[row];
      if (bad[g] === null && !sameBits(bits[row], cases[members[g]].out[j])) bad[g] = `row ${row}, out[${j}]`;
    }
    const lastBits = new Uint32Array(last.buffer);
    members.forEach((i, g) => {
      const c = cases[i];
      // A mode of 12 or more stores nothing: the last row's value is the
      // marker. A group without rows is left as it was.
      let want = c.count > 0 ? c.out[c.count - 1] : c.fillBits;
      if (c.mode > 11 && c.count > 0) want = 0x7f7fc99e;
      if (bad[g] === null && !sameBits(lastBits[g], want)) bad[g] = 'the last row';
      if (bad[g] === null) ++passed;
      else failures.push(`grouped: ${describeCase(i, c)}: ${bad[g]} differs`);
    });
  }
  return passed;
}

/**
 * Every case of the vector file through the engine exports: { modes,
 * stream, grouped } passed counts, and the failures.
 */
export async function replayEngine(path) {
  await init();
  const cases = readVectors(readFileSync(path));
  const failures = [];
  const modes = replayModes(cases, failures);
  const stream = replayStream(cases, failures);
  const grouped = replayGrouped(cases, failures);
  return { cases: cases.length, modes, stream, grouped, failures };
}
