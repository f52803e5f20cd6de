// The declarations as a TypeScript user meets them: this compiles, and
// every line marked @ts-expect-error must fail to.
import {
  ColumnError,
  MODES,
  Stream,
  bandTouch,
  bands,
  checkDateOrder,
  dateKind,
  dateOrderMessages,
  findColumn,
  findSeveralSeries,
  severalSeriesMessage,
  formatFloat,
  init,
  levels,
  levelsByGroup,
  screen,
  type Levels,
  type Mode,
} from 'pavik-bands';
import { listNames, quoted } from 'pavik-bands/messages';
import wasmUrl from 'pavik-bands/pavikii.wasm';

await init();
await init(wasmUrl);
const message: string = `${quoted('a\tb', 10)}: ${listNames(['x', 'y'])}`;
const upper: Float32Array = bandTouch([1, 2, 3], { period: 3, deviations: 1.5, mode: 'upper' });
bandTouch(new Float32Array(3), { mode: 4, raw: true });
bandTouch(new Float64Array(3), { mode: '11' });
const mode: Mode = 'sum-squares';
const three: 3 = MODES['upper-pct'];

const rows = [{ date: '2024-01-02', symbol: 'ACME', close: '12.5' }];
const last = levels(rows, { column: 'close' });
const date: string = last.row.date;
const lv: Levels = levels([1, 2, 3]);
const column: number = findColumn(['date', 'Close'], 'close', 'value');
try {
  findColumn(['close', 'close'], 'close');
} catch (err) {
  if (err instanceof ColumnError && err.kind === 'repeated') console.log(column);
}
for (const s of screen(rows, { groupBy: 'symbol' })) {
  const text: string = `${s.symbol} ${formatFloat(s.upper)} ${s.row.close}`;
  void text;
}

const gappy: Float32Array = bandTouch([1, null, undefined, 4], { mode: 'upper' });
const both: { upper: Float32Array; lower: Float32Array } = bandTouch([1, 2], { mode: ['upper', 2] });
const bySum: Float32Array = bandTouch([1, 2], { mode: ['10', 'a'] }).sum;
levels(rows, { date: 'date', order: 'file', singleSeries: true, onWarning: (m: string) => console.log(m) });
levels(rows, { date: null });
// Touch and classic modes together; a period's warning anywhere a period goes.
const mixed: { middle: Float32Array; 'band-upper': Float32Array; upper: Float32Array } = bandTouch([1, 2], {
  mode: ['middle', 102, 'upper'],
  onWarning: (m: string) => console.log(m),
});
bands([1, 2], { period: 4, onWarning: () => {} });
new Stream({ modes: ['percent-b', 1], onWarning: () => {} }).free();
levelsByGroup([1, 2], [0, 1], { onWarning: () => {} });
screen(rows, { by: 'symbol', order: 'auto' });
// @ts-expect-error a mode not asked for
void bandTouch([1], { mode: ['upper'] }).lower;
// @ts-expect-error order is 'auto' or 'file'
levels(rows, { order: 'sorted' });
// @ts-expect-error screen groups by itself
screen(rows, { singleSeries: true });
void [gappy, both, bySum];

const [up, down]: Float32Array[] = bands(new Float32Array(9), { modes: ['upper', 2], raw: true });
const fromTyped: number = levels(Float32Array.of(1, 2, 3)).row;
const byGroup = levelsByGroup([1, 2, 3], Int32Array.of(0, 1, 0));
const firstUpper: number | undefined = byGroup[0]?.upper;
const stream = new Stream({ period: 5, modes: ['upper', 'sum'] });
try {
  const values: number[] = stream.push(1);
  const columns: Float32Array[] = stream.extend([2, 3]);
  const taken: number = stream.length;
  void [values, columns, taken];
} finally {
  stream.free();
}

// @ts-expect-error a stream's modes are modes
new Stream({ modes: ['median'] });
// @ts-expect-error push takes one number
new Stream().push([1]);
// @ts-expect-error an unknown mode
bandTouch([1], { mode: 'median' });
// The classic bands are modes, by name and number.
const percentB: Float32Array = bandTouch([1], { mode: 'percent-b' });
const middle: 101 = MODES.middle;
void [percentB, middle, new Stream({ modes: ['band-upper', 103] })];
// @ts-expect-error mode 12 is not one
bandTouch([1], { mode: 12 });
// @ts-expect-error series of text
bandTouch(['1', '2']);
// @ts-expect-error an option that does not exist
bandTouch([1], { periods: 3 });
// @ts-expect-error levels hold numbers
const wrong: string = lv.upper;

void [upper, mode, three, date, wrong, up, down, fromTyped, firstUpper];
// @ts-expect-error the .wasm's URL is text
const wasmNumber: number = wasmUrl;

// The date checks on rows of cells, in place, and their words.
const cells = [['2024-01-02', 'A', '1'], ['2024-01-02', 'B', '2']];
const kind: 'iso' | 'number' | 'time' | null = dateKind(cells[0][0]);
const order = checkDateOrder(cells, 0, { series: new Int32Array([0, 1]) });
const backwards: Uint8Array | null = order.newestFirst;
const places = { whole: () => 'f.csv: ', at: (r: number) => `f.csv:${r + 2}: `, ref: (r: number) => `line ${r + 2}` };
const words: string[] = dateOrderMessages(order, places, (g) => ['A', 'B'][g]).warnings;
const several = findSeveralSeries(cells, { date: 0, columns: [1], names: ['code'] });
if (several !== null) severalSeriesMessage(several, places, 'choose it');
checkDateOrder(rows, 'date', { kind: 'text' });
// @ts-expect-error the kinds are named
checkDateOrder(cells, 0, { kind: 'date' });
// @ts-expect-error the columns to look at are needed
findSeveralSeries(cells, { date: 0 });
