#!/usr/bin/env python3
"""Figures of the real walks of the IPIN 2023 site, on walks the survey did not see.

Per case a WiFi survey is learnt with orvel-calibrate from some walks and
another walk is replayed on it, per method over filter seeds 1..N and against
the recording's truth (its reference points) and the defined truth (the
waypoints of its markers). Per run the figures come from the per-update CSV
file: the median and 75th percentile of the 3-D error as the summary gives
them, the right-storey share, and the competition score: the 75th percentile
of the horizontal error plus 15 m per storey between estimate and truth.

    ipin2023_figures.py [--site measurements/ipin2023/site.toml]
                        [--bin build/release] [--seeds 5] [--jobs 6]
                        [--method FILE]... [--case LEARNT>REPLAYED]...

A case names the walks the survey is learnt from, joined by '+', and the
walk replayed, e.g. --case 'trial01r03>trial01r01'; the default cases are
those of the README.

Quantiles are those of the summary: the value at index int(n x q) of the
sorted values.
"""

import argparse
import concurrent.futures
import csv
import math
import os
import re
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_ipin2023 as ipin  # noqa: E402

# (name, walks the survey is learnt from, walk replayed)
CASES = [
    ("01r01 -> 01r03", ("trial01r01",), "trial01r03"),
    ("01r01+21 -> 52", ("trial01r01", "trial21r01"), "trial52r01"),
]
STOREY_PENALTY_m = 15.0


def quantile(values, q):
    v = sorted(values)
    return v[int(len(v) * q)]


def figures(csv_path):
    """The run's figures; with a smoother's columns in the CSV also the same
    figures of the smoothed estimates, prefixed smoothed_."""
    rows = []
    with open(csv_path) as f:
        lines = [line for line in f if not line.startswith("#")]
    for r in csv.DictReader(lines):
        rows.append(r)
    if not rows:
        raise RuntimeError(f"{csv_path}: no scored update")
    out = {}
    for prefix, est in (("", "est"), ("smoothed_", "smoothed")):
        if f"{est}_x_cm" not in rows[0]:
            continue
        err = [float(r[prefix + "err_cm"]) / 100 for r in rows]
        horiz = [math.hypot(float(r[f"{est}_x_cm"]) - float(r["gt_x_cm"]),
                            float(r[f"{est}_y_cm"]) - float(r["gt_y_cm"])) / 100 for r in rows]
        dstorey = [abs(int(r[f"{est}_storey"]) - int(r["gt_storey"])) for r in rows]
        out.update({
            prefix + "median_m": quantile(err, 0.5),
            prefix + "p75_m": quantile(err, 0.75),
            prefix + "storey_pct": 100.0 * sum(1 for d in dstorey if d == 0) / len(rows),
            prefix + "score_m": quantile([h + STOREY_PENALTY_m * d for h, d in zip(horiz, dstorey)], 0.75),
        })
    return out


def site_with_survey(site, survey, fingerprints, out_path, pressure=None):
    """A copy of the site file whose paths are absolute, whose survey is `survey`,
    whose fingerprints are `fingerprints` and, when given, whose pressure
    reference is `pressure`."""
    base = os.path.dirname(os.path.abspath(site))
    with open(site) as f:
        text = f.read()
    text = re.sub(r'^(fingerprints|pressure) = ".*"\n', "", text, flags=re.M)
    text = re.sub(r'^survey = ".*"$', f'survey = "{os.path.abspath(survey)}"\n'
                  f'fingerprints = "{os.path.abspath(fingerprints)}"' +
                  (f'\npressure = "{os.path.abspath(pressure)}"' if pressure else ""), text, flags=re.M)
    for key in ("drawing", "folder"):
        text = re.sub(rf'^{key} = "([^"/][^"]*)"$', lambda m: f'{key} = "{os.path.join(base, m.group(1))}"', text,
                      flags=re.M)
    with open(out_path, "w") as f:
        f.write(text)


def learn(bin_dir, site_dir, walks, out, fingerprints):
    """The survey and fingerprints of `walks` as make_ipin2023.py learns the shipped ones."""
    heights = {}
    with open(os.path.join(site_dir, "site.toml")) as f:
        for name, h in re.findall(r'name = "(-?\d+)"\nheight_cm = (-?\d+)', f.read()):
            heights[int(name)] = int(h)
    ipin.calibrate(bin_dir, site_dir, walks, heights, out, quiet=True, fingerprints=fingerprints)


def run_one(program, site, walk, method, truth, seed, csv_path, extra=()):
    cmd = [program, "--headless", "--site", site, "--dataset", walk, "--truth", truth,
           "--set", f"filter.seed={seed}", "--csv", csv_path] + (["--method", method] if method else []) + list(extra)
    res = subprocess.run(cmd, capture_output=True, text=True)
    if res.returncode != 0:
        raise RuntimeError(" ".join(cmd) + f"\nfailed with status {res.returncode}:\n" + res.stderr[-2000:])
    return figures(csv_path)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--site", default="measurements/ipin2023/site.toml")
    ap.add_argument("--bin", default="build/release")
    ap.add_argument("--seeds", type=int, default=5)
    ap.add_argument("--jobs", type=int, default=6)
    ap.add_argument("--method", action="append", default=[],
                    help="a method file (repeatable; default: the defined method and methods/tracking.toml)")
    ap.add_argument("--case", action="append", default=[],
                    help="LEARNT>REPLAYED, the learnt walks joined by '+' (repeatable; default: the README's cases)")
    a = ap.parse_args()
    methods = a.method or ["", "methods/tracking.toml"]
    cases = CASES
    if a.case:
        cases = []
        for c in a.case:
            learnt, sep, replayed = c.partition(">")
            if not sep or not learnt or not replayed:
                ap.error(f"--case '{c}': expected LEARNT>REPLAYED, such as trial01r03>trial01r01")
            if replayed in learnt.split("+"):
                print(f"note: --case '{c}' replays a walk the survey and fingerprints are learnt from; its "
                      "figures are no measure of a walk they did not see", file=sys.stderr)
            cases.append((c.replace("trial", ""), tuple(learnt.split("+")), replayed))
    site_dir = os.path.dirname(os.path.abspath(a.site))
    program = os.path.join(a.bin, "orvel-eval")

    with tempfile.TemporaryDirectory() as tmp:
        sites = []
        for i, (_, walks, _) in enumerate(cases):
            survey = os.path.join(tmp, f"survey{i}.csv")
            fingerprints = os.path.join(tmp, f"fingerprints{i}.csv")
            learn(a.bin, site_dir, walks, survey, fingerprints)
            sites.append(os.path.join(tmp, f"site{i}.toml"))
            site_with_survey(a.site, survey, fingerprints, sites[-1])
        jobs = {}
        with concurrent.futures.ThreadPoolExecutor(max_workers=a.jobs) as pool:
            for i, (_, _, walk) in enumerate(cases):
                for m in methods:
                    for truth in ("recording", "defined"):
                        for seed in range(1, a.seeds + 1):
                            path = os.path.join(tmp, f"c{i}-{len(jobs)}.csv")
                            jobs[(i, m, truth, seed)] = pool.submit(run_one, program, sites[i], walk, m, truth,
                                                                    seed, path)
        print(f"{'case':16} {'method':22} {'truth':10} {'median':>14} {'75th pct':>14} {'right storey':>14} "
              f"{'score':>14}")
        for i, (name, _, _) in enumerate(cases):
            for m in methods:
                for truth in ("recording", "defined"):
                    res = [jobs[(i, m, truth, s)].result() for s in range(1, a.seeds + 1)]
                    cells = []
                    for key, unit in (("median_m", "m"), ("p75_m", "m"), ("storey_pct", "%"), ("score_m", "m")):
                        v = [r[key] for r in res]
                        sd = statistics.stdev(v) if len(v) > 1 else 0.0
                        cells.append(f"{statistics.mean(v):6.2f} {unit} ±{sd:5.2f}")
                    print(f"{name:16} {(os.path.basename(m) or 'defined'):22} {truth:10} " + " ".join(cells))


if __name__ == "__main__":
    main()
