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

import { listNames } from '../../js/src/columns.js';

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
          ? `${source}:${blank}: column '${header[0]}': '' is empty (a blank line)`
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
      cells[n++] = text.slice(from, q);
      if (q < end && c === COMMA) {
        ++q;
        continue;
      }
      break;
    }
    // At a line end or the text's end.
    if (n !== cells.length) cells.length = n;
    this.blank = q === start;
    if (q < end) q += text.charCodeAt(q) === RETURN && text.charCodeAt(q + 1) === NEWLINE ? 2 : 1;
    this.at = q;
    this.rowLine = this.line;
    this.line += 1 + breaks;
    return cells;
  }

  fail(breaks, what) {
    throw new DataError(`${this.source}:${this.line + breaks}: malformed CSV (${what})`);
  }
}

/** "a, b, c" for messages. */
export const listColumns = listNames;
