// Finding a column by the name a user gave, as the pavik command line does:
// the one exact match, else the one match without regard to case (ASCII
// letters only, so that every surface folds alike). A name that fits two
// columns is an error, never a guess. The page and levels/screen use this.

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

/** "a, b, c" for messages: the first ten names, then how many more. */
export function listNames(names, limit = 10) {
  const listed = names.slice(0, limit).map((n) => (n === '' ? '(unnamed)' : shown(n)));
  const more = names.length > limit ? ` and ${names.length - limit} more` : '';
  return listed.join(', ') + more;
}

// Text from a file made fit for a message: control characters as \xNN, and
// cut to 40 characters with an ellipsis.
function shown(text, limit = 40) {
  const cut = text.length > limit;
  const part = cut ? Array.from(text).slice(0, limit).join('') : text;
  // eslint-disable-next-line no-control-regex
  const safe = part.replace(/[\x00-\x1f\x7f]/g, (c) => `\\x${c.charCodeAt(0).toString(16).toUpperCase().padStart(2, '0')}`);
  return cut ? `${safe}…` : safe;
}

const quoted = (text) => `'${shown(String(text))}'`;
