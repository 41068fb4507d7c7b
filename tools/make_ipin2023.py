#!/usr/bin/env python3
"""Writes the site of the IPIN 2023 museum from the competition's data set.

The data set (IPIN 2023 competition, track 3; Torres-Sospedra et al., Zenodo,
doi:10.5281/zenodo.8362205) publishes four walks with surveyed reference
points, the positions of six iBeacons and the georeference of the floor-map
images, but no wall drawing and no access-point positions. From it this
program writes, into the site folder:

  plan.svg       one drawing unit per map-image pixel, so the drawing lies
                 over the map images: per storey the building's footprint as
                 its only walls (open halls) and the reference points as
                 waypoints on the layer of their storey
  waypoints.csv  the reference points as orvel-import matches them
  beacons.csv    the beacons at their published positions (survey rows)
  site.toml      storeys, stairwell, start, sequences and walks

With --bin DIR (the folder of orvel-import and orvel-calibrate) it also
imports the four logs into <site>/<walk>/ and learns the WiFi survey from the
walks of SURVEY_WALKS, written with the beacons as survey.csv, and the
fingerprints of the same walks as fingerprints.csv.

    make_ipin2023.py DATASET [--out DIR] [--bin DIR] [--force]

The plan frame: origin at the map images' lower-left corner, +x along the
images' columns (69.264 degrees from north), +y along their up edge, so that
every position in the images is positive; docs/recordings.md derives it.
The floor heights come from the barometer of the multi-storey walk: the mean
pressure of every stay on one floor, and the barometric formula across every
floor change.
"""

import argparse
import math
import os
import subprocess
import sys
import tempfile

LOGS = {
    "trial01r01": "IPIN2023_T3_TrainingTrial01_repetition01.txt",
    "trial01r03": "IPIN2023_T3_TrainingTrial01_repetition03.txt",
    "trial21r01": "IPIN2023_T3_TrainingTrial21_repetition01.txt",
    "trial52r01": "IPIN2023_T3_TrainingTrial52_repetition01.txt",
}
# the walk whose floor changes give the storey heights
BAROMETER_WALK = "trial52r01"
# the walks the shipped WiFi survey is learnt from; the others are judged on it
SURVEY_WALKS = ("trial01r01", "trial21r01")

# map images (maps/calib_mapa_Nuremberg.cal): 10719 x 5069 px of 1.232008 cm
IMAGE_W_px = 10719
IMAGE_H_px = 5069
SCALE_cm = 1.232008
ORIGIN = (49.46067904, 11.11044979)  # the images' lower-left corner
X_AZIMUTH_deg = 69.264

GRID_cm = 20
# the footprint: the bounding box of the floor map's own reference points
# (maps/references.csv, the building's corners on floor -1) with this margin
FOOTPRINT_MARGIN_cm = 100

# floors of the data set, lowest first, as the site's storey names
FLOORS = (-2, -1, 0)

# The stairwell of the multi-storey walk: a square well of four flights, 140
# cm wide with runs of 260 cm, turning left on the way down as the walk's
# gyroscope shows (four quarter turns from floor 0 to floor -2). Positions
# relative to the well's lower-left corner WELL_ORIGIN: the well is entered
# at its north-east corner on floors 0 and -2 and at its south-west corner on
# floor -1, and walled off on every floor but there.
WELL_SIZE_cm = 540
FLIGHT_W_cm = 140
RUN_cm = 260
WELL_ORIGIN = (1160, 1860)

START = (6000, 4800, "0")

# speed of sound aside, the standard atmosphere's temperature
AIR_T_K = 288.15
R_J_per_molK = 8.31446
G_m_per_s2 = 9.80665
M_kg_per_mol = 0.0289644

BEACON_TX_dBm = -81.0
BEACON_EXPONENT = 1.5
# the fits of beacon parameters kept (open ranges)
BEACON_FIT_TX_dBm = (-100.0, -30.0)
BEACON_FIT_EXPONENT = (1.0, 6.0)

WGS84_A_m = 6378137.0
WGS84_E2 = 6.69437999014e-3


def to_plan_cm(lat, lon):
    """GeoReference::toPlan_cm of the program, for the site's frame."""
    phi = math.radians(ORIGIN[0])
    w = 1.0 - WGS84_E2 * math.sin(phi) ** 2
    north_per_rad = WGS84_A_m * (1.0 - WGS84_E2) / (w * math.sqrt(w))
    east_per_rad = WGS84_A_m / math.sqrt(w) * math.cos(phi)
    e = math.radians(lon - ORIGIN[1]) * east_per_rad
    n = math.radians(lat - ORIGIN[0]) * north_per_rad
    s, c = math.sin(math.radians(X_AZIMUTH_deg)), math.cos(math.radians(X_AZIMUTH_deg))
    return 100.0 * (e * s + n * c), 100.0 * (-e * c + n * s)


class Log:
    """The records of one app log the site needs: reference points and pressure."""

    def __init__(self, path):
        self.path = path
        self.points = []  # (time_s, counter, lat, lon, floor, line)
        self.pressure = []  # (time_s, hPa)
        self.end_s = 0.0
        with open(path, encoding="utf-8", errors="replace") as f:
            for nr, line in enumerate(f, 1):
                if line.startswith("%") or not line.strip():
                    continue
                a = line.rstrip("\r\n").split(";")
                try:
                    t = float(a[1])
                    if a[0] == "POSI":
                        self.points.append((t, int(a[2]), a[3], a[4], int(a[5]), nr))
                    elif a[0] == "PRES":
                        self.pressure.append((t, float(a[3])))
                except (IndexError, ValueError):
                    raise SystemExit(f"{path}:{nr}: expected TYPE;AppTimestamp;... with numbers")
                self.end_s = max(self.end_s, t)
        if not self.points:
            raise SystemExit(f"{path}: no reference point (POSI)")


def floor_heights(log):
    """Per floor change of the walk: (from floor, to floor, height change in cm)."""
    stays = []  # [first time, last time, floor]
    for t, _, _, _, fl, _ in log.points:
        if stays and stays[-1][2] == fl:
            stays[-1][1] = t
        else:
            stays.append([t, t, fl])
    means = []
    for i, (a, b, fl) in enumerate(stays):
        # the walker waits at the first point before setting off; at the last
        # one the log ends soon after
        lo, hi = (a - 30.0, a) if i == 0 else (b, log.end_s) if i == len(stays) - 1 else (a, b)
        values = [p for t, p in log.pressure if lo <= t <= hi]
        if len(values) < 10:
            raise SystemExit(f"{log.path}: only {len(values)} pressure readings on floor {fl} from {lo:.1f} s")
        means.append(sum(values) / len(values))
    per_hPa = R_J_per_molK * AIR_T_K / (G_m_per_s2 * M_kg_per_mol)
    changes = []
    for i in range(1, len(stays)):
        changes.append((stays[i - 1][2], stays[i][2], 100.0 * per_hPa * math.log(means[i - 1] / means[i])))
    return changes


def storey_heights(changes):
    """Floor height per floor id (cm, on the grid): floor 0 at 0, the others
    from the mean change per storey; floors the walk never stays on are put
    half-way, rounded to the grid towards floor 0."""
    per_floor = {}
    for a, b, dh in changes:
        if a == b:
            continue
        per_floor.setdefault(b if a == 0 else a, []).append(dh if a == 0 else -dh)
    heights = {0: 0}
    for fl, values in per_floor.items():
        heights[fl] = GRID_cm * round(sum(values) / len(values) / GRID_cm)
    lowest = min(heights)
    for fl in FLOORS:
        if fl not in heights:
            heights[fl] = -GRID_cm * math.floor(-heights[lowest] * fl / lowest / GRID_cm)
    return heights


def waypoints(logs):
    """The distinct reference points in the order the logs (by walk name) first
    give them, numbered from 1: [(id, x, y, floor, lat, lon)]."""
    res = []
    for name in sorted(logs):
        for _, _, lat, lon, fl, _ in logs[name].points:
            if any(w[4] == lat and w[5] == lon and w[3] == fl for w in res):
                continue
            x, y = to_plan_cm(float(lat), float(lon))
            res.append((len(res) + 1, x, y, fl, lat, lon))
    return res


def sequence(log, wps):
    return [next(w[0] for w in wps if w[4] == lat and w[5] == lon and w[3] == fl)
            for _, _, lat, lon, fl, _ in log.points]


def footprint(dataset):
    xs, ys = [], []
    with open(os.path.join(dataset, "maps", "references.csv")) as f:
        next(f)
        for line in f:
            _, lat, lon = line.strip().split(",")
            x, y = to_plan_cm(float(lat), float(lon))
            xs.append(x)
            ys.append(y)
    lo = lambda v: GRID_cm * math.floor((v - FOOTPRINT_MARGIN_cm) / GRID_cm)
    hi = lambda v: GRID_cm * math.ceil((v + FOOTPRINT_MARGIN_cm) / GRID_cm)
    # walls on raster rows: each drops that row of cells only
    return lo(min(xs)), lo(min(ys)), hi(max(xs)), hi(max(ys))


def fmt(v):
    s = f"{v:.6f}".rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def units(x_cm, y_cm):
    return x_cm / SCALE_cm, IMAGE_H_px - y_cm / SCALE_cm


def storey_name(fl):
    return str(fl)


def drawing(box, wps):
    x0, y0, x1, y1 = box
    lines = [
        '<?xml version="1.0" encoding="UTF-8" standalone="no"?>',
        "<!-- The IPIN 2023 museum (competition track 3), written by tools/make_ipin2023.py: one unit",
        "     per pixel of the competition's floor-map images, y down. Per storey the footprint as",
        "     its walls (open halls, no inner walls are published) and the surveyed reference",
        "     points as waypoints. -->",
        "<svg",
        '   xmlns="http://www.w3.org/2000/svg"',
        '   xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape"',
        f'   width="{IMAGE_W_px}"',
        f'   height="{IMAGE_H_px}"',
        f'   viewBox="0 0 {IMAGE_W_px} {IMAGE_H_px}"',
        '   version="1.1">',
    ]
    path = lambda points: "M " + " ".join("{},{}".format(*map(fmt, units(x, y))) for x, y in points)
    outline = path([(x0, y0), (x1, y0), (x1, y1), (x0, y1), (x0, y0)])
    for fl in FLOORS:
        label = f"floor_{storey_name(fl)}"
        lines += [f'  <g inkscape:groupmode="layer" id="layer_{label}" inkscape:label="{label}">',
                  f'    <path style="fill:none;stroke:#000000;stroke-width:4px" d="{outline}" id="{label}_outline" />',
                  f'    <path style="fill:none;stroke:#000000;stroke-width:4px" d="{path(well_walls(fl))}" '
                  f'id="{label}_well" />',
                  "  </g>"]
    for fl in FLOORS:
        if not any(w[3] == fl for w in wps):
            continue
        label = f"waypoints_{storey_name(fl)}"
        lines.append(f'  <g inkscape:groupmode="layer" id="layer_{label}" inkscape:label="{label}">')
        for wid, x, y, wfl, _, _ in wps:
            if wfl != fl:
                continue
            ux, uy = map(fmt, units(x, y))
            lines.append(f'    <text xml:space="preserve" style="font-size:80px;font-family:sans-serif;fill:#0000ff" '
                         f'x="{ux}" y="{uy}" id="{label}_wp{wid}"><tspan x="{ux}" y="{uy}">{wid}</tspan></text>')
        lines.append("  </g>")
    lines.append("</svg>")
    return "\n".join(lines) + "\n"


def well_walls(fl):
    """The walls around the well on floor `fl`, on the raster rows next to
    it, open where the flights of that floor begin."""
    X, Y = WELL_ORIGIN
    S, W, g = WELL_SIZE_cm, FLIGHT_W_cm, GRID_cm
    lo, hi = -g, S + g
    if fl == -1:
        corner = [(W + g, lo), (hi, lo), (hi, hi), (lo, hi), (lo, W + g), (W + g, W + g), (W + g, lo)]
    else:
        inner = S - W - g
        corner = [(inner, hi), (lo, hi), (lo, lo), (hi, lo), (hi, inner), (inner, inner), (inner, hi)]
    return [(X + x, Y + y) for x, y in corner]


def stairwell_toml():
    """Two landing stairwells, one per pair of storeys, that together make the
    square well: from floor 0 down along -x (north side), -y (west), +x
    (south), +y (east), ending on floor -2 where it began on floor 0."""
    X, Y = WELL_ORIGIN
    S, W, R = WELL_SIZE_cm, FLIGHT_W_cm, RUN_cm
    e = S - W  # the inner edge of the bands along the far sides
    p = lambda x, y: f"[{X + x}, {Y + y}]"
    # flight edges 2 cm short of a raster row, so that one row of cells meets them
    upper = (
        '[[stairwells]]\nname = "well-upper"\n'
        f"lower_flight = {{ from = {p(0, W - 2)}, to = {p(W, W - 2)}, run = [0, {R}] }}\n"
        f"landing = {{ min = {p(0, e)}, max = {p(W, S)} }}\n"
        f"upper_flight = {{ from = {p(e - 2, e)}, to = {p(e - 2, S)}, run = [-{R}, 0] }}\n"
        'lowest = "-1"\nhighest = "0"\n')
    lower = (
        '[[stairwells]]\nname = "well-lower"\n'
        f"lower_flight = {{ from = {p(e, e - 2)}, to = {p(S, e - 2)}, run = [0, -{R}] }}\n"
        f"landing = {{ min = {p(e, 0)}, max = {p(S, W)} }}\n"
        f"upper_flight = {{ from = {p(W - 2, 0)}, to = {p(W - 2, W)}, run = [{R}, 0] }}\n"
        'lowest = "-2"\nhighest = "-1"\n')
    return upper, lower


def site_toml(heights, changes, wps, seqs, joins_unknown=False):
    """The site file; with `joins_unknown`, it says that its storeys are joined
    at places its drawing does not show, as a walk changes floor far from the
    assumed stairwell."""
    upper, lower = stairwell_toml()
    out = [
        "# The IPIN 2023 museum (competition track 3, Torres-Sospedra et al., Zenodo,",
        "# doi:10.5281/zenodo.8362205), written by tools/make_ipin2023.py. Plan frame: origin at",
        "# the floor-map images' lower-left corner, +x along their columns, 69.264 degrees from",
        "# north. Floor heights from the barometer of trial 52 (changes: " +
        ", ".join(f"{a} to {b} {dh:+.0f} cm" for a, b, dh in changes) + ");",
        "# floor -1, where no walk stays, half-way.",
        'name = "ipin2023"',
        'drawing = "plan.svg"',
        f"drawing_scale_cm = {SCALE_cm}",
        f"azimuth_deg = {X_AZIMUTH_deg}",
        'survey = "survey.csv"',
        'fingerprints = "fingerprints.csv"',
    ]
    if joins_unknown:
        out.append('joins = "unknown"')
    out.append("")
    for fl in FLOORS:
        n = storey_name(fl)
        out += ["[[storeys]]", f'name = "{n}"', f"height_cm = {heights[fl]}", f'floor_layer = "floor_{n}"']
        if any(w[3] == fl for w in wps):
            out.append(f'waypoint_layer = "waypoints_{n}"')
        out.append("")
    out += ["# Where trial 52 changes floor, between its reference points 13 (floor 0) and 14",
            "# (floor -2): the position is assumed, the shape follows the walk's turns.",
            upper, lower,
            "[start]", f"x_cm = {START[0]}", f"y_cm = {START[1]}", f'storey = "{START[2]}"', "",
            "[sequences]"]
    out += [f"{name} = [{', '.join(map(str, ids))}]" for name, ids in seqs.items()]
    out.append("")
    for name in seqs:
        out += ["[[walks]]", f'name = "{name}"', f'folder = "{name}"', f'sequence = "{name}"', ""]
    out += ["# The plan frame on the Earth, with which the walks are imported: orvel-import LOG",
            "# --site site.toml places the reference points as this program imports them.",
            "[georeference]", f"latitude_deg = {ORIGIN[0]}", f"longitude_deg = {ORIGIN[1]}",
            "floor_ids = { " + ", ".join(f'"{fl}" = "{storey_name(fl)}"' for fl in reversed(FLOORS)) + " }",
            ""]
    return "\n".join(out)


def calibrate(bin_dir, site_dir, walks, heights, out=None, quiet=False, fingerprints=None, options=()):
    """The survey rows orvel-calibrate learns from the imported `walks` of the
    site folder, with the beacons of its beacons.csv that are heard too rarely
    to fit at their published position and the default parameters; written
    to `out` as well when given. With `fingerprints`, the walks' scans at their
    true positions are written there. `options` are further options of
    orvel-calibrate."""
    bounds = [(heights[FLOORS[i - 1]] + heights[FLOORS[i]]) // 2 for i in range(1, len(FLOORS))]
    beacons_csv = os.path.join(site_dir, "beacons.csv")
    with tempfile.TemporaryDirectory() as tmp:
        # orvel-calibrate wants the log as the folder's only .csv besides
        # truth.csv, so it sees each walk through a folder of the two
        folders = []
        for w in walks:
            folders.append(os.path.join(tmp, w))
            os.mkdir(folders[-1])
            for f in (LOGS[w][:-4] + ".csv", "truth.csv"):
                os.symlink(os.path.abspath(os.path.join(site_dir, w, f)), os.path.join(folders[-1], f))
        learnt = os.path.join(tmp, "survey.csv")
        run([os.path.join(bin_dir, "orvel-calibrate"), *folders, "--out", learnt, "--beacons", beacons_csv,
             "--heights", ",".join(f"{storey_name(fl)}={heights[fl]}" for fl in FLOORS),
             "--storey-bounds", ",".join(map(str, bounds))]
            + (["--fingerprints", fingerprints] if fingerprints else []) + list(options), quiet)
        with open(learnt) as f:
            rows = f.read().splitlines()
    # A beacon fit that ran into the edge of orvel-calibrate's ranges (a walk
    # that hears the beacon from one side only, or through a ceiling) is no
    # fit: such a beacon keeps the defaults.
    kept = []
    for r in rows:
        f = r.split(",")
        if f[0] == "beacon" and not (BEACON_FIT_TX_dBm[0] < float(f[7]) < BEACON_FIT_TX_dBm[1] and
                                     BEACON_FIT_EXPONENT[0] < float(f[8]) < BEACON_FIT_EXPONENT[1]):
            kept.append(f"# fit of beacon {f[1]} at the edge of its range (tx {f[7]} dBm, exponent {f[8]}): "
                        "the defaults instead")
            continue
        kept.append(r)
    rows = kept
    fitted = {r.split(",")[1] for r in rows if r.startswith("beacon,")}
    rows.insert(0, "# WiFi learnt from " + " and ".join(walks) + "; beacons at the published positions")
    with open(beacons_csv) as f:
        rows += [b for b in f.read().splitlines() if b.startswith("beacon,") and b.split(",")[1] not in fitted]
    if out:
        with open(out, "w") as f:
            f.write("\n".join(rows) + "\n")
    return rows


def write(path, text, force):
    if os.path.exists(path) and not force:
        with open(path) as f:
            if f.read() == text:
                return
        raise SystemExit(f"{path} exists and differs: give --force to replace it")
    with open(path, "w") as f:
        f.write(text)


def run(cmd, quiet=False):
    if not quiet:
        print("+ " + " ".join(cmd), flush=True)
    res = subprocess.run(cmd, capture_output=True, text=True)
    if not quiet:
        sys.stdout.write(res.stdout)
    if res.returncode != 0:
        sys.stderr.write(res.stderr)
        raise SystemExit(f"{cmd[0]} failed with status {res.returncode}")
    return res.stdout


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("dataset", help="the data set's folder (logs/, maps/, BLE_Locations.csv)")
    ap.add_argument("--out", default="measurements/ipin2023")
    ap.add_argument("--bin", help="folder of orvel-import and orvel-calibrate: import and calibrate too")
    ap.add_argument("--force", action="store_true", help="replace files that differ")
    a = ap.parse_args()

    logs = {name: Log(os.path.join(a.dataset, "logs", f)) for name, f in LOGS.items()}
    changes = floor_heights(logs[BAROMETER_WALK])
    heights = storey_heights(changes)
    for fa, fb, dh in changes:
        print(f"floor change {fa} to {fb}: {dh:+.1f} cm")
    print("storey heights: " + ", ".join(f"{fl}: {heights[fl]} cm" for fl in FLOORS))
    wps = waypoints(logs)
    seqs = {name: sequence(logs[name], wps) for name in sorted(logs)}
    box = footprint(a.dataset)

    os.makedirs(a.out, exist_ok=True)
    write(os.path.join(a.out, "plan.svg"), drawing(box, wps), a.force)
    write(os.path.join(a.out, "waypoints.csv"),
          "# the reference points of the four walks, numbered as they first appear\nid,x_cm,y_cm,storey\n" +
          "".join(f"{w[0]},{w[1]:.1f},{w[2]:.1f},{w[3]}\n" for w in wps), a.force)
    beacons = ["# the data set's BLE_Locations.csv: BLEn is heard as BE:AC:20:23:00:0n",
               "kind,address,label,x_cm,y_cm,z_cm,storey,tx_dbm,path_loss_exponent"]
    with open(os.path.join(a.dataset, "BLE_Locations.csv")) as f:
        next(f)
        for line in f:
            bid, lat, lon, fl = (v.strip('"') for v in line.strip().split(","))
            x, y = to_plan_cm(float(lat), float(lon))
            beacons.append(f"beacon,BE:AC:20:23:00:{int(bid[3:]):02d},{bid},{x:.1f},{y:.1f},,{int(fl)},"
                           f"{BEACON_TX_dBm:g},{BEACON_EXPONENT:g}")
    write(os.path.join(a.out, "beacons.csv"), "\n".join(beacons) + "\n", a.force)
    write(os.path.join(a.out, "site.toml"), site_toml(heights, changes, wps, seqs), a.force)
    if not a.bin:
        return

    lowest = heights[FLOORS[0]]
    for name in sorted(logs):
        folder = os.path.join(a.out, name)
        cmd = [os.path.join(a.bin, "orvel-import"), logs[name].path, "--out", folder,
               "--georef", f"{ORIGIN[0]},{ORIGIN[1]},{X_AZIMUTH_deg}",
               "--waypoints", os.path.join(a.out, "waypoints.csv"),
               "--storey-height", fmt(lowest / FLOORS[0])]
        run(cmd + (["--force"] if a.force else []))
        with open(os.path.join(folder, "sequence.txt")) as f:
            got = f.read().strip()
        if got != ",".join(map(str, seqs[name])):
            raise SystemExit(f"{folder}/sequence.txt: {got}, expected {seqs[name]}")
    rows = calibrate(a.bin, a.out, SURVEY_WALKS, heights, fingerprints=os.path.join(a.out, "fingerprints.csv"))
    # beacons heard too rarely to fit keep the published position and the defaults
    write(os.path.join(a.out, "survey.csv"), "\n".join(rows) + "\n", True)


if __name__ == "__main__":
    main()
