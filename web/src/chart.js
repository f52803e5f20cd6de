// Drawing a series with its touch levels: an interactive chart (zoom, pan,
// crosshair) with lightweight-charts, and a legend that shows the values
// under the crosshair as the pavik command line writes them.
//
// Entry i is drawn at time i + 1 on a time axis that counts entries (the
// labels, dates or whatever the file has, come from the formatters), so any
// label column works and gaps such as weekends take no room. As in pavik's
// SVG chart, a level out[i] is drawn at entry i + 1, the entry it is the
// level for; the last levels stand one step right of the last close, at
// "next".

import {
  CrosshairMode,
  LineSeries,
  LineStyle,
  createChart,
  createSeriesMarkers,
} from 'lightweight-charts';

import { formatFloat } from 'pavik-bands';
import { closesBeyond } from './compute.js';

export const COLORS = { price: '#1b1b1b', upper: '#c62828', lower: '#2e7d32' };

// The most entries drawn: the latest ones of a longer series. The chart
// library takes about a second per 200,000 entries of three lines, during
// which the page cannot respond; the levels use every entry regardless.
export const MAX_DRAWN = 200000;

const text = (v) => (Number.isFinite(v) ? formatFloat(v) : '–');

// Above this many entries in view the markers would cover the lines: they
// show when the user zooms in.
const MARKERS_UP_TO = 1500;

export class BandChart {
  /** `beyondKey`: the key's element for the markers, told when they hide. */
  constructor(container, legend, beyondKey) {
    this.legend = legend;
    this.beyondKey = beyondKey;
    this.data = null;
    this.beyond = [];
    this.beyondShown = false;
    this.chart = createChart(container, {
      autoSize: true,
      layout: {
        background: { color: '#ffffff' },
        textColor: '#3a3a3a',
        fontFamily: 'system-ui, "DejaVu Sans", "Liberation Sans", sans-serif',
      },
      grid: { vertLines: { color: '#f0f0f0' }, horzLines: { color: '#f0f0f0' } },
      crosshair: { mode: CrosshairMode.Normal },
      rightPriceScale: { borderVisible: false },
      timeScale: {
        borderVisible: false,
        rightOffset: 3,
        minBarSpacing: 0.01,
        enableConflation: true,
        allowBoldLabels: false, // the time axis counts entries: no tick is a major one
        tickMarkFormatter: (time) => this.label(time),
      },
      localization: { timeFormatter: (time) => this.label(time) },
    });
    const line = { priceLineVisible: false, lastValueVisible: false };
    this.upper = this.chart.addSeries(LineSeries, { ...line, color: COLORS.upper, lineWidth: 1 });
    this.lower = this.chart.addSeries(LineSeries, { ...line, color: COLORS.lower, lineWidth: 1 });
    this.price = this.chart.addSeries(LineSeries, { ...line, color: COLORS.price, lineWidth: 2 });
    this.markers = createSeriesMarkers(this.price, []);
    this.nextLines = [];
    // Further lines over the series (the classic bands, say): { key: series }.
    this.overlaySeries = new Map();
    this.chart.subscribeCrosshairMove((param) => this.showLegend(param.time));
    this.chart.timeScale().subscribeVisibleLogicalRangeChange((range) => this.showMarkers(range));
  }

  showMarkers(range) {
    const show = range !== null && range.to - range.from <= MARKERS_UP_TO;
    if (show === this.beyondShown) return;
    this.beyondShown = show;
    this.markers.setMarkers(show ? this.beyond : []);
    this.beyondKey.dataset.hidden = String(!show && this.beyond.length > 0);
  }

  // The label of a time point: the row's label, its number, or "next".
  label(time) {
    const i = time - 1;
    const d = this.data;
    if (d === null || i < 0 || i > d.values.length) return '';
    if (i === d.values.length) return 'next';
    return d.labels ? d.labels[i] : `#${i + 1}`;
  }

  /**
   * Draws a series: { values, upper, lower, labels (or null), valueName,
   * decimals (for the price axis, or null), overlays (optional) }.
   * overlays: [{ key, name, color, values }], further lines each drawn at
   * its own entry (values[i] at entry i, unlike the touch levels), such as
   * the classic bands; lines of keys not given are removed.
   * upper[i] and lower[i] are the levels for entry i + 1. Returns the index
   * of the first entry drawn (0 unless the series is longer than MAX_DRAWN).
   */
  show(data) {
    this.data = data;
    const { values, upper, lower } = data;
    const n = values.length;
    const from = Math.max(0, n - MAX_DRAWN);
    const format = priceFormat(values, data.decimals);
    for (const s of [this.price, this.upper, this.lower]) s.applyOptions({ priceFormat: format });

    const points = new Array(n - from);
    for (let i = from; i < n; ++i)
      points[i - from] = Number.isFinite(values[i]) ? { time: i + 1, value: values[i] } : { time: i + 1 };
    this.price.setData(points);
    this.upper.setData(levelPoints(upper, from));
    this.lower.setData(levelPoints(lower, from));
    this.showOverlays(data.overlays ?? [], from, format);
    this.beyond = beyondMarkers(values, upper, lower, from);
    this.beyondShown = false;
    this.markers.setMarkers([]);

    for (const [series, line] of this.nextLines) series.removePriceLine(line);
    this.nextLines = [];
    for (const [series, level, title, color] of [
      [this.upper, upper[n - 1], 'next upper', COLORS.upper],
      [this.lower, lower[n - 1], 'next lower', COLORS.lower],
    ]) {
      if (!Number.isFinite(level)) continue;
      const line = series.createPriceLine({
        price: level,
        color,
        lineWidth: 1,
        lineStyle: LineStyle.Dashed,
        axisLabelVisible: true,
        title,
      });
      this.nextLines.push([series, line]);
    }
    // The axis keeps labels by time; the same times now have other labels.
    this.chart.timeScale().applyOptions({ tickMarkFormatter: (time) => this.label(time) });
    this.chart.timeScale().fitContent();
    this.showMarkers(this.chart.timeScale().getVisibleLogicalRange());
    this.showLegend(undefined);
    return from;
  }

  // Draws the overlays of show(), creating and removing their lines.
  showOverlays(overlays, from, format) {
    const keys = new Set(overlays.map((o) => o.key));
    for (const [key, series] of this.overlaySeries)
      if (!keys.has(key)) {
        this.chart.removeSeries(series);
        this.overlaySeries.delete(key);
      }
    for (const { key, color, values } of overlays) {
      let series = this.overlaySeries.get(key);
      if (series === undefined) {
        series = this.chart.addSeries(LineSeries, { priceLineVisible: false, lastValueVisible: false, color, lineWidth: 1 });
        series.setSeriesOrder(0); // behind the price and the touch levels
        this.overlaySeries.set(key, series);
      }
      series.applyOptions({ color, priceFormat: format });
      const points = new Array(values.length - from);
      for (let i = from; i < values.length; ++i)
        points[i - from] = Number.isFinite(values[i]) ? { time: i + 1, value: values[i] } : { time: i + 1 };
      series.setData(points);
    }
  }

  // The values at a time point, or at "next" when the crosshair is away.
  showLegend(time) {
    const d = this.data;
    if (d === null) return;
    const n = d.values.length;
    const i = time === undefined ? n : time - 1;
    const parts = [`<b>${escapeHtml(this.label(i + 1))}</b>`];
    if (i < n) parts.push(`${escapeHtml(d.valueName)} <b>${text(d.values[i])}</b>`);
    if (i > 0) {
      parts.push(`<span class="upper">upper ${text(d.upper[i - 1])}</span>`);
      parts.push(`<span class="lower">lower ${text(d.lower[i - 1])}</span>`);
    }
    if (i < n)
      for (const o of d.overlays ?? [])
        parts.push(`<span style="color: ${escapeHtml(o.color)}">${escapeHtml(o.name)} ${text(o.values[i])}</span>`);
    this.legend.innerHTML = parts.join(' · ');
  }
}

// The levels for entries `from` + 1 on, each at the entry it is for.
function levelPoints(levels, from) {
  const points = [];
  for (let i = Math.max(0, from - 1); i < levels.length; ++i)
    points.push(Number.isFinite(levels[i]) ? { time: i + 2, value: levels[i] } : { time: i + 2 });
  return points;
}

// Markers for the entries from `from` + 1 on that closed beyond a level.
function beyondMarkers(values, upper, lower, from) {
  return closesBeyond(values, upper, lower, Math.max(0, from - 1)).map(({ index, side }) => ({
    time: index + 1,
    position: 'atPriceMiddle',
    price: values[index],
    shape: 'circle',
    color: side === 'upper' ? COLORS.upper : COLORS.lower,
    size: 0.5,
  }));
}

// Decimals for the price axis: as many as the file's cells have, else from
// the size of the values, about five significant digits (the legend shows
// every digit either way).
function priceFormat(values, decimals) {
  if (decimals !== null && decimals !== undefined)
    return { type: 'price', precision: decimals, minMove: 10 ** -decimals };
  let max = 0;
  for (let i = 0; i < values.length; i += Math.max(1, Math.floor(values.length / 1000))) {
    const a = Math.abs(values[i]);
    if (Number.isFinite(a) && a > max) max = a;
  }
  const precision = max > 0 ? Math.min(8, Math.max(0, 4 - Math.floor(Math.log10(max)))) : 2;
  return { type: 'price', precision, minMove: 10 ** -precision };
}

export function escapeHtml(s) {
  return String(s).replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}
