// Reading a CSV file into a table, with the line each row starts on, so
// that errors can name it. The rules are the pavik command line's: a header
// row, then rows with as many fields; RFC 4180 quoting, CRLF or LF, a UTF-8
// byte-order mark; fields kept exactly as written. Blank lines before the
// header and at the end are skipped; one between data rows is a missing row,
// an error with its line.

import Papa from 'papaparse';

import { listNames, quoted } from '../../js/src/messages.js';

/** A file the page cannot use; the message names the file and the line. */
export class DataError extends Error {
  constructor(message) {
    super(message);
    this.name = 'DataError';
  }
}

const NEWLINE = 10;
const RETURN = 13;

/**
 * Parses CSV text: { header, rows, lines }, lines[i] the 1-based line data
 * row i starts on. Throws a DataError for an empty file, a malformed one, a
 * row with the wrong number of fields, or no data rows.
 */
export function parseCsv(text, source) {
  if (text.charCodeAt(0) === 0xfeff) text = text.slice(1);
  // Line ends may be CRLF or LF, even mixed in one file: one kind for the
  // parser, which would take the first it meets for all. (A CRLF inside a
  // quoted field becomes LF.)
  if (text.includes('\r\n')) text = text.replace(/\r\n/g, '\n');
  let header = null;
  const rows = [];
  const lines = [];
  let error = null;
  // Lines are counted as the parser moves on: `at` is how far the text has
  // been counted, `line` the line there.
  let at = 0;
  let line = 1;
  Papa.parse(text, {
    delimiter: ',',
    newline: '\n',
    quoteChar: '"',
    escapeChar: '"',
    skipEmptyLines: true,
    step(result, parser) {
      const end = result.meta.cursor;
      // Blank lines (nothing but CR and LF) before the row belong to the
      // row's span.
      let blank = 0; // the first blank line's number, if any
      for (let c = text.charCodeAt(at); at < end && (c === NEWLINE || c === RETURN); c = text.charCodeAt(++at)) {
        if (c !== NEWLINE) continue;
        if (blank === 0) blank = line;
        ++line;
      }
      const rowLine = line;
      for (; at < end; ++at) if (text.charCodeAt(at) === NEWLINE) ++line;
      if (blank !== 0 && header !== null) {
        error =
          header.length === 1
            ? `${source}:${blank}: column ${quoted(header[0], 40)}: '' is empty (a blank line)`
            : `${source}:${blank}: a blank line, but the header has ${header.length} fields`;
      } else if (result.errors.length > 0) {
        error = `${source}:${rowLine}: malformed CSV (${describeQuoteError(result.errors[0])})`;
      } else if (header === null) {
        header = result.data;
      } else if (result.data.length !== header.length) {
        error = `${source}:${rowLine}: ${result.data.length} fields, but the header has ${header.length}`;
      } else {
        rows.push(result.data);
        lines.push(rowLine);
      }
      if (error !== null) parser.abort();
    },
  });
  if (error !== null) throw new DataError(error);
  if (header === null) throw new DataError(`${source}: the file is empty`);
  if (rows.length === 0) throw new DataError(`${source}: no data rows after the header`);
  return { source, header, rows, lines };
}

function describeQuoteError(e) {
  if (e.code === 'MissingQuotes') return 'a quoted field is not closed';
  if (e.code === 'InvalidQuotes') return 'text after the closing quote of a field';
  return e.message;
}

/**
 * The index of column `name`: an exact match, else the only one that
 * matches without regard to case; -1 when there is none.
 */
export function findColumn(header, name) {
  const exact = header.indexOf(name);
  if (exact !== -1) return exact;
  const want = name.toLowerCase();
  let found = -1;
  for (let i = 0; i < header.length; ++i) {
    if (header[i].toLowerCase() !== want) continue;
    if (found !== -1) return -1; // ambiguous
    found = i;
  }
  return found;
}

/** "a, b, c" for messages: the first ten, then how many more. */
export function listColumns(header) {
  return listNames(header);
}
