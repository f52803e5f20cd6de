"""The pavik command line, run as a process, on every case of
tests/input-rules/cases.json: its --last levels and warnings, or its
message, exit status 1 and the line the message names.

Usage: input_rules_cli.py CASES-JSON [EMULATOR...] PAVIK
"""

import csv
import io
import json
import subprocess
import sys
from pathlib import Path


def run(pavik, folder, case, period, deviations):
    args = [*pavik, case["file"], "-p", str(period), "-k", str(deviations),
            "--last", "-m", "upper,lower", "-c", case.get("column", "close")]
    if "by" in case:
        args += ["-g", case["by"]]
    options = case.get("options", {})
    if "order" in options:
        args += ["--order", options["order"]]
    if options.get("single_series"):
        args.append("--single-series")
    return subprocess.run(args, cwd=folder, capture_output=True, timeout=60)


def levels_problem(result, want, want_warnings):
    """What is wrong with the output of a run that should succeed, or None."""
    if result.returncode != 0:
        return f"exit status {result.returncode}: {result.stderr.decode()!r}"
    rows = list(csv.reader(io.StringIO(result.stdout.decode(), newline="")))[1:]
    if len(rows) != len(want):
        return f"{len(rows)} series, want {len(want)}: {rows}"
    for row, (key, level) in zip(rows, want):
        upper, lower = row[-2], row[-1]
        # No level is written as an empty cell; a level as the shortest
        # text of its float, so texts compare as bits do.
        expected = "" if level == "nan" else level
        if (upper, lower) != (expected, expected):
            return f"series {key!r}: upper {upper!r}, lower {lower!r}, want {expected!r}"
    return warnings_problem(result.stderr.decode(), want_warnings)


def warnings_problem(stderr, want):
    """What is wrong with the warnings of a run that succeeded, or None."""
    if not want:
        return f"unexpected warnings: {stderr!r}" if stderr else None
    missing = [w for w in want if w not in stderr]
    return f"{stderr!r} lacks {missing}" if missing else None


def error_problem(result, file, want):
    message = result.stderr.decode()
    if result.returncode != 1:
        return f"exit status {result.returncode}, want 1 ({message!r})"
    where = f"pavik: {file}:{want['line']}: " if want["line"] else f"pavik: {file}: "
    if not message.startswith(where):
        return f"{message!r} does not start with {where!r}"
    missing = [w for w in want["words"] if w not in message]
    if missing:
        return f"{message!r} lacks {missing}"
    return None


def main():
    # The command: pavik's absolute path, after an emulator if there is one;
    # each case runs in the cases' folder, so that messages name the file
    # as written.
    manifest, pavik = Path(sys.argv[1]), sys.argv[2:]
    table = json.loads(manifest.read_text(encoding="utf-8"))
    failures = 0
    for case in table["cases"]:
        result = run(pavik, manifest.parent, case, table["period"], table["deviations"])
        if "error" in case:
            problem = error_problem(result, case["file"], case["error"])
        else:
            problem = levels_problem(result, case["levels"], case.get("warnings", []))
        name = case["file"] + "".join(f" --{k} {v}" for k, v in case.get("options", {}).items())
        print(f"{'FAIL' if problem else 'ok  '} {name}" + (f": {problem}" if problem else ""))
        failures += problem is not None
    print(f"{len(table['cases']) - failures} of {len(table['cases'])} cases as the table says")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
