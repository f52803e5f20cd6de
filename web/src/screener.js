// The screener table: one row per symbol with the levels for its next
// entry, sortable by any column, a click choosing the symbol to chart.

import { formatFloat } from 'pavik-bands';

const FIELDS = ['symbol', 'date', 'close', 'upper', 'lower', 'upper-pct', 'lower-pct'];

// The most rows in the table: a file of a hundred thousand symbols would
// take the page seconds to lay out and no one reads that far down. Sorting
// works on all of them, so any symbol can come up into the table.
export const MAX_ROWS = 1000;

// The most characters a cell shows: a symbol of megabytes would take the
// page seconds to lay out.
const MAX_CELL = 200;

// Text in natural order ("A2" before "A10"), one collator for all.
const collator = new Intl.Collator(undefined, { numeric: true });
const TEXT_FIELDS = new Set(['symbol', 'date']);

// What pavik writes for a level: the float, or nothing where there is none.
export const cellText = (v) => (Number.isFinite(v) ? formatFloat(v) : '');

export class Screener {
  /** `onPick(key)` is called with the symbol of a clicked row. */
  constructor(section, onPick) {
    this.section = section;
    this.body = section.querySelector('tbody');
    this.note = section.querySelector('.screener-note');
    this.headers = [...section.querySelectorAll('th[data-sort]')];
    this.entries = [];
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
   * entries: [{ symbol, date, close (the cell as written), upper, lower,
   * upperPct, lowerPct }] in file order; null hides the table.
   */
  show(entries, selected) {
    this.section.hidden = entries === null;
    this.entries = entries ?? [];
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

  render() {
    const order = this.entries.slice();
    if (this.sort !== null) {
      const { field, direction } = this.sort;
      const key = sortKey(field);
      order.sort((a, b) => compare(key(a), key(b), direction));
    }
    for (const th of this.headers) {
      const sorted = this.sort?.field === th.dataset.sort;
      th.setAttribute('aria-sort', sorted ? (this.sort.direction > 0 ? 'ascending' : 'descending') : 'none');
    }
    const shown = order.length > MAX_ROWS ? order.slice(0, MAX_ROWS) : order;
    this.note.hidden = shown.length === order.length;
    this.note.textContent =
      `The table shows ${shown.length.toLocaleString('en')} of ${order.length.toLocaleString('en')} symbols: ` +
      'sort by a column to bring others up.';
    const rows = document.createDocumentFragment();
    for (const e of shown) {
      const tr = document.createElement('tr');
      tr.dataset.symbol = e.symbol;
      tr.tabIndex = 0;
      tr.setAttribute('aria-selected', String(e.symbol === this.selected));
      const cells = [e.symbol, e.date, e.close, cellText(e.upper), cellText(e.lower), cellText(e.upperPct), cellText(e.lowerPct)];
      cells.forEach((text, i) => {
        const td = document.createElement('td');
        td.dataset.field = FIELDS[i];
        td.textContent = text.length > MAX_CELL ? `${text.slice(0, MAX_CELL)}\u2026` : text;
        if (!TEXT_FIELDS.has(FIELDS[i])) td.className = 'num';
        tr.append(td);
      });
      rows.append(tr);
    }
    this.body.replaceChildren(rows);
  }
}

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
