#!/usr/bin/python3
"""Turns bench/pavik_rows_bench's JSON output (with repetitions) into the
Markdown table of bench/rows_bench.sh: the median ns per row of each of
pavik's steps and of the functions measured beside it in the same run.

usage: rows_report.py RESULTS.json
"""
import json
import re
import sys

PARSERS = ["pavik (parse_float)", "std::from_chars", "fast_float::from_chars"]
WRITERS = ["pavik (write_float)", "std::to_chars", "fmt::format_to"]
DATA = {"Parse": ["closes, two decimals", "floats of every magnitude"],
        "Format": ["touch levels", "floats of every magnitude"]}


def medians(path):
    with open(path) as f:
        runs = json.load(f)["benchmarks"]
    out = {}
    for r in runs:
        if r.get("aggregate_name") == "median" and "ns_per_row" in r:
            out[r["run_name"]] = r["ns_per_row"]
    return out


def args(name):
    return dict((k, int(v)) for k, v in re.findall(r"(\w+):(\d+)", name))


def main():
    m = medians(sys.argv[1])
    print("| step | data | case | ns per row | ratio to the first |")
    print("|---|---|---|---|---|")
    for step, names in (("Parse", PARSERS), ("Format", WRITERS)):
        for data, what in enumerate(DATA[step]):
            first = None
            for i, name in enumerate(names):
                key = next((k for k in m if k.startswith("BM_" + step) and
                            args(k).get("data") == data and
                            args(k).get("parser" if step == "Parse" else "writer") == i),
                           None)
                if key is None:
                    continue
                first = first or m[key]
                print(f"| {step.lower()} | {what} | {name} | {m[key]:.2f} | {m[key] / first:.2f} |")
    for key, what in (("BM_Lookup/shuffled:0", "symbols in the same order at every date"),
                      ("BM_Lookup/shuffled:1", "symbols shuffled at every date")):
        if key in m:
            print(f"| lookup | {what} | SeriesKeys::code_of, 2000 symbols | {m[key]:.2f} | |")
    if "BM_Push" in m:
        print(f"| push | closes | SeriesGroup::push, upper and lower | {m['BM_Push']:.2f} | |")


if __name__ == "__main__":
    main()
