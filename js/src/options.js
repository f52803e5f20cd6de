// The options object of every call, checked before anything runs: a
// misspelt name (`{ length: 10 }` for `period`) would otherwise be ignored
// and the call would quietly run with the default.

import { describe } from './bands.js';

/**
 * `options` (undefined for none) after checking that it is a plain object
 * whose every own key is one of `accepted`; throws a TypeError naming the
 * call, the unknown option and the accepted ones.
 */
export function checkOptions(options, accepted, call) {
  if (options === undefined) return {};
  if (options === null || typeof options !== 'object' || Array.isArray(options))
    throw new TypeError(
      `pavik-bands: ${call} takes an options object, got ${describe(options)}`,
    );
  for (const key of Object.keys(options))
    if (!accepted.includes(key))
      throw new TypeError(
        `pavik-bands: ${call}: unknown option ${describe(key)} (options: ${accepted.join(', ')})`,
      );
  return options;
}
