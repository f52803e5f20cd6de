// Reading a CSV file into a table, with the line each row starts on, so
// that errors can name it. The rules are the pavik command line's, to the
// byte: a header row, then rows with as many fields; RFC 4180 quoting
// (commas, doubled quotes and line breaks inside quotes); CR, LF and CRLF
// each end a line, mixed in one file as they come, and each counts as one
// line; a UTF-8 byte-order mark is skipped; fields are kept exactly as
// written. Blank lines before the header and at the end are skipped; one
// between data rows is a missing row, an error with its line.
//
// The reader is this file's own rather than a general CSV library's: those
// take the first line end they meet for the whole file and let a quote
// inside an unquoted field pass, where pavik reads every line end and
// refuses the quote.
//
// Its limits are pavik's too, checked while scanning, before a field is
// kept: at most MAX_FIELDS fields a row, MAX_FIELD_BYTES bytes a field and
// MAX_ROW_BYTES a row (in UTF-8, as pavik counts them), so that no row's
// width makes the page hold more than a bounded amount for it.

import { listNames, quoted } from 'pavik-bands/messages';

/** A file the page cannot use; the message names the file and the line. */
export class DataError extends Error {
  constructor(message) {
    super(message);
    this.name = 'DataError';
  }
}

const QUOTE = 0x22;
const COMMA = 0x2c;
const NEWLINE = 0x0a;
const RETURN = 0x0d;

export const MAX_FIELDS = 65536;
export const MAX_FIELD_BYTES = 1 << 20;
export const MAX_ROW_BYTES = 8 << 20;

// The UTF-8 size of text[from, to), counted only when it may pass `limit`:
// every UTF-16 unit is 1 to 3 bytes.
function utf8Beyond(text, from, to, limit) {
  const units = to - from;
  if (units > limit) return true;
  if (3 * units <= limit) return false;
  let bytes = 0;
  for (let i = from; i < to; ++i) {
    const c = text.charCodeAt(i);
    if (c < 0x80) bytes += 1;
    else if (c < 0x800) bytes += 2;
    else if (c >= 0xd800 && c < 0xdc00 && i + 1 < to) {
      bytes += 4;
      ++i;
    } else bytes += 3;
  }
  return bytes > limit;
}

/**
 * Parses CSV text: { header, rows, lines }, lines[i] the 1-based line data
 * row i starts on. Throws a DataError for an empty file, a malformed one, a
 * row with the wrong number of fields, a blank line between rows, or no
 * data rows.
 */
export function parseCsv(text, source) {
  const reader = new RowReader(text.charCodeAt(0) === 0xfeff ? text.slice(1) : text, source);
  let cells;
  while ((cells = reader.next()) !== null && reader.blank);
  if (cells === null) throw new DataError(`${source}: the file is empty`);
  const header = cells;
  reader.width = header.length;
  reader.names = header;
  const rows = [];
  const lines = [];
  let blank = 0; // the line of a blank line not yet followed by data
  while ((cells = reader.next()) !== null) {
    if (reader.blank) {
      if (blank === 0) blank = reader.rowLine;
      continue;
    }
    if (blank !== 0)
      throw new DataError(
        header.length === 1
          ? `${source}:${blank}: column ${quoted(header[0], 40)}: '' is empty (a blank line)`
          : `${source}:${blank}: a blank line, but the header has ${header.length} fields`,
      );
    if (cells.length !== header.length)
      throw new DataError(
        `${source}:${reader.rowLine}: ${cells.length} fields, but the header has ${header.length}`,
      );
    rows.push(cells);
    lines.push(reader.rowLine);
  }
  // Blank lines at the very end are only line ends, not missing rows.
  if (rows.length === 0) throw new DataError(`${source}: no data rows after the header`);
  return { source, header, rows, lines };
}

// Rows one at a time: next() gives the cells of a row, or null at the end;
// rowLine is then the line it starts on, blank whether it is a line with
// nothing on it (not even quotes).
class RowReader {
  constructor(text, source) {
    this.text = text;
    this.source = source;
    this.at = 0;
    this.line = 1; // the line at `at`
    this.rowLine = 0;
    this.blank = false;
    // The fields a row should have, once known: its array is made that
    // long at once (one grown by push would keep room for many more, in
    // every row of a large file).
    this.width = 0;
    this.names = []; // the header, once read: for messages
  }

  next() {
    const { text } = this;
    const end = text.length;
    const start = this.at;
    if (start === end) return null;
    const cells = this.width > 0 ? new Array(this.width) : [];
    let n = 0; // cells so far
    let breaks = 0; // line ends inside quotes
    let q = start;
    for (;;) {
      if (text.charCodeAt(q) === QUOTE) {
        const from = ++q;
        const fieldBreaks = breaks; // the line breaks before this field
        let doubled = false;
        for (;;) {
          if (q === end) this.fail(0, 'a quoted field is not closed');
          const c = text.charCodeAt(q);
          if (c === QUOTE) {
            if (text.charCodeAt(q + 1) !== QUOTE) break; // the closing quote
            doubled = true;
            q += 2;
            continue;
          }
          // CRLF counts once, at its LF.
          if (c === NEWLINE || (c === RETURN && text.charCodeAt(q + 1) !== NEWLINE)) ++breaks;
          ++q;
        }
        this.checkField(from, q, n, fieldBreaks);
        const cell = text.slice(from, q);
        cells[n++] = doubled ? cell.replaceAll('""', '"') : cell;
        ++q;
        if (q === end) break;
        const c = text.charCodeAt(q);
        if (c === COMMA) {
          ++q;
          continue;
        }
        if (c !== NEWLINE && c !== RETURN) this.fail(breaks, 'text after a closing quote');
        break;
      }
      const from = q;
      let c = text.charCodeAt(q);
      while (q < end && c !== COMMA && c !== QUOTE && c !== NEWLINE && c !== RETURN)
        c = text.charCodeAt(++q);
      if (c === QUOTE && q < end) this.fail(breaks, 'a quote inside an unquoted field');
      this.checkField(from, q, n, breaks);
      cells[n++] = text.slice(from, q);
      if (q < end && c === COMMA) {
        ++q;
        continue;
      }
      break;
    }
    // At a line end or the text's end.
    if (utf8Beyond(text, start, q, MAX_ROW_BYTES))
      throw new DataError(
        `${this.source}:${this.line}: the row is longer than 8 MiB (${MAX_ROW_BYTES} bytes)`,
      );
    if (n !== cells.length) cells.length = n;
    this.blank = q === start;
    if (q < end) q += text.charCodeAt(q) === RETURN && text.charCodeAt(q + 1) === NEWLINE ? 2 : 1;
    this.at = q;
    this.rowLine = this.line;
    this.line += 1 + breaks;
    return cells;
  }

  // Field n of the row, text[from, to): refused when it is too long, or when
  // the row already has MAX_FIELDS.
  checkField(from, to, n, breaks) {
    if (utf8Beyond(this.text, from, to, MAX_FIELD_BYTES)) {
      const column = n < this.names.length ? ` (column ${quoted(this.names[n], 40)})` : '';
      throw new DataError(
        `${this.source}:${this.line + breaks}: field ${n + 1}${column} is longer than 1 MiB (${MAX_FIELD_BYTES} bytes)`,
      );
    }
    if (n === MAX_FIELDS) {
      const header = this.names.length > 0 ? `, but the header has ${this.names.length}` : '';
      throw new DataError(`${this.source}:${this.line}: more than ${MAX_FIELDS} fields${header}`);
    }
  }

  fail(breaks, what) {
    throw new DataError(`${this.source}:${this.line + breaks}: malformed CSV (${what})`);
  }
}

/** "a, b, c" for messages. */
export const listColumns = listNames;
