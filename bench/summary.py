#!/usr/bin/env python3
"""Prints one table of every ratio the benchmarks measured, with its target.

Reads the JSON results (--benchmark_out) of every bench binary in the given folder. A benchmark
reports a ratio in its counter "ratio" (our time over the peer's, or the measure over its
yardstick) and, where one is set, the highest ratio that meets its target in the counter "target".
A benchmark that failed (a check before a race, say) is listed with its error, and the exit status
is then 1.
"""
import json
import pathlib
import sys


def rows(folder):
    for path in sorted(pathlib.Path(folder).glob("*.json")):
        try:
            data = json.loads(path.read_text())
        except (OSError, ValueError) as e:
            yield path.stem, "(unreadable results: %s)" % e, None, None
            continue
        for b in data.get("benchmarks", []):
            if b.get("run_type") == "aggregate":
                continue
            if b.get("error_occurred"):
                # A comparison whose check failed has no ratio; say so rather than leave it out.
                yield path.stem, "%s: ERROR %s" % (b["name"], b.get("error_message", "")), None, None
            elif "ratio" in b:
                yield path.stem, b["name"], float(b["ratio"]), b.get("target")


def main(argv):
    if len(argv) != 2:
        print("usage: summary.py <folder of bench_*.json>", file=sys.stderr)
        return 2
    table = list(rows(argv[1]))
    if not table:
        print("no ratios measured")
        return 0
    bw = max(len(r[0]) for r in table)
    nw = max(len(r[1]) for r in table if r[2] is not None) if any(r[2] is not None for r in table) else 9
    print("%-*s  %-*s  %8s  %8s  %s" % (bw, "bench", nw, "benchmark", "ratio", "target", "verdict"))
    missed = 0
    for bench, name, ratio, target in table:
        if ratio is None:
            print("%-*s  %s" % (bw, bench, name))
            continue
        if target is None:
            verdict, shown = "-", "-"
        else:
            target = float(target)
            verdict = "met" if ratio <= target else "MISSED"
            missed += verdict == "MISSED"
            shown = "%.3f" % target
        print("%-*s  %-*s  %8.3f  %8s  %s" % (bw, bench, nw, name, ratio, shown, verdict))
    errors = sum(r[2] is None for r in table)
    print("%d ratios, %d with a target missed, %d benchmarks failed" % (len(table) - errors, missed, errors))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
