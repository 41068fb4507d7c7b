#!/usr/bin/env python3
"""Accuracy of a method over walks and filter seeds.

Replays every walk once per filter seed, headless and in parallel, with the
given method and overrides, and prints per walk the mean and the standard
deviation over the seeds of the summary's error median, 75th percentile,
right-storey share and competition score (the 75th percentile of the
horizontal error plus 15 m per storey off), then the same figures averaged over the walks of each
group. One filter seed varies by metres: judge methods on these means and
spreads, on walks a method was not tuned on as well as on those it was.

    tools/accuracy.py [--method FILE] [--set KEY=VALUE]... [--seeds N]
                      [--truth TRUTH] [--site FILE] [--bundled] [--walks DIR]... [--jobs N]

--bundled adds the four bundled walks; --walks DIR adds the walks of a folder
written by scripts/make-test-walks (its walks.txt). Seeds are 1..N, given as
--set filter.seed=S (seed 0, the defined engines, is not among them).
--truth is handed to every run (defined, route, recording: the walk's own
truth.csv); the lag of the summary is among the figures. --site replays on
another site file than the bundled one, such as a copy of it that names
fingerprints learnt from other walks (the walks' waypoint ids must be its own).
"""

import argparse
import concurrent.futures
import os
import re
import statistics
import subprocess
import sys

FIGURES = [("median_m", r"error median:\s+([0-9.]+) m"),
           ("p75_m", r"error 75th pct:\s+([0-9.]+) m"),
           ("storey_pct", r"right storey:\s+([0-9.]+) %"),
           ("score_m", r"competition score:\s+([0-9.]+) m"),
           ("lag_s", r"lag:\s+(-?[0-9.]+) s")]


def run(program, method_args, walk_args, seed):
    cmd = [program, "--headless"] + method_args + ["--set", "filter.seed=%d" % seed] + walk_args
    res = subprocess.run(cmd, capture_output=True, text=True)
    if res.returncode != 0:
        raise RuntimeError("%s\nfailed with status %d:\n%s" % (" ".join(cmd), res.returncode, res.stderr[-2000:]))
    # the first summary block is the filter's own; a smoothed block follows it
    text = res.stdout[res.stdout.find("summary of"):]
    out = {}
    for key, pattern in FIGURES:
        m = re.search(pattern, text)
        if m is None:
            raise RuntimeError("%s: no '%s' in the summary" % (" ".join(cmd), key))
        out[key] = float(m.group(1))
    m = re.search(r"smoothed.*?error median:\s+([0-9.]+) m.*?error 75th pct:\s+([0-9.]+) m"
                  r".*?competition score:\s+([0-9.]+) m", text, re.S)
    if m:
        out["smoothed_median_m"] = float(m.group(1))
        out["smoothed_p75_m"] = float(m.group(2))
        out["smoothed_score_m"] = float(m.group(3))
    return out


def mean_sd(values):
    return statistics.mean(values), (statistics.stdev(values) if len(values) > 1 else 0.0)


def list_walks(bundled, folders):
    """(group, name, program arguments) of the bundled walks and of those
    listed in each folder's walks.txt (scripts/make-test-walks)."""
    walks = []
    if bundled:
        for n in range(1, 5):
            walks.append(("bundled", "path%d" % n, ["--dataset", "path%d" % n]))
    for folder in folders:
        listing = os.path.join(folder, "walks.txt")
        try:
            with open(listing) as f:
                for lineno, line in enumerate(f, 1):
                    parts = line.split()
                    if len(parts) != 2:
                        sys.exit("%s:%d: expected 'NAME SEQUENCE'" % (listing, lineno))
                    walks.append((folder, parts[0], ["--data", os.path.join(folder, parts[0]),
                                                     "--sequence", parts[1]]))
        except OSError as e:
            sys.exit("cannot read %s: %s" % (listing, e.strerror))
    return walks


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--program", default="build/release/orvel-eval")
    ap.add_argument("--method")
    ap.add_argument("--set", action="append", default=[], dest="sets")
    ap.add_argument("--seeds", type=int, default=5)
    ap.add_argument("--truth")
    ap.add_argument("--site")
    ap.add_argument("--bundled", action="store_true")
    ap.add_argument("--walks", action="append", default=[])
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    a = ap.parse_args()
    if a.seeds < 1:
        ap.error("--seeds must be at least 1")

    method_args = (["--method", a.method] if a.method else [])
    if a.truth:
        method_args += ["--truth", a.truth]
    if a.site:
        method_args += ["--site", a.site]
    for s in a.sets:
        method_args += ["--set", s]

    walks = list_walks(a.bundled, a.walks)
    if not walks:
        ap.error("no walks: give --bundled and/or --walks DIR")

    jobs = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=a.jobs) as pool:
        for w in walks:
            for seed in range(1, a.seeds + 1):
                jobs[(w[0], w[1], seed)] = pool.submit(run, a.program, method_args, w[2], seed)
        try:
            results = {k: f.result() for k, f in jobs.items()}
        except RuntimeError as e:
            sys.exit(str(e))

    keys = [k for k, _ in FIGURES]
    if all("smoothed_median_m" in r for r in results.values()):
        keys += ["smoothed_median_m", "smoothed_p75_m", "smoothed_score_m"]
    print("walk\t" + "\t".join(keys) + "\t(mean ± sd over %d seeds)" % a.seeds)
    groups = {}
    for group, name, _ in walks:
        per = {k: mean_sd([results[(group, name, s)][k] for s in range(1, a.seeds + 1)]) for k in keys}
        groups.setdefault(group, []).append(per)
        print(name + "\t" + "\t".join("%.2f ± %.2f" % per[k] for k in keys))
    for group, rows in groups.items():
        print("mean of %s (%d walks)\t" % (group, len(rows)) +
              "\t".join("%.2f ± %.2f" % (statistics.mean(r[k][0] for r in rows),
                                         statistics.mean(r[k][1] for r in rows)) for k in keys))


if __name__ == "__main__":
    main()
