// The indicator on a series: the upper and lower touch levels at every
// entry, and the levels for the entry after the last.

import { bandTouch } from '../../js/src/index.js';

/** upper[i], lower[i]: the levels for entry i + 1; NaN where there is none. */
export function bandsOf(values, period, deviations) {
  return {
    upper: bandTouch(values, { period, deviations, mode: 'upper' }),
    lower: bandTouch(values, { period, deviations, mode: 'lower' }),
  };
}

/**
 * The levels for the entry after the last, and their distance from the last
 * value in percent (computed by the module, as pavik --last writes them).
 */
export function nextLevels(values, period, deviations, bands = bandsOf(values, period, deviations)) {
  const last = values.length - 1;
  const pct = (mode) => bandTouch(values, { period, deviations, mode })[last];
  return {
    close: values[last],
    upper: bands.upper[last],
    lower: bands.lower[last],
    upperPct: pct('upper-pct'),
    lowerPct: pct('lower-pct'),
  };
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
