#!/usr/bin/env python3
"""Leave-one-route-out figures of the 14 training walks of the IPIN 2023 museum.

The walks of the data set's logs/ folder are imported with orvel-import into a
folder outside the repository (default build/ipin2023-walks), as
make_ipin2023.py imports the four shipped ones, but into a site whose
waypoints are the reference points of all 14 walks. Then, per walk, a WiFi
survey and fingerprints are learnt with orvel-calibrate from the walks of
every other route (a route is a trial number: trial 01 repetitions 01 and 03
are one route), and the walk is replayed on them with each method over filter
seeds 1..N, scored against its reference points (--truth recording). With
--pressure the pressure reference (orvel-calibrate --pressure) is learnt
from the same walks as the survey and named in the site; --unvisited-cost-cut
is passed on to orvel-calibrate. Per method a markdown table gives, per walk
and as the mean over walks, the competition score (the 75th percentile of the
horizontal error plus 15 m per storey between estimate and truth) and the
right-storey share, each the mean and standard deviation over seeds. A second table per method gives the
same-route case of route 01: learnt from one phone's walk, the other phone's
replayed. A method with a smoother (smoothing.kind) gets the smoothed
estimates' score and right-storey share beside the filter's own.

    ipin2023_walks.py --dataset DIR
                      [--out build/ipin2023-walks] [--bin build/release]
                      [--seeds 3] [--jobs 6] [--method FILE]... [--walk NAME]...
                      [--start first-waypoint] [--pressure] [--unvisited-cost-cut F] [--storey-loss DB]
                      [--joins-unknown] [--force]

A method "" is the defined one. Imported walks are kept in --out and not
imported again unless --force is given.

--start first-waypoint gives every method the replayed walk's own first
reference point as its start: its position and storey, at its time (--start
X,Y,STOREY@T from the walk's reference.csv), the heading left to the method.
This is how dead-reckoning baselines (baseline.kind = "pdr" or "pdr_knn"),
which need a start, are usually run; a filter method's particles are put
there when scoring begins. No other walk's truth is read. Without it, a
dead-reckoning baseline is refused.
"""

import argparse
import concurrent.futures
import csv
import os
import re
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import ipin2023_figures as fig  # noqa: E402
import make_ipin2023 as ipin  # noqa: E402

SHIPPED_SITE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "measurements", "ipin2023")
LOG_NAME = re.compile(r"IPIN2023_T3_TrainingTrial(\d+)_repetition(\d+)\.txt$")
# the same-route cases: (learnt from, replayed)
SAME_ROUTE = [("trial01r01", "trial01r03"), ("trial01r03", "trial01r01")]


def walk_logs(dataset):
    """{walk name: log file name} of the data set's logs, as trialNNrMM."""
    logs = {}
    for f in sorted(os.listdir(os.path.join(dataset, "logs"))):
        m = LOG_NAME.match(f)
        if m:
            logs[f"trial{m.group(1)}r{m.group(2)}"] = f
    if not logs:
        raise SystemExit(f"{dataset}/logs: no log named IPIN2023_T3_TrainingTrialNN_repetitionMM.txt")
    return logs


def route(walk):
    return walk[len("trial"):walk.index("r", len("trial"))]


def prepare(dataset, out, bin_dir, jobs, force, joins_unknown=False):
    """Writes the site of all walks into `out` and imports every walk there;
    returns the storey heights by floor id."""
    logs = {name: ipin.Log(os.path.join(dataset, "logs", f)) for name, f in walk_logs(dataset).items()}
    if ipin.BAROMETER_WALK not in logs:
        raise SystemExit(f"{dataset}/logs: the storey heights come from {ipin.BAROMETER_WALK}, which is missing")
    changes = ipin.floor_heights(logs[ipin.BAROMETER_WALK])
    heights = ipin.storey_heights(changes)
    wps = ipin.waypoints(logs)
    seqs = {name: ipin.sequence(logs[name], wps) for name in sorted(logs)}
    os.makedirs(out, exist_ok=True)
    files = {
        "plan.svg": ipin.drawing(ipin.footprint(dataset), wps),
        "waypoints.csv": "# the reference points of the walks, numbered as they first appear\nid,x_cm,y_cm,storey\n" +
                         "".join(f"{w[0]},{w[1]:.1f},{w[2]:.1f},{w[3]}\n" for w in wps),
        # every replay learns its own survey and fingerprints; the import's site knows the beacons only
        "site.toml": ipin.site_toml(heights, changes, wps, seqs, joins_unknown).replace(
            'survey = "survey.csv"\nfingerprints = "fingerprints.csv"\n', 'survey = "beacons.csv"\n'),
    }
    with open(os.path.join(SHIPPED_SITE, "beacons.csv")) as f:
        files["beacons.csv"] = f.read()
    changed = False
    for name, text in files.items():
        path = os.path.join(out, name)
        if os.path.exists(path):
            with open(path) as f:
                if f.read() == text:
                    continue
        changed = True
        with open(path, "w") as f:
            f.write(text)
    site = os.path.join(out, "site.toml")

    def import_one(name):
        folder = os.path.join(out, name)
        if os.path.exists(os.path.join(folder, "sequence.txt")) and not (force or changed):
            return
        cmd = [os.path.join(bin_dir, "orvel-import"), logs[name].path, "--out", folder, "--site", site, "--force"]
        res = subprocess.run(cmd, capture_output=True, text=True)
        if res.returncode != 0:
            raise SystemExit(" ".join(cmd) + f"\nfailed with status {res.returncode}:\n" + res.stderr[-2000:])
        with open(os.path.join(folder, "sequence.txt")) as f:
            got = f.read().strip()
        if got != ",".join(map(str, seqs[name])):
            raise SystemExit(f"{folder}/sequence.txt: {got}, expected {seqs[name]}")

    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        list(pool.map(import_one, sorted(logs)))
    # make_ipin2023.calibrate finds each walk's log by its file name
    ipin.LOGS.update(walk_logs(dataset))
    return heights, sorted(logs)


def start_of(out, walk):
    """--start at the walk's own first reference point, at its time."""
    with open(os.path.join(out, walk, "reference.csv")) as f:
        first = next(csv.DictReader(f))
    return ["--start", f"{first['x_cm']},{first['y_cm']},{int(first['floor'])}@{first['time_ms']}"]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--dataset", required=True, help="the data set's folder (logs/, maps/)")
    ap.add_argument("--out", default="build/ipin2023-walks", help="where the walks are imported")
    ap.add_argument("--bin", default="build/release", help="folder of orvel-eval, orvel-import, orvel-calibrate")
    ap.add_argument("--seeds", type=int, default=3)
    ap.add_argument("--jobs", type=int, default=6)
    ap.add_argument("--method", action="append", default=[],
                    help="a method file (repeatable; default methods/tracking.toml and methods/fingerprints.toml)")
    ap.add_argument("--walk", action="append", default=[], help="replay only this walk (repeatable)")
    ap.add_argument("--force", action="store_true", help="import the walks again")
    ap.add_argument("--start", choices=["first-waypoint"],
                    help="start every method at the walk's own first reference point, at its time")
    ap.add_argument("--joins-unknown", action="store_true",
                    help="a site whose storeys are joined where its drawing does not show (joins = \"unknown\")")
    ap.add_argument("--storey-loss", type=float, default=None,
                    help="orvel-calibrate's --storey-loss (dB) for every survey learnt, to match the methods' "
                         "wifi.storey_loss_db (default: orvel-calibrate's own, the defined model's)")
    ap.add_argument("--pressure", action="store_true",
                    help="also learn the pressure reference from the same walks and name it in each site")
    ap.add_argument("--unvisited-cost-cut", type=float, default=None,
                    help="orvel-calibrate's --unvisited-cost-cut for every survey learnt (default: its own)")
    a = ap.parse_args()
    if a.seeds < 1 or a.jobs < 1:
        ap.error("--seeds and --jobs need at least 1")
    methods = a.method or ["methods/tracking.toml", "methods/fingerprints.toml"]
    for m in methods:
        if m and not os.path.isfile(m):
            ap.error(f"--method {m}: no such file")
    program = os.path.join(a.bin, "orvel-eval")
    out = os.path.abspath(a.out)

    heights, walks = prepare(a.dataset, out, a.bin, a.jobs, a.force, a.joins_unknown)
    replayed = a.walk or walks
    for w in replayed:
        if w not in walks:
            ap.error(f"--walk {w}: expected one of {', '.join(walks)}")
    cases = [(w, tuple(o for o in walks if route(o) != route(w)), w) for w in replayed]
    same = [(f"{l[len('trial'):]} → {r[len('trial'):]}", (l,), r) for l, r in SAME_ROUTE if l in walks and r in walks]

    with tempfile.TemporaryDirectory() as tmp:
        site_file = os.path.join(out, "site.toml")

        def learn(i, learnt):
            survey = os.path.join(tmp, f"survey{i}.csv")
            fingerprints = os.path.join(tmp, f"fingerprints{i}.csv")
            options = [] if a.unvisited_cost_cut is None else ["--unvisited-cost-cut", str(a.unvisited_cost_cut)]
            if a.storey_loss is not None:
                options += ["--storey-loss", str(a.storey_loss)]
            # the pressure reference of the same walks as the survey, never of the replayed one
            pressure = os.path.join(tmp, f"pressure{i}.csv") if a.pressure else None
            if pressure:
                options += ["--pressure", pressure]
            ipin.calibrate(a.bin, out, learnt, heights, survey, quiet=True, fingerprints=fingerprints,
                           options=options)
            site = os.path.join(tmp, f"site{i}.toml")
            fig.site_with_survey(site_file, survey, fingerprints, site, pressure)
            return site

        all_cases = cases + same
        with concurrent.futures.ThreadPoolExecutor(max_workers=a.jobs) as pool:
            sites = list(pool.map(lambda ic: learn(ic[0], ic[1][1]), enumerate(all_cases)))
            jobs = {}
            for i, (_, _, walk) in enumerate(all_cases):
                for m in methods:
                    for seed in range(1, a.seeds + 1):
                        path = os.path.join(tmp, f"run{len(jobs)}.csv")
                        extra = start_of(out, walk) if a.start else ()
                        jobs[(i, m, seed)] = pool.submit(fig.run_one, program, sites[i], walk, m, "recording", seed,
                                                         path, extra)
            results = {k: j.result() for k, j in jobs.items()}

    def cell(values, unit):
        sd = statistics.stdev(values) if len(values) > 1 else 0.0
        return f"{statistics.mean(values):.2f} {unit} ± {sd:.2f}"

    seeds = range(1, a.seeds + 1)
    for m in methods:
        name = os.path.basename(m) or "defined"
        # a method with a smoother has its smoothed figures beside the filter's own
        smoothed = all("smoothed_score_m" in r for k, r in results.items() if k[1] == m)
        kinds = [("", "")] + ([("smoothed_", "smoothed ")] if smoothed else [])
        print(f"\n### {name}: leave one route out, seeds 1–{a.seeds}\n")
        print("| walk | learnt from | " + " | ".join(f"{t}score | {t}right storey" for _, t in kinds) + " |")
        print("|---|---|" + "---|---|" * len(kinds))
        per_seed = {(p, f): {s: [] for s in seeds} for p, _ in kinds for f in ("score_m", "storey_pct")}
        for i, (walk, learnt, _) in enumerate(cases):
            res = [results[(i, m, s)] for s in seeds]
            cells = []
            for p, _ in kinds:
                for f, unit in (("score_m", "m"), ("storey_pct", "%")):
                    for s, r in zip(seeds, res):
                        per_seed[(p, f)][s].append(r[p + f])
                    cells.append(cell([r[p + f] for r in res], unit))
            print(f"| {walk} | {len(learnt)} walks, not route {route(walk)} | " + " | ".join(cells) + " |")
        # the mean over walks per seed, then its mean and spread over seeds
        means = [cell([statistics.mean(v) for v in per_seed[(p, f)].values()], unit)
                 for p, _ in kinds for f, unit in (("score_m", "m"), ("storey_pct", "%"))]
        print(f"| **mean of {len(cases)} walks** | | " + " | ".join(means) + " |")
        if same:
            print(f"\n{name}: the same route, the other phone\n")
            print("| learnt from → replayed | " + " | ".join(f"{t}score | {t}right storey" for _, t in kinds) + " |")
            print("|---|" + "---|---|" * len(kinds))
            for j, (label, _, _) in enumerate(same):
                res = [results[(len(cases) + j, m, s)] for s in seeds]
                print(f"| {label} | " + " | ".join(cell([r[p + f] for r in res], unit) for p, _ in kinds
                                                  for f, unit in (("score_m", "m"), ("storey_pct", "%"))) + " |")

if __name__ == "__main__":
    main()
