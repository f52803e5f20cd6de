// The indicator on a series: the upper and lower touch levels at every
// entry, and the levels for the entry after the last, of one series or of
// every symbol's at once: the package's calls, one pass each.

import { bands, levels, levelsByGroup } from '../../js/src/index.js';

/** upper[i], lower[i]: the levels for entry i + 1; NaN where there is none. */
export function bandsOf(values, period, deviations) {
  const [upper, lower] = bands(values, { period, deviations, modes: ['upper', 'lower'] });
  return { upper, lower };
}

/**
 * The levels for the entry after the last, and their distance from the last
 * value in percent (computed by the module, as pavik --last writes them).
 */
export function nextLevels(values, period, deviations) {
  const { close, upper, lower, upperPct, lowerPct } = levels(values, { period, deviations });
  return { close, upper, lower, upperPct, lowerPct };
}

/**
 * nextLevels of every series of a list ([{ values }], none empty) in one
 * pass over them all, in the list's order.
 */
export function nextLevelsOfEach(list, period, deviations) {
  const total = list.reduce((n, s) => n + s.values.length, 0);
  const values = new Float32Array(total);
  const codes = new Int32Array(total);
  let at = 0;
  list.forEach((s, g) => {
    values.set(s.values, at);
    codes.fill(g, at, at + s.values.length);
    at += s.values.length;
  });
  return levelsByGroup(values, codes, { period, deviations }).map(
    ({ close, upper, lower, upperPct, lowerPct }) => ({ close, upper, lower, upperPct, lowerPct }),
  );
}

/**
 * The entries that closed beyond the level set for them the entry before:
 * [{ index, side: 'upper' | 'lower' }], from entry `from` + 1 on.
 */
export function closesBeyond(values, upper, lower, from = 0) {
  const found = [];
  for (let i = from; i + 1 < values.length; ++i) {
    const next = values[i + 1];
    if (!Number.isFinite(next)) continue;
    let side = null;
    if (Number.isFinite(upper[i]) && next > upper[i]) side = 'upper';
    if (Number.isFinite(lower[i]) && next < lower[i]) side = 'lower';
    if (side !== null) found.push({ index: i + 1, side });
  }
  return found;
}
