// The touch levels of pavik's long-format benchmark, computed by DuckDB in
// SQL: the closes read as 32-bit floats, as pavik reads them, and widened to
// doubles; per symbol, ordered by date, the known window's sum S and sum of
// squares Q of the latest N − 1 closes; then the closed form of
// docs/exactness.md in double arithmetic (closed_form.mjs). The levels are
// written as 32-bit floats, as pavik writes them. DuckDB adds in its own
// order (not PavikII's running sums), so its levels agree with pavik's to
// rounding, not bit for bit.
//
// usage: node band.mjs CSV JOB THREADS OUT.csv [PERIOD] [DEVIATIONS]
//   last:        the screener as a DuckDB user would write it for speed:
//                per symbol the newest N − 1 closes as a list
//                (`max_by(x, date, N − 1)`), S and Q from that list, and the
//                levels of each symbol's newest row with upper-pct and
//                lower-pct (pavik --group-by symbol --last);
//   last-window: the same screener by window functions over every row
//                (`sum(x) OVER w` …), the newest row per symbol kept
//                (`QUALIFY`);
//   all:         every row's upper and lower by window functions, to a CSV
//                file with `COPY` (pavik --group-by symbol -o OUT), in the
//                order DuckDB leaves them (grouped by symbol, not the file's
//                order; `preserve_insertion_order` off, as DuckDB's tuning
//                guide advises for large exports, to hold less memory);
//   start:       no query, nothing read or written: Node's start, loading
//                DuckDB and opening a database, the fixed part of the others.
import { DuckDBInstance } from '@duckdb/node-api';
import { coefficients, periodAndDeviations } from './closed_form.mjs';

const USAGE = 'usage: node band.mjs CSV last|last-window|all|start THREADS OUT.csv [PERIOD] [DEVIATIONS]';
const JOBS = ['last', 'last-window', 'all', 'start'];

function parseArgs(argv) {
  const [csv, job, threads, out, period, deviations] = argv;
  const band = periodAndDeviations(period, deviations);
  const t = Number(threads);
  if (!csv || !out || !JOBS.includes(job) || !Number.isInteger(t) || t < 1 || !band) {
    throw new Error(USAGE);
  }
  return { csv, job, threads: t, out, ...band };
}

// SQL string literal: the only text that reaches the query from outside.
function quote(text) {
  return `'${text.replaceAll("'", "''")}'`;
}

// A double as SQL text that reads back as the same double.
function num(x) {
  return `CAST(${quote(String(x))} AS DOUBLE)`;
}

// The file with its column types given (no type sniffing).
function source(csv) {
  return `read_csv(${quote(csv)}, header = true,
                   columns = {'date': 'DATE', 'symbol': 'VARCHAR', 'close': 'FLOAT'})`;
}

// From a relation with s, q and filled (the window holds N − 1 closes), and x
// (the close as a double) where `pct`: the levels' columns.
function levels(n, k, pct) {
  const { a, twoA, bFactor, cS, cQ } = coefficients(n, k);
  const upper = `CASE WHEN filled AND d >= 0 THEN (sqrt(d) - b) / ${num(twoA)} END`;
  const lower = `CASE WHEN filled AND d >= 0 THEN (-b - sqrt(d)) / ${num(twoA)} END`;
  const percent = (level) => `CAST((${level} / x - 1) * 100 AS FLOAT)`;
  return {
    roots: `${num(bFactor)} * s AS b,
            (${num(bFactor)} * s) * (${num(bFactor)} * s)
              - ((${num(cS)} * s) * s + ${num(cQ)} * q) * ${num(a)} * 4 AS d`,
    columns: `CAST(${upper} AS FLOAT) AS upper, CAST(${lower} AS FLOAT) AS lower` +
      (pct ? `, ${percent(upper)} AS "upper-pct", ${percent(lower)} AS "lower-pct"` : ''),
  };
}

function lastByList({ csv, n, k }) {
  const { roots, columns } = levels(n, k, true);
  return `
  WITH newest AS (
    SELECT symbol, max(date) AS date, max_by(close::DOUBLE, date, ${n - 1}) AS w
    FROM ${source(csv)}
    GROUP BY symbol
  ), sums AS (
    SELECT date, symbol, w[1] AS x, list_sum(w) AS s,
           list_sum(list_transform(w, lambda v: v * v)) AS q, len(w) = ${n - 1} AS filled
    FROM newest
  ), roots AS (SELECT *, ${roots} FROM sums)
  SELECT date, symbol, CAST(x AS FLOAT) AS close, ${columns} FROM roots`;
}

function byWindow({ csv, job, n, k }) {
  const last = job === 'last-window';
  const { roots, columns } = levels(n, k, last);
  return `
  WITH sums AS (
    SELECT date, symbol, close, close::DOUBLE AS x,
           sum(close::DOUBLE) OVER w AS s, sum(close::DOUBLE * close::DOUBLE) OVER w AS q,
           count(*) OVER w = ${n - 1} AS filled
    FROM ${source(csv)}
    WINDOW w AS (PARTITION BY symbol ORDER BY date ROWS BETWEEN ${n - 2} PRECEDING AND CURRENT ROW)
    ${last ? 'QUALIFY row_number() OVER (PARTITION BY symbol ORDER BY date DESC) = 1' : ''}
  ), roots AS (SELECT *, ${roots} FROM sums)
  SELECT date, symbol, close, ${columns} FROM roots`;
}

async function main() {
  const args = parseArgs(process.argv.slice(2));
  const instance = await DuckDBInstance.create(':memory:');
  const connection = await instance.connect();
  await connection.run(`SET threads = ${args.threads}`);
  if (args.job !== 'start') {
    if (args.job === 'all') {
      await connection.run('SET preserve_insertion_order = false');
    }
    const select = args.job === 'last' ? lastByList(args) : byWindow(args);
    await connection.run(`COPY (${select}) TO ${quote(args.out)} (HEADER, DELIMITER ',')`);
  }
  connection.closeSync();
  instance.closeSync();
}

main().catch((error) => {
  console.error(`band.mjs: ${error.message}`);
  process.exit(1);
});
