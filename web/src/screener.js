// The screener table: one row per symbol with the levels for its next
// entry, sortable by any column, filtered by symbol text or to the closes
// already beyond a band, exported as CSV, a click choosing the symbol to
// chart.

import { BEYOND_TEXT, PCT_DECIMALS, beyondBand, exactText, levelDecimals, roundedText } from './numbers.js';

// The most rows in the table: a file of a hundred thousand symbols would
// take the page seconds to lay out and no one reads that far down. Sorting
// and filtering work on all of them, so any symbol can come up into the
// table, and the export holds every row that passes the filter.
export const MAX_ROWS = 1000;

// The most characters a cell shows: a symbol of megabytes would take the
// page seconds to lay out.
const MAX_CELL = 200;

// Text in natural order ("A2" before "A10"), one collator for all.
const collator = new Intl.Collator(undefined, { numeric: true });
const TEXT_FIELDS = new Set(['symbol', 'date']);
const LEVEL_FIELDS = [
  ['upper', 'upper', 'level'],
  ['lower', 'lower', 'level'],
  ['upper-pct', 'upperPct', 'pct'],
  ['lower-pct', 'lowerPct', 'pct'],
  ['middle', 'middle', 'level'],
];

export class Screener {
  /** `onPick(key)` is called with the symbol of a clicked row. */
  constructor(section, onPick) {
    this.section = section;
    this.body = section.querySelector('tbody');
    this.note = section.querySelector('.screener-note');
    this.filterInput = section.querySelector('#screener-filter');
    this.beyondInput = section.querySelector('#screener-beyond');
    this.headers = [...section.querySelectorAll('th[data-sort]')];
    this.entries = [];
    this.names = null;
    this.decimals = null;
    this.sort = null; // { field, direction: 1 | -1 }
    this.selected = null;
    for (const th of this.headers) {
      th.tabIndex = 0;
      th.addEventListener('click', () => this.sortBy(th.dataset.sort));
      th.addEventListener('keydown', (e) => {
        if (e.key === 'Enter' || e.key === ' ') {
          e.preventDefault();
          this.sortBy(th.dataset.sort);
        }
      });
    }
    this.filterInput.addEventListener('input', () => this.render());
    this.beyondInput.addEventListener('change', () => this.render());
    section.querySelector('#screener-export').addEventListener('click', () => this.download());
    this.body.addEventListener('click', (e) => {
      const row = e.target.closest('tr');
      if (row) onPick(row.dataset.symbol);
    });
    this.body.addEventListener('keydown', (e) => {
      const row = e.target.closest('tr');
      if (row && (e.key === 'Enter' || e.key === ' ')) {
        e.preventDefault();
        onPick(row.dataset.symbol);
      }
    });
  }

  /**
   * entries: [{ symbol, date, close (the cell as written), closeValue,
   * upper, lower, upperPct, lowerPct, middle }] in file order, or null to hide the
   * table; names: the file's names of the symbol, date (or null) and value
   * columns, for the export; decimals: those of the prices (or null).
   */
  show(entries, selected, { names = null, decimals = null } = {}) {
    this.section.hidden = entries === null;
    this.entries = entries ?? [];
    this.names = names;
    this.decimals = levelDecimals(decimals);
    this.selected = selected;
    this.render();
  }

  select(symbol) {
    this.selected = symbol;
    for (const tr of this.body.rows) tr.setAttribute('aria-selected', String(tr.dataset.symbol === symbol));
  }

  sortBy(field) {
    const direction = this.sort?.field === field ? -this.sort.direction : TEXT_FIELDS.has(field) ? 1 : -1;
    this.sort = { field, direction };
    this.render();
  }

  /** The entries that pass the filters, in the order the table shows them. */
  shownEntries() {
    const text = this.filterInput.value.trim().toLowerCase();
    const beyondOnly = this.beyondInput.checked;
    const order = this.entries.filter(
      (e) =>
        (text === '' || e.symbol.toLowerCase().includes(text)) &&
        (!beyondOnly || beyondBand(e.upperPct, e.lowerPct) !== null),
    );
    if (this.sort !== null) {
      const { field, direction } = this.sort;
      const key = sortKey(field);
      order.sort((a, b) => compare(key(a), key(b), direction));
    }
    return order;
  }

  render() {
    const order = this.shownEntries();
    for (const th of this.headers) {
      const sorted = this.sort?.field === th.dataset.sort;
      th.setAttribute('aria-sort', sorted ? (this.sort.direction > 0 ? 'ascending' : 'descending') : 'none');
    }
    const shown = order.length > MAX_ROWS ? order.slice(0, MAX_ROWS) : order;
    const all = this.entries.length;
    this.note.hidden = shown.length === all;
    this.note.textContent =
      order.length === all
        ? `The table shows ${shown.length.toLocaleString('en')} of ${all.toLocaleString('en')} symbols: ` +
          'sort by a column to bring others up.'
        : `${order.length.toLocaleString('en')} of ${all.toLocaleString('en')} symbols pass the filter` +
          (shown.length < order.length ? `; the table shows the first ${shown.length.toLocaleString('en')}.` : '.');
    const rows = document.createDocumentFragment();
    for (const e of shown) rows.append(this.row(e));
    this.body.replaceChildren(rows);
  }

  row(e) {
    const tr = document.createElement('tr');
    tr.dataset.symbol = e.symbol;
    tr.tabIndex = 0;
    tr.setAttribute('aria-selected', String(e.symbol === this.selected));
    const cell = (field, text, className = '') => {
      const td = document.createElement('td');
      td.dataset.field = field;
      td.textContent = text.length > MAX_CELL ? `${text.slice(0, MAX_CELL)}\u2026` : text;
      if (className) td.className = className;
      tr.append(td);
      return td;
    };
    const symbolCell = cell('symbol', '');
    const cut = document.createElement('span');
    cut.className = 'cut';
    cut.textContent = cut.title = e.symbol.length > MAX_CELL ? `${e.symbol.slice(0, MAX_CELL)}\u2026` : e.symbol;
    symbolCell.append(cut);
    cell('date', e.date);
    cell('close', e.close, 'num');
    for (const [field, key, kind] of LEVEL_FIELDS) {
      const td = cell(field, '', 'num');
      const v = e[key];
      td.textContent = roundedText(v, kind === 'pct' ? PCT_DECIMALS : this.decimals);
      td.dataset.value = exactText(v);
      if (td.dataset.value !== '') td.title = `${td.dataset.value} (click to copy)`;
    }
    const beyond = beyondBand(e.upperPct, e.lowerPct);
    cell('beyond', beyond === null ? '' : BEYOND_TEXT[beyond], 'beyond');
    if (beyond !== null) tr.dataset.beyond = beyond;
    return tr;
  }

  /** The rows that pass the filters, in the table's order, as CSV text with exact values. */
  csv() {
    const { symbol, date, value } = this.names;
    const header = [symbol, ...(date === null ? [] : [date]), value, ...LEVEL_FIELDS.map(([field]) => field)];
    const lines = [header];
    for (const e of this.shownEntries())
      lines.push([
        e.symbol,
        ...(date === null ? [] : [e.date]),
        e.close,
        ...LEVEL_FIELDS.map(([, key]) => exactText(e[key])),
      ]);
    return lines.map((fields) => fields.map(csvField).join(',')).join('\n') + '\n';
  }

  download() {
    const url = URL.createObjectURL(new Blob([this.csv()], { type: 'text/csv' }));
    const a = document.createElement('a');
    a.href = url;
    a.download = 'screener.csv';
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }
}

// A field as the export writes it: text a spreadsheet would run as a
// formula made inert, then quoted when it holds a comma, a quote or a line
// end.
function csvField(s) {
  const t = inert(s);
  return /[",\r\n]/.test(t) ? `"${t.replaceAll('"', '""')}"` : t;
}

// Text that begins with =, +, -, @, a tab or a carriage return is a formula
// to a spreadsheet opening the file (a symbol, a column name: whatever the
// file held); a leading ' makes it text there. A number keeps its sign and
// stays a number: -4.18 or +3 is no formula.
const FORMULA_START = /^[=+\-@\t\r]/;
const NUMBER = /^[+-]?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?$/;
const inert = (s) => (FORMULA_START.test(s) && !NUMBER.test(s) ? `'${s}` : s);

function sortKey(field) {
  switch (field) {
    case 'symbol':
      return (e) => e.symbol;
    case 'date':
      return (e) => e.date;
    case 'close':
      return (e) => e.closeValue;
    case 'upper':
      return (e) => e.upper;
    case 'lower':
      return (e) => e.lower;
    case 'upper-pct':
      return (e) => e.upperPct;
    case 'middle':
      return (e) => e.middle;
    default:
      return (e) => e.lowerPct;
  }
}

// Text in natural order, numbers by value; entries without a value last
// whichever the direction.
function compare(a, b, direction) {
  if (typeof a === 'string') return direction * collator.compare(a, b);
  const aMissing = !Number.isFinite(a);
  const bMissing = !Number.isFinite(b);
  if (aMissing || bMissing) return aMissing - bMissing;
  return direction * (a - b);
}
