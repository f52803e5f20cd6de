// pavik-bands: the PavikII band-touch indicator in WebAssembly.
//
//   import { init, bandTouch } from 'pavik-bands';
//   await init();
//   const upper = bandTouch(closes, { period: 20, deviations: 2, mode: 'upper' });

export { init, isReady, defaultWasmUrl } from './module.js';
export {
  NO_VALUE,
  MODES,
  modeNumber,
  toFloat32Array,
  pavikII,
  bandTouch,
  bands,
  levels,
  levelsByGroup,
  screen,
} from './bands.js';
export {
  dateKind,
  dateKey,
  startsWithDates,
  checkDateOrder,
  findSeveralSeries,
  dateOrderMessages,
  severalSeriesMessage,
} from './order.js';
export { Stream } from './stream.js';
export { findColumn, ColumnError } from './columns.js';
export { parseFloat32, readFloat32, formatFloat, float32Bits, float32FromBits } from './float32.js';
