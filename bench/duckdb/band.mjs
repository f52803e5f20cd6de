// The touch levels of pavik's long-format benchmark, computed by DuckDB in
// SQL: per symbol, ordered by date, the sum S and the sum of squares Q of
// the latest N − 1 closes by window functions, then the closed form of
// docs/exactness.md in double arithmetic. DuckDB adds and multiplies in its
// own order (its window sums are not PavikII's running sums), so its levels
// agree with pavik's to rounding, not bit for bit.
//
// usage: node band.mjs CSV last|all|start THREADS OUT.csv [PERIOD] [DEVIATIONS]
//   last:  the screener, the newest row of each symbol with upper, lower,
//          upper-pct and lower-pct (pavik --group-by symbol --last);
//   all:   every row with upper and lower (pavik --group-by symbol -o OUT);
//   start: no query, nothing read or written: Node's start, loading DuckDB
//          and opening a database, the fixed part of the other two.
// Closes are read as doubles and rounded to 32-bit floats, as pavik reads
// them, so that both start from the same entries.
import { DuckDBInstance } from '@duckdb/node-api';

const USAGE = 'usage: node band.mjs CSV last|all|start THREADS OUT.csv [PERIOD] [DEVIATIONS]';

function parseArgs(argv) {
  const [csv, what, threads, out, period = '20', deviations = '2'] = argv;
  const n = Number(period);
  const k = Number(deviations);
  const t = Number(threads);
  if (!csv || !out || !['last', 'all', 'start'].includes(what) || !Number.isInteger(t) || t < 1 ||
      !Number.isInteger(n) || n < 2 || !Number.isFinite(k)) {
    throw new Error(USAGE);
  }
  return { csv, what, threads: t, out, n, k };
}

// SQL string literal: the only text that reaches the query from outside.
function quote(text) {
  return `'${text.replaceAll("'", "''")}'`;
}

// A double as SQL text that reads back as the same double.
function num(x) {
  return `CAST(${quote(String(x))} AS DOUBLE)`;
}

// The coefficients' constant parts, in the order docs/exactness.md writes
// them; k² inside c rounded to a float first, as the module does.
function coefficients(n, k) {
  const k2 = k * k;
  const k2f = Math.fround(k2);
  return {
    a: (n - 1) * (n - 1) - (n - 1) * k2,
    bFactor: 2 * (k2 + 1 - n), // b = bFactor·S
    cS: 1 + k2f, // c = cS·S² − cQ·Q
    cQ: n * k2f,
  };
}

function query({ csv, what, out, n, k }) {
  const { a, bFactor, cS, cQ } = coefficients(n, k);
  const window = `(PARTITION BY symbol ORDER BY date ROWS BETWEEN ${n - 2} PRECEDING AND CURRENT ROW)`;
  const newest = what === 'last' ? 'QUALIFY row_number() OVER (PARTITION BY symbol ORDER BY date DESC) = 1' : '';
  const pct = what === 'last'
    ? `, (upper / x - 1) * 100 AS "upper-pct", (lower / x - 1) * 100 AS "lower-pct"`
    : '';
  return `
COPY (
  WITH rows AS (
    SELECT date, symbol, close, CAST(CAST(close AS FLOAT) AS DOUBLE) AS x
    FROM read_csv(${quote(csv)}, header = true,
                  columns = {'date': 'DATE', 'symbol': 'VARCHAR', 'close': 'DOUBLE'})
  ), sums AS (
    SELECT date, symbol, close, x,
           sum(x) OVER w AS s, sum(x * x) OVER w AS q, count(x) OVER w AS m
    FROM rows
    WINDOW w AS ${window}
    ${newest}
  ), roots AS (
    SELECT *, ${num(bFactor)} * s AS b,
           (${num(bFactor)} * s) * (${num(bFactor)} * s)
             - 4 * ${num(a)} * (${num(cS)} * (s * s) - ${num(cQ)} * q) AS d
    FROM sums
  ), levels AS (
    SELECT *,
           CASE WHEN m = ${n - 1} AND d >= 0 THEN (sqrt(d) - b) / (2 * ${num(a)}) END AS upper,
           CASE WHEN m = ${n - 1} AND d >= 0 THEN (-b - sqrt(d)) / (2 * ${num(a)}) END AS lower
    FROM roots
  )
  SELECT date, symbol, close, upper, lower ${pct} FROM levels
) TO ${quote(out)} (HEADER, DELIMITER ',')`;
}

async function main() {
  const args = parseArgs(process.argv.slice(2));
  const instance = await DuckDBInstance.create(':memory:');
  const connection = await instance.connect();
  await connection.run(`SET threads = ${args.threads}`);
  if (args.what !== 'start') {
    await connection.run(query(args));
  }
  connection.closeSync();
  instance.closeSync();
}

main().catch((error) => {
  console.error(`band.mjs: ${error.message}`);
  process.exit(1);
});
