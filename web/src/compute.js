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
