// The indicator on a series: the upper and lower touch levels at every
// entry, and the levels for the entry after the last: the package's calls,
// one pass each.

import { bands, levels } from 'pavik-bands';

/**
 * upper[i], lower[i]: the levels for entry i + 1; bandUpper[i], bandLower[i]:
 * the classic bands over the entries up to i; NaN where there is none.
 * `onWarning` gets the package's warning of a period that leaves no level.
 */
export function bandsOf(values, period, deviations, onWarning) {
  const [upper, lower, bandUpper, bandLower] = bands(values, {
    period,
    deviations,
    modes: ['upper', 'lower', 'band-upper', 'band-lower'],
    onWarning,
  });
  return { upper, lower, bandUpper, bandLower };
}

/**
 * The levels for the entry after the last, and their distance from the last
 * value in percent (computed by the module, as pavik --last writes them).
 * The screener calls this once per symbol: each symbol's values are at hand
 * already, and one pass per symbol is faster than the grouped pass over all
 * rows (whose streams evaluate each mode on its own). `onWarning` as for
 * bandsOf.
 */
export function nextLevels(values, period, deviations, onWarning) {
  const { close, upper, lower, upperPct, lowerPct } = levels(values, { period, deviations, onWarning });
  return { close, upper, lower, upperPct, lowerPct, middle: lastMiddle(values, period, deviations) };
}

// The classic middle band at the last entry (the mean of the last `period`).
function lastMiddle(values, period, deviations) {
  if (values.length === 0) return NaN;
  const [middle] = bands(values, { period, deviations, modes: ['middle'] });
  return middle[middle.length - 1];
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
