// Finding a column by the name a user gave, as the pavik command line does:
// the one exact match, else the one match without regard to case (ASCII
// letters only, so that every surface folds alike). A name that fits two
// columns is an error, never a guess. The page and levels/screen use this.

import { listNames, quoted } from './messages.js';

/**
 * Why a column cannot be used: kind is 'missing', 'repeated' or 'ambiguous'.
 * A RangeError, by that name, like the package's other bad arguments.
 */
export class ColumnError extends RangeError {
  constructor(kind, message) {
    super(message);
    this.kind = kind;
  }
}

const asciiLower = (s) => s.replace(/[A-Z]+/g, (m) => m.toLowerCase());

/**
 * The index of column `name` among `names` (a header). Throws a ColumnError
 * whose message names the column by its kind (`what`: 'value', 'group-by',
 * ...): there is none, the name is there more than once, or it is there only
 * in other cases and more than once.
 */
export function findColumn(names, name, what = 'value') {
  const exact = [];
  const loose = [];
  const want = asciiLower(name);
  names.forEach((n, i) => {
    if (n === name) exact.push(i);
    if (asciiLower(n) === want) loose.push(i);
  });
  const head = `${what} column ${quoted(name)}`;
  if (exact.length === 1) return exact[0];
  if (exact.length > 1)
    throw new ColumnError(
      'repeated',
      `${head} is there more than once: column ${exact[0] + 1} and column ${exact[1] + 1}`,
    );
  if (loose.length === 1) return loose[0];
  if (loose.length > 1)
    throw new ColumnError(
      'ambiguous',
      `${head} is ambiguous: ${quoted(names[loose[0]])} (column ${loose[0] + 1}) and ` +
        `${quoted(names[loose[1]])} (column ${loose[1] + 1})`,
    );
  throw new ColumnError('missing', `no ${head} (columns: ${listNames(names)})`);
}
