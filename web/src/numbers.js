// Numbers as the page shows them: levels rounded to the decimals of the
// file's prices (at least two), percentages to two, and each with its exact
// value (the shortest text that reads back as the same float, as pavik
// writes it) kept beside for the tooltip, the clipboard and the export.

import { formatFloat } from 'pavik-bands';

/** The exact text of a value, or '' where there is none. */
export const exactText = (v) => (Number.isFinite(v) ? formatFloat(v) : '');

/**
 * The decimals to show a level with: the prices' own (`decimals`, the most
 * any of their cells has), at least two; null (prices not written as plain
 * decimals) shows the exact text.
 */
export const levelDecimals = (decimals) => (decimals === null || decimals === undefined ? null : Math.max(2, decimals));

export const PCT_DECIMALS = 2;

/**
 * The rounded text of a value: `decimals` places (rounding the float's exact
 * value, halves away from zero), or the exact text when `decimals` is null;
 * '' where there is no value. A small negative value keeps its sign
 * ("-0.00"): a negative upper percentage means the close is beyond the band.
 */
export function roundedText(v, decimals) {
  if (!Number.isFinite(v)) return '';
  if (decimals === null) return formatFloat(v);
  return v.toFixed(decimals);
}

/**
 * Which band a close is already beyond, from its distances in percent to
 * the levels: 'upper' when the upper level lies below it, 'lower' when the
 * lower level lies above it, else null.
 */
export function beyondBand(upperPct, lowerPct) {
  if (upperPct < 0) return 'upper';
  if (lowerPct > 0) return 'lower';
  return null;
}

export const BEYOND_TEXT = {
  upper: 'already above the upper band',
  lower: 'already below the lower band',
};

/**
 * Puts a value into an element: the rounded text shown, the exact value in
 * `data-value` and the tooltip. An element without a value is emptied.
 */
export function showNumber(el, v, decimals) {
  const exact = exactText(v);
  el.textContent = roundedText(v, decimals);
  el.dataset.value = exact;
  if (exact === '') el.removeAttribute('title');
  else el.title = `${exact} (click to copy)`;
}

/**
 * Makes clicks (and Enter) on elements with `data-value` under `root` copy
 * the exact value to the clipboard, with a short confirmation on the
 * element.
 */
export function copyOnClick(root) {
  const copy = async (el) => {
    const value = el.dataset.value;
    if (!value) return;
    let done = 'copied';
    try {
      await navigator.clipboard.writeText(value);
    } catch {
      done = 'not copied';
    }
    el.dataset.copied = done;
    clearTimeout(el.copiedTimer);
    el.copiedTimer = setTimeout(() => delete el.dataset.copied, 1500);
  };
  root.addEventListener('click', (e) => {
    const el = e.target.closest('[data-value]');
    if (el && root.contains(el)) copy(el);
  });
  root.addEventListener('keydown', (e) => {
    const el = e.target.closest('[data-value]');
    if (el && e.key === 'Enter' && el.tabIndex >= 0) {
      e.stopPropagation();
      copy(el);
    }
  });
}
