// The touch levels of pavik's long-format benchmark, computed by Polars
// (npm nodejs-polars, pinned in package.json and its lock): the closes read
// as 32-bit floats, as pavik reads them, and widened to doubles; per symbol,
// in the file's order (which is date order, as pavik also takes it), the
// known window's sum S and sum of squares Q of the latest N − 1 closes; then
// the closed form of docs/exactness.md in double arithmetic
// (../duckdb/closed_form.mjs). The levels are written as 32-bit floats, as
// pavik writes them; so they agree with pavik's to rounding, not bit for bit.
//
// usage: node band.mjs CSV JOB THREADS OUT.csv [PERIOD] [DEVIATIONS]
//   last:         the screener as a Polars user would write it for speed:
//                 per symbol the newest N − 1 closes (`tail` in the group
//                 by), their sum and sum of squares, then the levels of each
//                 symbol's newest row, with upper-pct and lower-pct (pavik
//                 --group-by symbol --last);
//   last-rolling: the same screener from the rolling window of every row
//                 (`rollingMean`, `rollingStd` over the symbol), its last
//                 row per symbol kept;
//   all:          every row's upper and lower by the rolling window, to a
//                 CSV file (pavik --group-by symbol -o OUT), grouped as
//                 Polars leaves them (the file's order);
//   start:        no query, nothing read or written: Node's start and
//                 loading Polars, the fixed part of the others.
// THREADS sizes Polars' thread pool (POLARS_MAX_THREADS, read when the
// module loads, hence the import below once it is set).
//
// package.json names the Linux x86-64 binary package itself: nodejs-polars
// lists it as optional and declares Node >= 22 for it, so npm would leave it
// out under the Node 20 of these machines, where it runs all the same (a
// Node-API module). The benchmark therefore runs on x86-64 Linux only.
import { coefficients, periodAndDeviations } from '../duckdb/closed_form.mjs';

const USAGE = 'usage: node band.mjs CSV last|last-rolling|all|start THREADS OUT.csv [PERIOD] [DEVIATIONS]';
const JOBS = ['last', 'last-rolling', 'all', 'start'];

function parseArgs(argv) {
  const [csv, job, threads, out, period, deviations] = argv;
  const band = periodAndDeviations(period, deviations);
  const t = Number(threads);
  if (!csv || !out || !JOBS.includes(job) || !Number.isInteger(t) || t < 1 || !band) {
    throw new Error(USAGE);
  }
  return { csv, job, threads: t, out, ...band };
}

// The rows as pavik reads them: the date as text (ISO dates order as
// text), the symbol, the close as a float, and x, the close as a double.
// The symbols as a categorical column: Polars groups them faster than
// strings (about a fifth of the screener's time in a trial at 1 thread).
function rows(pl, csv) {
  return pl.scanCSV(csv, { schema: { date: pl.Utf8, symbol: pl.Categorical, close: pl.Float32 } })
    .withColumns(pl.col('close').cast(pl.Float64).alias('x'));
}

// upper and lower from the columns s and q (S and Q of a full window: null
// before it is full), and where `pct` the percentages from x.
function levels(pl, n, k, pct) {
  const { twoA, a, bFactor, cS, cQ } = coefficients(n, k);
  const s = pl.col('s');
  const b = s.mul(pl.lit(bFactor));
  const c = s.mul(pl.lit(cS)).mul(s).add(pl.col('q').mul(pl.lit(cQ)));
  const d = b.mul(b).sub(c.mul(pl.lit(a)).mul(pl.lit(4)));
  // Expr has neither sqrt nor neg: pow(0.5) and 0 − b (both exact here
  // but for the last bit of the root).
  const root = d.pow(0.5);
  const solvable = (level) => pl.when(d.gtEq(pl.lit(0))).then(level).otherwise(pl.lit(null));
  const upper = solvable(root.sub(b).div(pl.lit(twoA)));
  const lower = solvable(pl.lit(0).sub(b).sub(root).div(pl.lit(twoA)));
  const out = [upper.cast(pl.Float32).alias('upper'), lower.cast(pl.Float32).alias('lower')];
  if (pct) {
    const percent = (level) => level.div(pl.col('x')).sub(pl.lit(1)).mul(pl.lit(100));
    out.push(percent(upper).cast(pl.Float32).alias('upper-pct'),
      percent(lower).cast(pl.Float32).alias('lower-pct'));
  }
  return out;
}

// S and Q of every row's window of N − 1 from Polars' rolling mean and
// standard deviation over the symbol. Its rollingStd takes no ddof (the
// option is dropped on the way to Polars): it is the sample deviation sd,
// so Q = (N − 2)·sd² + (N − 1)·mean², the population variance's sum.
function rollingSums(pl, n) {
  const w = n - 1;
  const mean = pl.col('x').rollingMean(w).over('symbol');
  const sd = pl.col('x').rollingStd(w).over('symbol');
  return [mean.mul(pl.lit(w)).alias('s'),
    sd.mul(sd).mul(pl.lit(w - 1)).add(mean.mul(mean).mul(pl.lit(w))).alias('q')];
}

function query(pl, { csv, job, n, k }) {
  const all = rows(pl, csv);
  if (job === 'last') {
    const w = n - 1;
    const newest = pl.col('x').tail(w);
    return all.groupBy('symbol')
      .agg(pl.col('date').last(), pl.col('close').last(), pl.col('x').last(),
        newest.sum().alias('s'), newest.pow(2).sum().alias('q'), pl.len().alias('m'))
      .withColumns(pl.when(pl.col('m').gtEq(pl.lit(w))).then(pl.col('s')).otherwise(pl.lit(null)).alias('s'))
      .select('date', 'symbol', 'close', ...levels(pl, n, k, true));
  }
  const sums = all.withColumns(...rollingSums(pl, n));
  if (job === 'last-rolling') {
    return sums.groupBy('symbol')
      .agg(pl.col('date').last(), pl.col('close').last(), pl.col('x').last(),
        pl.col('s').last(), pl.col('q').last())
      .select('date', 'symbol', 'close', ...levels(pl, n, k, true));
  }
  return sums.select('date', 'symbol', 'close', ...levels(pl, n, k, false));
}

async function main() {
  const args = parseArgs(process.argv.slice(2));
  process.env.POLARS_MAX_THREADS = String(args.threads);
  const { default: pl } = await import('nodejs-polars');
  if (args.job === 'start') {
    return;
  }
  const result = query(pl, args);
  if (args.job === 'all') {
    result.sinkCSV(args.out).collectSync();
  } else {
    result.collectSync().writeCSV(args.out);
  }
}

main().catch((error) => {
  console.error(`band.mjs: ${error.message}`);
  process.exit(1);
});
