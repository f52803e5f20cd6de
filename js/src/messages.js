// Text from a file or a caller, made fit for an error message the way the
// pavik command line makes it: a five-megabyte cell must not turn into a
// five-megabyte message, and a control character must not garble it.

const ELLIPSIS = '\u2026';

// UTF-8 bytes of a code point: the command line counts bytes, so a cut here
// falls where its cut falls.
const utf8Size = (cp) => (cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4);

/**
 * `text` with control characters (below U+0020, and U+007F) written as
 * \xNN, cut after at most `limit` bytes of UTF-8, at a character boundary,
 * with an ellipsis where it was cut. Looks at no more of the text than it
 * keeps.
 */
export function shown(text, limit = 60) {
  const s = String(text);
  let out = '';
  let bytes = 0;
  for (let i = 0; i < s.length; ) {
    const cp = s.codePointAt(i);
    const size = utf8Size(cp);
    if (bytes + size > limit) return out + ELLIPSIS;
    bytes += size;
    const width = cp > 0xffff ? 2 : 1;
    if (cp < 0x20 || cp === 0x7f) out += `\\x${cp.toString(16).toUpperCase().padStart(2, '0')}`;
    else out += s.slice(i, i + width);
    i += width;
  }
  return out;
}

/** shown(text, limit) in single quotes. */
export function quoted(text, limit = 60) {
  return `'${shown(text, limit)}'`;
}

/** "a, b, c" for messages: at most `limit` names, then "and N more". */
export function listNames(names, limit = 10) {
  const listed = Math.min(names.length, limit);
  const parts = [];
  for (let i = 0; i < listed; ++i) parts.push(names[i] === '' ? '(unnamed)' : shown(names[i], 40));
  let text = parts.join(', ');
  if (listed < names.length) text += ` and ${names.length - listed} more`;
  return text;
}
