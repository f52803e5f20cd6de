// Date order on the page: the package's checks (checkDateOrder,
// findSeveralSeries) run on the parsed table in place; what is here is the
// page's side of it: which column holds the dates, the file's lines in the
// messages, the page's own controls as the way out, and newest-first series
// turned round.

import { checkDateOrder, dateOrderMessages, findSeveralSeries, severalSeriesMessage, startsWithDates } from 'pavik-bands';
import { quoted } from 'pavik-bands/messages';
import { DataError } from './csv.js';

// The page names a row by the line of the file it starts on.
function places(table) {
  const { source, lines } = table;
  return {
    whole: () => `${source}: `,
    at: (row) => `${source}:${lines[row]}: `,
    ref: (row) => `line ${lines[row]}`,
  };
}

/**
 * The date column: the first column, when it is neither the value nor the
 * symbol column and starts with dates (ISO text, or numbers under a name
 * with date, time or day in it); else null.
 */
export function dateColumn(table, value, symbol) {
  if (value === 0 || symbol === 0 || table.rows.length === 0) return null;
  return startsWithDates(table.header[0], table.rows[0][0]) ? 0 : null;
}

/**
 * Throws a DataError when a file read as one series holds several: the
 * dates repeat and a column of text beside them holds more than one value.
 * The way out is the page's: choosing that column as the symbol column, or
 * keeping the file as one series on purpose.
 */
export function refuseSeveralSeries(table, date, value) {
  const columns = table.header.map((_, c) => c).filter((c) => c !== value);
  const found = findSeveralSeries(table.rows, { date, columns, names: columns.map((c) => table.header[c]) });
  if (found === null) return;
  const fix =
    `choose ${quoted(found.name, 40)} as the symbol column, ` +
    "or '(none: one series)' to read the file as one series";
  throw new DataError(severalSeriesMessage(found, places(table), fix));
}

/**
 * The series (splitSeries' list) in date order: { list, warnings }, where
 * a series whose dates run wholly newest-first comes back reversed (its
 * rows and values) and the others as they were. Throws a DataError naming
 * both lines when a series' dates go back and forth, or the line of a cell
 * that is no date like the first.
 */
export function inDateOrder(table, list, date, { grouped = false } = {}) {
  if (date === null) return { list, warnings: [] };
  const found = checkDateOrder(table.rows, date, { series: grouped ? seriesOfRows(table, list) : null });
  const seriesName = grouped ? (g) => list[g].key : null;
  const { error, warnings } = dateOrderMessages(found, places(table), seriesName, table.header[date]);
  if (error !== null) throw new DataError(error);
  const backwards = found.newestFirst;
  if (backwards === null) return { list, warnings };
  return { list: list.map((series, g) => (backwards[g] ? reversed(series) : series)), warnings };
}

// Each row's series number, from the list of series.
function seriesOfRows(table, list) {
  const codes = new Int32Array(table.rows.length);
  list.forEach((series, g) => {
    for (const r of series.rows) codes[r] = g;
  });
  return codes;
}

function reversed(series) {
  return { ...series, rows: series.rows.slice().reverse(), values: series.values.slice().reverse() };
}
