#!/usr/bin/env python3
"""How far the defined truth is from where a simulated walker really walked.

The defined truth puts the walker on straight lines between the waypoints,
at an even pace between two markers; a simulated walk's truth.csv records
where the walker was. Per walk this replays the defined evaluation twice,
once scored against each truth, and compares the two truths of every scored
update: the median, 75th and 90th percentile of the distance between them
and the share of updates where they are on the same storey. A method that
found the walker exactly would score these figures against the defined
truth, so they bound what any method can show against it.

    tools/truth_gap.py [--bundled] [--walks DIR]... [--program PATH] [--jobs N]
"""

import argparse
import concurrent.futures
import csv
import math
import os
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from accuracy import list_walks  # noqa: E402


def truths(program, walk_args, truth, folder):
    out = os.path.join(folder, truth + ".csv")
    cmd = [program, "--headless", "--truth", truth, "--csv", out] + walk_args
    res = subprocess.run(cmd, capture_output=True, text=True)
    if res.returncode != 0:
        raise RuntimeError("%s\nfailed with status %d:\n%s" % (" ".join(cmd), res.returncode, res.stderr[-2000:]))
    with open(out) as f:
        rows = csv.DictReader(line for line in f if not line.startswith("#"))
        return {r["update"]: ((float(r["gt_x_cm"]), float(r["gt_y_cm"]), float(r["gt_z_cm"])), r["gt_storey"])
                for r in rows}


def gap(program, walk_args):
    with tempfile.TemporaryDirectory() as folder:
        defined = truths(program, walk_args, "defined", folder)
        recorded = truths(program, walk_args, "recording", folder)
    if defined.keys() != recorded.keys():
        raise RuntimeError("%s: the two replays scored different updates" % " ".join(walk_args))
    dist_m = sorted(math.dist(defined[u][0], recorded[u][0]) / 100 for u in defined)
    same = sum(defined[u][1] == recorded[u][1] for u in defined)

    def pct(p):
        return dist_m[min(len(dist_m) - 1, int(p * len(dist_m)))]
    return {"median_m": pct(0.5), "p75_m": pct(0.75), "p90_m": pct(0.9),
            "same_storey_pct": 100.0 * same / len(dist_m), "updates": len(dist_m)}


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--program", default="build/release/orvel-eval")
    ap.add_argument("--bundled", action="store_true")
    ap.add_argument("--walks", action="append", default=[])
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    a = ap.parse_args()
    walks = list_walks(a.bundled, a.walks)
    if not walks:
        ap.error("no walks: give --bundled and/or --walks DIR")
    with concurrent.futures.ThreadPoolExecutor(max_workers=a.jobs) as pool:
        jobs = {(w[0], w[1]): pool.submit(gap, a.program, w[2]) for w in walks}
        try:
            results = {k: f.result() for k, f in jobs.items()}
        except RuntimeError as e:
            sys.exit(str(e))
    keys = ["median_m", "p75_m", "p90_m", "same_storey_pct"]
    print("walk\t" + "\t".join(keys) + "\t(defined truth against the recorded path)")
    groups = {}
    for group, name, _ in walks:
        r = results[(group, name)]
        groups.setdefault(group, []).append(r)
        print(name + "\t" + "\t".join("%.2f" % r[k] for k in keys))
    for group, rows in groups.items():
        print("mean of %s (%d walks)\t" % (group, len(rows)) +
              "\t".join("%.2f" % statistics.mean(r[k] for r in rows) for k in keys))


if __name__ == "__main__":
    main()
