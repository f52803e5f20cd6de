#!/usr/bin/python3
"""Turns bench/duckdb_bench.sh's timings into its Markdown tables.

    duckdb_report.py RESULTS --bytes B --threads "1 6" --default-threads 6
                     [--loaded] [--same-bytes yes|no]

RESULTS holds one line per timed run, "KIND:THREADS SECONDS PEAK-RSS-KB".
Prints the cases (median time, MB/s, ratio to mawk, the largest peak RSS of
the rounds), pavik's time over each peer's at the same thread count, and
the targets pavik is measured against, each as the measured figure or
ratio and whether it is met. --loaded: the rounds ran beside a competing
load, whose target for the default thread count is 1.0 × --threads 1, not
0.35.
"""
import argparse
import collections
import statistics

LABELS = {
    "mawk": "`mawk -F, '{s+=$3}'` (the floor)",
    "pavik-last": "`pavik --group-by symbol --last`",
    "pavik-all": "`pavik --group-by symbol -o out.csv`",
    "duckdb-last": "DuckDB screener: `max_by` of the newest N − 1 closes, closed form",
    "duckdb-last-window": "DuckDB screener: window functions over every row",
    "duckdb-all": "DuckDB all rows: window functions, `COPY` to a CSV file",
    "polars-last": "Polars screener: `tail` of the newest N − 1 closes, closed form",
    "polars-last-rolling": "Polars screener: `rollingMean`, `rollingStd` over every row",
    "polars-all": "Polars all rows: `rollingMean`, `rollingStd`, `sinkCSV`",
    "duckdb-start": "Node and DuckDB started, no query (in every DuckDB figure)",
    "polars-start": "Node and Polars started, no query (in every Polars figure)",
}
# pavik's job, and the peers' queries for it: (kind, what it is).
PEERS = {
    "pavik-last": [("duckdb-last", "DuckDB's best screener (`max_by`)"),
                   ("polars-last", "Polars' best screener (`tail`)"),
                   ("duckdb-last-window", "DuckDB's window functions"),
                   ("polars-last-rolling", "Polars' rolling window")],
    "pavik-all": [("duckdb-all", "DuckDB's window functions"),
                  ("polars-all", "Polars' rolling window")],
}
JOBS = {"pavik-last": "screener (`--last`)", "pavik-all": "all rows to a file"}


def read(path):
    times, rss = collections.defaultdict(list), collections.defaultdict(int)
    with open(path) as f:
        for line in f:
            case, seconds, kb = line.split()
            kind, threads = case.split(":")
            times[kind, int(threads)].append(float(seconds))
            rss[kind, int(threads)] = max(rss[kind, int(threads)], int(kb))
    return {c: statistics.median(t) for c, t in times.items()}, rss


def ratio(a, b):
    return f"{a / b:.2f}" if a is not None and b else "–"


def cases_table(times, rss, nbytes, default):
    mawk = times.get(("mawk", 1))
    yield "| case | threads | time | MB/s | ratio to mawk | peak RSS |"
    yield "|---|---|---|---|---|---|"
    for kind, label in LABELS.items():
        for (k, n), t in sorted(times.items()):
            if k != kind:
                continue
            shown = f"{n} (default)" if kind.startswith("pavik") and n == default else str(n)
            rate = "–" if kind.endswith("-start") else f"{nbytes / 1e6 / t:.0f}"
            yield (f"| {label} | {shown} | {t:.2f} s | {rate} | {ratio(t, mawk)} | "
                   f"{rss[k, n] / 1024:.1f} MB |")


def versus_table(times, threads):
    yield ("| pavik's time over the peer's, same threads (below 1: pavik is faster) | " +
           " | ".join(f"{n} thread{'s' if n > 1 else ''}" for n in threads) + " |")
    yield "|---|" + "---|" * len(threads)
    for job, peers in PEERS.items():
        for kind, what in peers:
            if any((kind, n) in times for n in threads):
                cells = [ratio(times.get((job, n)), times.get((kind, n))) for n in threads]
                yield f"| {JOBS[job]} against {what} | " + " | ".join(cells) + " |"


def targets_table(times, rss, nbytes, threads, default, loaded, same_bytes):
    n = default if default in threads else max(threads)
    mawk = times.get(("mawk", 1))
    rows = []

    def target(what, measured, met):
        rows.append(f"| {what} | {measured} | {'yes' if met else 'no'} |")

    def at_most(what, a, b, bound):
        if a is not None and b:  # else not measured in this run
            target(what, f"{a / b:.2f}", a / b <= bound)

    for job, name, rate in (("pavik-last", "`--last`", 1.0), ("pavik-all", "all rows", 0.6)):
        t = times.get((job, n))
        if t is None:
            continue
        target(f"{name}, {n} threads: at least {rate:g} GB/s",
               f"{nbytes / 1e9 / t:.2f} GB/s", nbytes / 1e9 / t >= rate)
        at_most(f"{name}, {n} threads: at most {0.18 if job == 'pavik-last' else 0.29}× mawk",
                t, mawk, 0.18 if job == "pavik-last" else 0.29)
        peer = "duckdb-last" if job == "pavik-last" else "duckdb-all"
        bound = 0.5 if job == "pavik-last" else 0.2
        what = "best screener" if job == "pavik-last" else "all-rows query"
        at_most(f"{name}, {n} threads: at most {bound}× DuckDB's {what} at {n} threads",
                t, times.get((peer, n)), bound)
    if 1 in threads and default in threads and default != 1:
        bound = 1.0 if loaded else 0.35
        beside = "beside the competing load" if loaded else "on an otherwise idle machine"
        for job, name in (("pavik-last", "`--last`"), ("pavik-all", "all rows")):
            at_most(f"{name}: default threads ({default}) at most {bound}× `--threads 1`, {beside}",
                    times.get((job, default)), times.get((job, 1)), bound)
    pavik = [(k, m) for (k, m) in rss if k.startswith("pavik")]
    if pavik:
        share = max(pavik, key=lambda c: rss[c] / 1024 / (64 + 8 * c[1]))
        k, m = share
        within = all(rss[c] / 1024 <= 64 + 8 * c[1] for c in pavik)
        target("peak RSS at most 64 MB + 8 MB per thread, every pavik case",
               f"closest: {rss[share] / 1024:.1f} MB of {64 + 8 * m} MB "
               f"({JOBS[k].split(' (')[0]}, {m} thread{'s' if m > 1 else ''})", within)
    if same_bytes:
        target("the same bytes for every `--threads`", same_bytes == "yes" and "identical"
               or "different", same_bytes == "yes")
    if rows:
        yield "| target | measured | met |"
        yield "|---|---|---|"
        yield from rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("results")
    parser.add_argument("--bytes", type=int, required=True)
    parser.add_argument("--threads", required=True)
    parser.add_argument("--default-threads", type=int, required=True)
    parser.add_argument("--loaded", action="store_true")
    parser.add_argument("--same-bytes", choices=("yes", "no"))
    args = parser.parse_args()
    threads = [int(n) for n in args.threads.split()]
    times, rss = read(args.results)
    tables = [
        list(cases_table(times, rss, args.bytes, args.default_threads)),
        list(versus_table(times, threads)),
        list(targets_table(times, rss, args.bytes, threads, args.default_threads,
                           args.loaded, args.same_bytes)),
    ]
    print("\n\n".join("\n".join(t) for t in tables if len(t) > 2))


if __name__ == "__main__":
    main()
