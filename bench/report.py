#!/usr/bin/python3
"""Turns pavik_bench's JSON output into the speed tables (Markdown), which
scripts/run-benchmarks.sh writes to bench/results/<machine>.md.

Each figure is the median over the run's repetitions (taken in random
interleaved order) of the time per entry; ratios are to the limit (the two
running sums' chains alone) at the same count and period, measured in the
same run, and for hostile inputs to the price series at the same period.

    bench/report.py RESULTS.json
"""
import json
import re
import sys
from pathlib import Path

HOSTILE = ["prices", "all NaN", "NaN every 2nd", "NaN every 1000th",
           "alternating +inf, -inf", "outsized every 1000th",
           "geometric chains (worst case)"]
# Mode names by number, from the one table of modes.
MODES = {int(number): name for number, name in re.findall(
    r'^PAVIKII_MODE\((\d+), [A-Z_]+, "([^"]+)"',
    (Path(__file__).resolve().parent.parent / "src" / "modes.def").read_text(),
    re.M)}


def medians(path):
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    out = {}
    for r in runs:
        if r.get("run_type") == "aggregate" and r.get("aggregate_name") != "median":
            continue
        name = r.get("run_name", r["name"])
        fields = dict(re.findall(r"(\w+):(\d+)", name))
        key = (name.split("/")[0],) + tuple(
            int(fields[k])
            for k in ("pattern", "series", "count", "period", "mode", "divisions",
                      "form", "modes")
            if k in fields)
        out[key] = r["time_per_entry"] * 1e9  # seconds -> ns
    return out


def ns(v):
    return f"{v:.2f}" if v < 10 else f"{v:.1f}" if v < 100 else f"{v:.0f}"


def main():
    m = medians(sys.argv[1])
    periods = sorted({k[2] for k in m if k[0] == "BM_Limit"})
    counts = sorted({k[1] for k in m if k[0] == "BM_Limit"})
    for count in counts:
        print(f"\nTime per entry, count {count:,}: ns (ratio to the limit)\n")
        print("| case | " + " | ".join(f"period {p}" for p in periods) + " |")
        print("|---" * (len(periods) + 1) + "|")

        def row(label, key_of):
            cells = []
            for p in periods:
                v, lim = m.get(key_of(p)), m.get(("BM_Limit", count, p))
                cells.append(f"{ns(v)} ({v / lim:.2f})" if v and lim else "")
            if any(cells):
                print(f"| {label} | " + " | ".join(cells) + " |")

        row("limit: the two chains alone", lambda p: ("BM_Limit", count, p))
        row("floor: the chains, S stored", lambda p: ("BM_Floor", count, p))
        row("divider alone: root and division", lambda p: ("BM_Divider", count, 1))
        row("divider alone: root and two divisions",
            lambda p: ("BM_Divider", count, 2))
        for mode, name in MODES.items():
            row(f"mode {mode} ({name})", lambda p, mode=mode: ("BM_PavikII", count, p, mode))
        row("textbook band (mean ± k·sd)", lambda p: ("BM_Textbook", count, p))
        row("naive: sums recomputed", lambda p: ("BM_Naive", count, p))
    hostile = sorted(k for k in m if k[0] == "BM_Hostile")
    if hostile:
        base = m[hostile[0]]
        print(f"\nHostile inputs, mode 1, count {hostile[0][2]:,}, "
              f"period {hostile[0][3]:,}: ns per entry (ratio to prices)\n")
        print("| input | ns | ratio |\n|---|---|---|")
        for k in hostile:
            print(f"| {HOSTILE[k[1]]} | {ns(m[k])} | {m[k] / base:.2f} |")



if __name__ == "__main__":
    main()
