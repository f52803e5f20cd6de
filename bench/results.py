#!/usr/bin/python3
"""Keeps each machine's benchmark figures in one generated file.

Every benchmark script pipes its report through this writer, which puts it
into bench/results/<machine>.md as a section of its own: the section of the
same name is replaced, the others stay. The file starts with what the
figures depend on (CPU model, CPUs, memory, OS, kernel, hypervisor); each
section says when it was measured, with which command and which tool
versions. Figures are never pasted by hand: run the benchmark again.

    bench/results.py write SECTION [--command CMD] [--tools T,...] [--pre] < REPORT
    bench/results.py path          the file this machine's figures go to

--pre keeps the report as preformatted text (for reports that are not
Markdown). Tools: gcc, clang, python, numpy, pandas, node, chromium.

PAVIKII_BENCH_MACHINE names the machine (default: the CPU model and the
number of CPUs, e.g. amd-epyc-8cpu); PAVIKII_BENCH_RESULTS names the file
outright (e.g. for a trial run that should not touch the real one).
"""
from __future__ import annotations

import argparse
import datetime
import os
import platform
import re
import subprocess
import sys
import tempfile

RESULTS_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "results")
SECTION = re.compile(r"^<!-- section: (.+?) -->\n(.*?)^<!-- end of section -->\n",
                     re.M | re.S)


def run(*argv: str) -> str:
    """The first line a tool prints about itself, or "" if it is not there."""
    try:
        out = subprocess.run(argv, capture_output=True, text=True, timeout=30)
    except (OSError, subprocess.TimeoutExpired):
        return ""
    lines = (out.stdout or out.stderr).strip().splitlines()
    return lines[0].strip() if lines else ""


def lscpu() -> dict:
    fields = {}
    for line in run_all("lscpu").splitlines():
        key, _, value = line.partition(":")
        fields[key.strip()] = value.strip()
    return fields


def run_all(*argv: str) -> str:
    try:
        return subprocess.run(argv, capture_output=True, text=True, timeout=30).stdout
    except (OSError, subprocess.TimeoutExpired):
        return ""


def cpu_model() -> str:
    model = lscpu().get("Model name", "")
    if not model and os.path.exists("/proc/cpuinfo"):
        with open("/proc/cpuinfo") as f:
            found = re.search(r"^model name\s*:\s*(.+)$", f.read(), re.M)
            model = found.group(1).strip() if found else ""
    return model or platform.processor() or "unknown CPU"


def memory() -> str:
    try:
        with open("/proc/meminfo") as f:
            kb = int(re.search(r"^MemTotal:\s*(\d+)", f.read(), re.M).group(1))
        return f"{kb / 1048576:.0f} GiB"
    except (OSError, AttributeError):
        return "unknown"


def os_name() -> str:
    try:
        with open("/etc/os-release") as f:
            found = re.search(r'^PRETTY_NAME="?(.*?)"?$', f.read(), re.M)
            if found:
                return found.group(1)
    except OSError:
        pass
    return platform.system()


def machine_slug() -> str:
    named = os.environ.get("PAVIKII_BENCH_MACHINE")
    if named:
        return re.sub(r"[^a-z0-9.-]+", "-", named.lower()).strip("-")
    model = re.sub(r"\((r|tm)\)|\bcpu\b|\bprocessor\b|@.*$", "", cpu_model().lower())
    slug = re.sub(r"[^a-z0-9]+", "-", model).strip("-")
    return f"{slug}-{os.cpu_count()}cpu"


def results_path() -> str:
    return os.environ.get("PAVIKII_BENCH_RESULTS") or os.path.join(
        RESULTS_DIR, machine_slug() + ".md")


def python_module_version(name: str) -> str:
    try:
        return f"{name} {__import__(name).__version__}"
    except Exception:  # absent or broken: simply not reported
        return ""


def version_of(tool: str) -> str:
    if tool == "gcc":
        v = run("g++", "-dumpfullversion")
        return f"g++ {v}" if v else ""
    if tool == "clang":
        found = re.search(r"version (\S+)", run("clang", "--version"))
        return f"clang {found.group(1)}" if found else ""
    if tool == "python":
        return f"Python {platform.python_version()}"
    if tool in ("numpy", "pandas"):
        return python_module_version(tool)
    if tool == "node":
        v = run("node", "--version")
        return f"Node {v.lstrip('v')}" if v else ""
    if tool == "chromium":
        found = re.search(r"(\d+(\.\d+)+)", run("chromium", "--version"))
        return f"chromium {found.group(1)}" if found else ""
    raise SystemExit(f"results.py: unknown tool '{tool}' (gcc, clang, python, "
                     "numpy, pandas, node, chromium)")


def header() -> str:
    cpu = lscpu()
    hypervisor = cpu.get("Hypervisor vendor") or (
        "yes" if "hypervisor" in cpu.get("Flags", "").split() else "none seen")
    rows = [
        ("CPU", cpu_model()),
        ("CPUs", f"{os.cpu_count()} (threads per core: {cpu.get('Thread(s) per core', '?')})"),
        ("memory", memory()),
        ("OS", f"{os_name()}, kernel {platform.release()}, {platform.machine()}"),
        ("hypervisor", hypervisor),
    ]
    table = "\n".join(f"| {k} | {v} |" for k, v in rows)
    return (f"# Benchmark results: {cpu_model()}, {os.cpu_count()} CPUs\n\n"
            "Written by the benchmark scripts through `bench/results.py`; not edited\n"
            "by hand. A benchmark run again on this machine replaces its own section.\n"
            "How to run each and what it measures: docs/performance.md.\n\n"
            f"| machine | |\n|---|---|\n{table}\n")


def section(name: str, report: str, command: str, tools: list[str], pre: bool) -> str:
    when = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    versions = ", ".join(v for v in (version_of(t) for t in tools) if v)
    line = f"Measured {when}"
    if command:
        line += f" by `{command}`"
    if versions:
        line += f"; {versions}"
    body = report.strip("\n")
    if pre:
        body = f"```\n{body}\n```"
    return f"<!-- section: {name} -->\n## {name}\n\n{line}.\n\n{body}\n\n<!-- end of section -->\n"


def write(path: str, name: str, text: str) -> None:
    """Replaces or appends the section, then renames a complete file over the
    old one, so that an interrupted run leaves the old figures whole."""
    sections = []
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            sections = SECTION.findall(f.read())
    for n, body in sections:
        # A section that lost its end marker would swallow the next one,
        # which would then be written twice.
        if "<!-- section: " in body:
            raise SystemExit(f"results.py: {path}: section '{n}' has no end "
                             "marker before the next section; mend the file first")
    new = [(n, t) for n, t in sections]
    for i, (n, _) in enumerate(new):
        if n == name:
            new[i] = (name, None)
            break
    else:
        new.append((name, None))
    parts = [header()]
    for n, body in new:
        parts.append(text if body is None else f"<!-- section: {n} -->\n{body}<!-- end of section -->\n")
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    fd, tmp = tempfile.mkstemp(dir=os.path.dirname(os.path.abspath(path)), prefix=".results-")
    try:
        with os.fdopen(fd, "w", encoding="utf-8") as f:
            f.write("\n".join(parts))
        os.replace(tmp, path)
    except BaseException:
        os.unlink(tmp)
        raise


def main(argv: list[str]) -> None:
    parser = argparse.ArgumentParser(prog="bench/results.py", description=__doc__.split("\n")[0])
    sub = parser.add_subparsers(dest="what", required=True)
    sub.add_parser("path")
    w = sub.add_parser("write")
    w.add_argument("section")
    w.add_argument("--command", default="")
    w.add_argument("--tools", default="")
    w.add_argument("--pre", action="store_true")
    args = parser.parse_args(argv)
    path = results_path()
    if args.what == "path":
        print(path)
        return
    report = sys.stdin.read()
    if not report.strip():
        raise SystemExit(f"results.py: empty report for '{args.section}', {path} left as it was")
    tools = [t for t in args.tools.split(",") if t]
    write(path, args.section, section(args.section, report, args.command, tools, args.pre))
    shown = os.path.relpath(path)
    print(f"figures written to {path if shown.startswith('..') else shown}, "
          f"section '{args.section}'", file=sys.stderr)


if __name__ == "__main__":
    main(sys.argv[1:])
