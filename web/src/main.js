// The page: the controls and the wiring. A file (opened, dropped or an
// example) is read into a table once; the settings pick the column, the
// symbol column, the period and the deviations, and every change recomputes
// and redraws. Nothing leaves the browser.

import { init } from 'pavik-bands';
// The module's file, which the bundler copies beside the page (its file
// loader): esbuild does not follow the package's own new URL(...) to it.
import wasmUrl from 'pavik-bands/pavikii.wasm';
import { BandChart, MAX_DRAWN } from './chart.js';
import { bandsOf, nextLevels } from './compute.js';
import { DataError, listColumns, parseCsv } from './csv.js';
import { decimalsOf, defaultColumns, labelColumn, splitSeries } from './dataset.js';
import { BEYOND_TEXT, PCT_DECIMALS, beyondBand, copyOnClick, exactText, levelDecimals, showNumber } from './numbers.js';
import { dateColumn, inDateOrder, refuseSeveralSeries } from './order.js';
import { Screener } from './screener.js';
import { shown } from 'pavik-bands/messages';

const $ = (id) => document.getElementById(id);
const ui = {
  file: $('file'),
  column: $('column'),
  symbolColumn: $('symbol-column'),
  period: $('period'),
  deviations: $('deviations'),
  order: $('order'),
  message: $('message'),
  fileInfo: $('file-info'),
  columnsNote: $('columns-note'),
  results: $('results'),
  levelsTitle: $('levels-title'),
  levelsHint: $('levels-hint'),
  legend: $('legend'),
  chartNote: $('chart-note'),
};

let chart = null;
let screener = null;
let table = null; // the file as read: { source, header, rows, lines }
let cache = null; // the series of the chosen columns: { value, symbol, labels, decimals, list, warnings }
let selected = null; // the symbol shown, when there is a symbol column
let firstRender = true;
// Whether the user chose the symbol column (or chose none): a file read as
// one series by the user's choice is not checked for several series.
let symbolChosen = false;

async function start() {
  try {
    await init(wasmUrl);
  } catch (err) {
    fail(new Error(`The computing module could not be loaded: ${err.message}`));
    return;
  }
  chart = new BandChart($('chart'), ui.legend, document.querySelector('.key.beyond'));
  screener = new Screener($('screener'), (symbol) => {
    selected = symbol;
    update({ picked: true });
  });
  ui.file.addEventListener('change', () => {
    const [file] = ui.file.files;
    if (file) loadFile(file);
    ui.file.value = ''; // the same file again is a change too
  });
  $('example-prices').addEventListener('click', () => loadExample('prices.csv'));
  $('example-watchlist').addEventListener('click', () => loadExample('watchlist.csv'));
  for (const select of [ui.column, ui.symbolColumn, ui.order])
    select.addEventListener('change', () => {
      if (select === ui.symbolColumn) symbolChosen = true;
      cache = null;
      selected = null;
      update();
    });
  copyOnClick($('results'));
  for (const input of [ui.period, ui.deviations]) input.addEventListener('input', () => update());
  acceptDrops();
  await loadExample('prices.csv');
}

function acceptDrops() {
  let depth = 0; // dragenter/dragleave come for every element crossed
  document.addEventListener('dragenter', (e) => {
    e.preventDefault();
    if (++depth === 1) document.body.classList.add('dropping');
  });
  document.addEventListener('dragleave', () => {
    if (--depth === 0) document.body.classList.remove('dropping');
  });
  document.addEventListener('dragover', (e) => e.preventDefault());
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    depth = 0;
    document.body.classList.remove('dropping');
    const [file] = e.dataTransfer.files;
    if (file) loadFile(file);
  });
}

async function loadExample(name) {
  try {
    const response = await fetch(`examples/${name}`);
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
    loadText(name, await response.text(), 'example');
  } catch (err) {
    fail(new Error(`The example ${name} could not be loaded: ${err.message}`));
  }
}

async function loadFile(file) {
  performance.mark('pavik-file');
  setState('loading');
  ui.fileInfo.textContent = `Reading ${file.name} (${sizeText(file.size)})…`;
  await nextPaint();
  let text;
  try {
    text = await file.text();
  } catch (err) {
    fail(new DataError(`${file.name}: cannot read the file: ${err.message}`));
    return;
  }
  loadText(file.name, text, 'file');
}

// Reads the text as the file on show. Whatever goes wrong ends in a
// message: the page never stays on "Reading …".
function loadText(source, text, kind) {
  table = null;
  cache = null;
  selected = null;
  symbolChosen = false;
  let defaults;
  const name = `${source}${kind === 'example' ? ' (example)' : ''}`;
  ui.columnsNote.hidden = true;
  try {
    table = parseCsv(text, source);
    defaults = defaultColumns(table.header, { source });
    fillSelect(ui.column, table.header, defaults.value, '— choose —');
    fillSelect(ui.symbolColumn, table.header, defaults.symbol, '(none: one series)');
    showColumnsNote(table.header.length);
  } catch (err) {
    table = null;
    ui.fileInfo.textContent = name;
    fail(err);
    return;
  }
  const rows = table.rows.length;
  ui.fileInfo.textContent = `${name} · ${rows.toLocaleString('en')} row${rows === 1 ? '' : 's'}`;
  if (defaults.problem !== null) fail(new DataError(defaults.problem));
  else update();
}

// The most columns a list offers: a file may have a hundred thousand, more
// than anyone scrolls through or the page lays out quickly. The chosen
// column is always offered.
const MAX_OPTIONS = 2000;

function fillSelect(select, header, chosen, none) {
  const options = document.createDocumentFragment();
  options.append(new Option(none, '-1'));
  const listed = Math.min(header.length, MAX_OPTIONS);
  for (let i = 0; i < listed; ++i) options.append(columnOption(header, i));
  if (chosen >= listed) options.append(columnOption(header, chosen));
  select.replaceChildren(options);
  select.value = String(chosen);
}

function columnOption(header, i) {
  const name = header[i];
  return new Option(name === '' ? '(unnamed)' : shown(name, 80), String(i));
}

function showColumnsNote(columns) {
  ui.columnsNote.hidden = columns <= MAX_OPTIONS;
  ui.columnsNote.textContent =
    `The file has ${columns.toLocaleString('en')} columns; the lists offer the first ` +
    `${MAX_OPTIONS.toLocaleString('en')} and the ones chosen.`;
}

// Recomputes everything from the table and the settings, and draws it: the
// levels and the screener first, then, after the browser has shown them,
// the chart, which takes longest on a long series. A newer update makes an
// older one's chart moot.
let generation = 0;
async function update(how = {}) {
  try {
    await recompute(how);
  } catch (err) {
    fail(err); // whatever it was, the page says so and is done
  }
}

// `picked`: only the symbol on show changed, so the screener's rows stay as
// they are (a level copied from one keeps its confirmation).
async function recompute({ picked = false } = {}) {
  if (table === null) return;
  const mine = ++generation;
  const notes = new Set();
  let draw;
  try {
    const { period, deviations } = readSettings();
    // The package's warning of a period too short for its width: once,
    // however many series give it, beside the file's own warnings.
    const onWarning = (message) => notes.add(message.replace(/^pavik-bands: /, ''));
    const list = currentSeries();
    const grouped = cache.symbol !== -1;
    let shown = list[0];
    if (grouped) {
      shown = list.find((s) => s.key === selected) ?? list[0];
      selected = shown.key;
      if (picked) screener.select(selected);
      else
        screener.show(screenerEntries(list, period, deviations, onWarning), selected, {
          names: {
            symbol: table.header[cache.symbol],
            date: cache.labels === -1 ? null : table.header[cache.labels],
            value: table.header[cache.value],
          },
          decimals: cache.decimals,
        });
    } else {
      screener.show(null, null);
    }
    draw = showLevels(shown, grouped, period, deviations, onWarning);
  } catch (err) {
    fail(err);
    return;
  }
  showWarnings([...notes, ...cache.warnings]);
  ui.results.hidden = false;
  setState('drawing');
  performance.mark('pavik-levels');
  if (draw.points > 100000) {
    ui.legend.textContent = `Drawing ${Math.min(draw.points, MAX_DRAWN).toLocaleString('en')} entries…`;
    await nextPaint();
    if (mine !== generation) return;
  }
  try {
    const from = chart.show(draw);
    ui.chartNote.hidden = from === 0;
    ui.chartNote.textContent =
      `The chart shows the last ${(draw.points - from).toLocaleString('en')} of ` +
      `${draw.points.toLocaleString('en')} entries; the levels use them all.`;
  } catch (err) {
    fail(err);
    return;
  }
  setState('ready');
  if (firstRender) {
    firstRender = false;
    performance.mark('pavik-first-render');
  }
  performance.mark('pavik-ready');
}

function readSettings() {
  const period = Number(ui.period.value);
  if (ui.period.value.trim() === '' || !Number.isInteger(period) || period < 2 || period > 2147483647)
    throw new DataError(`Period must be a whole number of at least 2 (it is '${shown(ui.period.value, 30)}').`);
  const deviations = Number(ui.deviations.value);
  if (ui.deviations.value.trim() === '' || !Number.isFinite(Math.fround(deviations)))
    throw new DataError(`Deviations must be a number (it is '${shown(ui.deviations.value, 30)}').`);
  return { period, deviations };
}

// The series of the chosen columns, read once per choice.
function currentSeries() {
  const value = Number(ui.column.value);
  const symbol = Number(ui.symbolColumn.value);
  if (cache === null || cache.value !== value || cache.symbol !== symbol) {
    if (value === -1)
      throw new DataError(
        `${table.source}: no value column 'close' (columns: ${listColumns(table.header)}): choose the column to use`,
      );
    const labels = labelColumn(table, value, symbol);
    const date = dateColumn(table, value, symbol);
    if (symbol === -1 && !symbolChosen) refuseSeveralSeries(table, date, value);
    let list = splitSeries(table, value, symbol);
    let warnings = [];
    if (ui.order.value === 'auto') ({ list, warnings } = inDateOrder(table, list, date, { grouped: symbol !== -1 }));
    cache = { value, symbol, labels, decimals: decimalsOf(table, value), list, warnings };
  }
  return cache.list;
}

function labelsOf(series) {
  if (cache.labels === -1) return null;
  return Array.from(series.rows, (r) => table.rows[r][cache.labels]);
}

function screenerEntries(list, period, deviations, onWarning) {
  return list.map((s) => {
    const last = s.rows[s.rows.length - 1];
    const next = nextLevels(s.values, period, deviations, onWarning);
    return {
      ...next,
      symbol: s.key,
      date: cache.labels === -1 ? '' : table.rows[last][cache.labels],
      close: table.rows[last][cache.value], // as written, as pavik echoes it
      closeValue: next.close,
    };
  });
}

const CLASSIC_BAND_COLOR = 'rgba(110, 110, 110, 0.45)';

// Shows the levels of a series; returns what the chart needs.
function showLevels(series, grouped, period, deviations, onWarning) {
  const { upper, lower, bandUpper, bandLower } = bandsOf(series.values, period, deviations, onWarning);
  const next = nextLevels(series.values, period, deviations, onWarning);
  const valueName = table.header[cache.value];
  const name = grouped ? series.key : table.source;
  ui.levelsTitle.textContent = `Tomorrow's levels · ${name}`;
  const decimals = levelDecimals(cache.decimals);
  for (const [field, v, places] of [
    ['upper', next.upper, decimals],
    ['lower', next.lower, decimals],
    ['upper-pct', next.upperPct, PCT_DECIMALS],
    ['lower-pct', next.lowerPct, PCT_DECIMALS],
  ])
    showNumber(document.querySelector(`[data-level="${field}"]`), v, places);
  showBeyond(beyondBand(next.upperPct, next.lowerPct));
  ui.levelsHint.textContent = levelsHint(next, valueName);
  return {
    values: series.values,
    labels: labelsOf(series),
    valueName,
    decimals: cache.decimals,
    points: series.values.length,
    upper,
    lower,
    // The classic bands, lightly, behind the touch levels.
    overlays: [
      { key: 'band-upper', name: 'upper band', color: CLASSIC_BAND_COLOR, values: bandUpper },
      { key: 'band-lower', name: 'lower band', color: CLASSIC_BAND_COLOR, values: bandLower },
    ],
  };
}

// Marks the side whose band the last close is already beyond, if any.
function showBeyond(side) {
  for (const el of document.querySelectorAll('.levels [data-beyond]')) {
    el.hidden = el.dataset.beyond !== side;
    el.textContent = BEYOND_TEXT[el.dataset.beyond];
  }
}

function levelsHint(next, valueName) {
  const last = exactText(next.close);
  if (!Number.isFinite(next.upper) || !Number.isFinite(next.lower))
    return `No touch level for the next entry: too few entries for the period, or deviations too wide for it (they must stay below √(period − 1)).`;
  return (
    `The last ${valueName} is ${last}. A next ${valueName} of ${exactText(next.upper)} or more ` +
    `touches the upper band, ${exactText(next.lower)} or less the lower band.`
  );
}

function fail(err) {
  if (!(err instanceof DataError)) console.error(err);
  ui.message.textContent = err instanceof Error ? err.message : String(err);
  ui.message.dataset.kind = 'error';
  ui.message.hidden = false;
  // Nothing of an earlier file stays on show beside the message.
  ui.results.hidden = true;
  for (const field of ['upper', 'lower', 'upper-pct', 'lower-pct'])
    showNumber(document.querySelector(`[data-level="${field}"]`), NaN, null);
  showBeyond(null);
  setState('error');
}

// Warnings about the file (its date order) and the settings (a period that
// leaves no level) stand above the results, which are shown all the same;
// none clears the message area.
function showWarnings(warnings) {
  ui.message.hidden = warnings.length === 0;
  ui.message.textContent = warnings.join('\n');
  ui.message.dataset.kind = 'warning';
}

function setState(state) {
  document.body.dataset.state = state;
}

function sizeText(bytes) {
  if (bytes < 1024) return `${bytes} bytes`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / 1024 / 1024).toFixed(1)} MB`;
}

// Lets the browser paint a status before a long piece of work.
function nextPaint() {
  return new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
}

start();
