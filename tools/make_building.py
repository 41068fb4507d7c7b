#!/usr/bin/env python3
"""Writes the floorplan drawing of the evaluated building.

The building is a four-storey office block of about 79 x 52 m: a west wing
with a north-south corridor, a north wing and a middle wing with east-west
corridors, a connector across the courtyard between them, and an east block
with a corridor, offices and a hall with straight flights. Three stairwells
with a landing half-way (north-west, north-east, south-west) link all storeys;
their flights and landings are built by the program from fixed coordinates,
so here they are only walled off, with the floor walkable where each flight
starts or ends.

Everything is laid out in plan centimetres (x right, y up) with walls on the
20 cm raster, so that a wall drops exactly one row or column of grid cells and
a 1 m door leaves four cells open. The drawing has y down and 2.822222 cm per
drawing unit; the loader mirrors y with the drawing height and the factory
multiplies by the scale, which together undo the conversion done here.

    make_building.py [--output FILE] [--check]

Without --output the drawing goes to measurements/bergwerk/plan.svg. --check
reads the written drawing back the way the program does, builds a model of
the walkable grid from it and verifies the waypoints, the survey positions,
the stairs and the walked sequences; it exits non-zero on any violation.
"""

import argparse
import heapq
import math
import os
import struct
import sys
import xml.etree.ElementTree as ET

SCALE_cm = 2.822222
WIDTH_units = 2880
HEIGHT_units = 1920
GRID_cm = 20
DOOR_cm = 100

STOREY_Z = (0, 380, 720, 1060)
# waypoint layers with the height their waypoints are given
WAYPOINT_LAYERS = (
    ("ground_truth_0", 0),
    ("ground_truth_0_5", 190),
    ("ground_truth_1", 380),
    ("ground_truth_1_5", 550),
    ("ground_truth_2", 720),
    ("ground_truth_2_5", 890),
    ("ground_truth_3", 1060),
)

WALL_STYLE = "fill:none;stroke:#000000;stroke-width:1px"
STAIR_STYLE = "fill:none;stroke:#ff0000;stroke-width:1px"
WAYPOINT_STYLE = "font-size:8px;font-family:sans-serif;fill:#0000ff"

# Outer walls: west wing x 100..1900 over the whole depth, the rest of the
# building north of y = 2800.
OUTLINE = [(100, 100), (1900, 100), (1900, 2800), (7960, 2800), (7960, 5300), (100, 5300), (100, 100)]
COURTYARDS = [(1900, 3900, 3500, 4500), (3720, 3900, 6740, 4500)]

# The landing stairwells, walled off on every storey. The program builds the
# north-west flights from x = 1280 eastwards, the north-east ones from
# x = 6760 westwards and the south-west ones from y = 1140 southwards.
WELL_NW = (1300, 4760, 1740, 5300)
WELL_NE = (6280, 4760, 6740, 5300)
WELL_SW = (1500, 640, 1900, 1120)
LANDINGS = {
    "north-west": ((1560, 4778), (1730, 5128)),
    "north-east": ((6290, 4778), (6500, 5098)),
    "south-west": ((1510, 658), (1820, 900)),
}

# Straight flights in the east hall, all inside a walled box: storey 0 to 1
# and 2 to 3 climb eastwards on the rows y 2880..2960, storey 1 to 2 climbs
# westwards on y 3040..3120.
FLIGHT_BOX = (7120, 2800, 7680, 3280)
FLIGHTS = {
    "staircase_0_1": [(7100, 2880), (7100, 2960), (7700, 2960)],
    "staircase_1_2": [(7700, 3040), (7700, 3120), (7100, 3120)],
    "staircase_2_3": [(7100, 2880), (7100, 2960), (7700, 2960)],
}

# Per storey: the room partitions and door positions of every zone. A door is
# a 1 m gap whose lower end (x or y) is given.
STOREYS = [
    {  # ground floor: foyer in the west part of the middle wing
        "west": ([800, 1600, 2400, 3200, 4000, 4600], [600, 1300, 2100, 2900, 3700, 4300, 4900]),
        "west_east": ([2740, 4000], [2400, 2900, 3700, 4200]),
        "foyer": (1900, 3100),
        "south": ([3100, 3700, 4300, 4900, 5500, 6100], [3300, 3900, 4500, 5100, 5700, 6300]),
        "middle_north": ([3100, 4400, 5100, 5800], [3200, 3900, 4600, 5300, 6000]),
        "north": ([2500, 3300, 4000, 4900, 5600], [2000, 2800, 3500, 4300, 5100, 5800]),
        "east": ([4100, 4700], [3700, 4300, 4900]),
    },
    {
        "west": ([1000, 2000, 2600, 3400, 4200], [700, 1500, 2300, 3000, 3800, 4500]),
        "west_east": ([2740, 4000], [2400, 2900, 3700, 4200]),
        "foyer": None,
        "south": ([2500, 3100, 3900, 4700, 5500, 6100], [2100, 2700, 3300, 4100, 4900, 5700, 6300]),
        "middle_north": ([2700, 4500, 5300, 6000], [2200, 3000, 4000, 4800, 5500, 6200]),
        "north": ([2400, 3200, 4100, 5000, 5700], [1900, 2700, 3500, 4400, 5200, 5900]),
        "east": ([4300], [3800, 4700]),
    },
    {
        "west": ([1000, 1800, 2600, 3400, 4100, 4700], [600, 1360, 2200, 3000, 3700, 4240, 4900]),
        "west_east": ([2740, 4000], [2400, 2900, 3700, 4200]),
        "foyer": None,
        "south": ([2600, 3200, 3800, 4400, 5000, 5800, 6400], [2100, 2800, 3400, 4000, 4700, 5200, 6100, 6500]),
        "middle_north": ([2700, 4400, 5300, 6000], [2100, 3100, 3900, 4700, 5500, 6200]),
        "north": ([2600, 3400, 4000, 4800, 5500], [2100, 2900, 3600, 4200, 5000, 5800]),
        "east": ([4000, 4600], [3700, 4200, 4900]),
    },
    {  # top floor: one large room in the west wing's east side, a seminar room in the north wing
        "west": ([900, 1700, 2500, 3300, 4200], [400, 1200, 2000, 2800, 3600, 4600]),
        "west_east": ([2700], [2400, 2900, 3700, 4200]),
        "foyer": None,
        "south": ([2700, 3500, 4300, 5100, 5900], [2100, 2900, 3700, 4500, 5300, 6100]),
        "middle_north": ([2600, 4600, 5600], [2100, 3000, 4000, 5000, 6000]),
        "north": ([2500, 3300, 5400], [2000, 2800, 3500, 5100, 5700]),
        "east": ([4400], [3900, 4800]),
    },
]

# Ground-truth waypoints by layer: id and plan position (cm). Storey
# waypoints sit on raster points clear of walls, landing waypoints on landing
# nodes.
WAYPOINTS = {
    "ground_truth_3": [
        (29, 1180, 800), (28, 1180, 2300), (27, 1180, 3700), (26, 1200, 4640), (5, 2200, 3360),
    ],
    "ground_truth_2_5": [(255, 1640, 4980), (32, 1640, 4820)],
    "ground_truth_2": [
        (25, 1200, 5020), (24, 1200, 4640), (23, 1180, 3800), (22, 1180, 2400), (21, 1600, 1600),
        (20, 600, 1400), (19, 6880, 4300), (18, 6880, 3380), (17, 6200, 3360), (16, 6200, 3020),
        (15, 5600, 3360), (14, 5600, 3700), (13, 5000, 3360), (12, 4800, 3020), (11, 4300, 3360),
        (10, 3600, 3360), (9, 2400, 3360), (8, 1200, 3380), (7, 1180, 4300), (6, 600, 4300),
        (4, 2200, 4620), (3, 2200, 5040), (2, 1400, 4640), (33, 1200, 4880), (34, 2600, 4640),
        (35, 3400, 4640), (36, 3600, 4100),
    ],
    "ground_truth_1_5": [(215, 1640, 4880), (37, 1680, 760)],
    "ground_truth_1": [
        (1, 1200, 5040), (0, 2200, 4620), (30, 3400, 4640), (31, 3600, 4000), (38, 1600, 1600),
        (39, 1180, 2800), (40, 1180, 4200),
    ],
    "ground_truth_0_5": [(41, 1640, 4860)],
    "ground_truth_0": [(42, 1200, 4500), (43, 1180, 3400), (44, 2400, 3400)],
}

# The walked waypoint sequences of the evaluation.
SEQUENCES = {
    "path1": [29, 28, 27, 26, 255, 25, 24, 23, 22, 21, 20],
    "path2": [19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 8, 23, 7, 6],
    "path3": [5, 27, 26, 255, 25, 4, 3, 2, 215, 1, 0, 30, 31],
    "path4": [29, 28, 27, 32, 33, 34, 35, 36, 10, 9, 8, 22, 37, 38, 39, 40, 41, 42, 43, 44],
}

# The site survey: access points and beacons with their storey height (cm).
SURVEY = [
    ("AP i.3.20", 290, 1300, 1060), ("AP i.3.25", 290, 3930, 1060), ("AP i.3.16", 1860, 3400, 1060),
    ("AP i.3.39", 4700, 4850, 1060), ("AP i.3.3", 6460, 3400, 1060), ("AP I.2.1", 6750, 3350, 720),
    ("AP I.2.9", 3000, 3350, 720), ("AP I.2.15", 290, 750, 720), ("AP I.2.19", 300, 4000, 720),
    ("AP I.2.34", 4320, 4780, 720), ("AP I.1.2", 6150, 3420, 380), ("AP I.1.9", 1800, 3300, 380),
    ("AP I.1.17", 1500, 300, 380), ("AP I.1.21", 500, 1700, 380), ("AP I.1.30", 800, 4800, 380),
    ("AP I.1.43", 4600, 4800, 380), ("AP I.0.27", 530, 4970, 0), ("AP I.0.17", 1030, 270, 0),
    ("AP I.0.9", 1660, 2780, 0), ("AP I.0.7", 3560, 3380, 0), ("AP I.0.xx", 6860, 3690, 0),
    ("AP I.0.36", 4480, 4800, 0), ("beacon 48:EF:8D:77:66:DF", 6984, 4526, 720),
    # hangs 2 m up on the ground floor
    ("beacon 6F:5F:39:0C:51:E4", 7829, 3916, 0),
    ("beacon 49:23:D8:7F:E8:D2", 6946, 4536, 380),
]


def hwall(y, x0, x1, doors=()):
    """Wall along y from x0 to x1 with a door gap starting at every given x."""
    segments, start = [], x0
    for d in sorted(doors):
        if not (x0 < d and d + DOOR_cm < x1):
            raise ValueError(f"door at x {d} does not fit the wall y {y} from {x0} to {x1}")
        segments.append([(start, y), (d, y)])
        start = d + DOOR_cm
    segments.append([(start, y), (x1, y)])
    return segments


def vwall(x, y0, y1, doors=()):
    return [[(xx, yy) for (yy, xx) in seg] for seg in hwall(x, y0, y1, doors)]


def box(x0, y0, x1, y1):
    return [[(x0, y0), (x1, y0), (x1, y1), (x0, y1), (x0, y0)]]


def require_doors(partitions, doors, lo, hi, zone):
    """Every room between lo and hi, split at the partitions, needs a door,
    and no partition may meet the front wall inside a door."""
    bounds = [lo] + sorted(p for p in partitions if lo < p < hi) + [hi]
    for d in doors:
        if any(d < p < d + DOOR_cm for p in partitions):
            raise ValueError(f"{zone}: a partition meets the door at {d}")
    for a, b in zip(bounds, bounds[1:]):
        if not any(a < d and d + DOOR_cm < b for d in doors):
            raise ValueError(f"{zone}: the room from {a} to {b} has no door")


def storey_walls(nr):
    """All wall polylines of one storey, in plan centimetres."""
    plan = STOREYS[nr]
    walls = [list(OUTLINE)]
    for c in COURTYARDS:
        walls += box(*c)
    for well in (WELL_NW, WELL_NE, WELL_SW):
        walls += box(*well)

    # west wing: offices along the outer wall, the corridor x 1100..1280
    parts, doors = plan["west"]
    require_doors(parts, doors, 100, 5300, "west wing")
    for p in parts:
        walls += hwall(p, 100, 1080)
    walls += vwall(1080, 100, 5300, doors)

    # east side of the west wing: an office in the south-east corner, a store
    # room beside the south-west stairwell, the stair lobby y 1120..2200 open
    # to the corridor, then offices up to the middle and the north corridor
    walls += vwall(1300, 100, 640, [300])
    walls += hwall(1120, 1300, 1500, [1340])
    walls += hwall(2200, 1300, 1900)
    parts, doors = plan["west_east"]
    for p in parts:
        walls += hwall(p, 1300, 1900)
    walls += vwall(1300, 2200, 3260, [d for d in doors if d < 3260])
    walls += vwall(1300, 3480, 4500, [d for d in doors if d > 3480])
    walls += hwall(4500, 1300, 1900)
    walls += vwall(1900, 2800, 3260)
    walls += vwall(1900, 3480, 3900)

    # middle wing: corridor y 3280..3460, offices south and north of it; the
    # ground floor's foyer replaces the corridor walls and offices in its span
    foyer = plan["foyer"]
    parts, doors = plan["south"]
    require_doors(parts, doors, foyer[1] if foyer else 1900, 6740, "middle wing south")
    for p in parts:
        walls += vwall(p, 2800, 3260)
    south_span = [(1300, foyer[0]), (foyer[1], 6740)] if foyer else [(1300, 6740)]
    for a, b in south_span:
        walls += hwall(3260, a, b, [d for d in doors if a < d < b])
    parts, doors = plan["middle_north"]
    require_doors(parts, doors, foyer[1] if foyer else 1900, 3500, "middle wing north")
    require_doors(parts, doors, 3720, 6740, "middle wing north")
    for p in parts:
        walls += vwall(p, 3480, 3900)
    north_span = [(1300, foyer[0]), (foyer[1], 3500), (3720, 6740)] if foyer else [(1300, 3500), (3720, 6740)]
    for a, b in north_span:
        walls += hwall(3480, a, b, [d for d in doors if a < d < b])
    # the connector x 3520..3700 across the courtyard
    walls += vwall(3500, 3480, 3900)
    walls += vwall(3720, 3480, 3900)

    # north wing: corridor y 4520..4740, offices to the north
    parts, doors = plan["north"]
    require_doors(parts, doors, 1740, 6280, "north wing")
    for p in parts:
        walls += vwall(p, 4760, 5300)
    walls += hwall(4760, 1740, 6280, doors)

    # east block: corridor x 6760..6980, the stair hall in the south, offices
    walls += vwall(6740, 2800, 3260)
    walls += vwall(6740, 3480, 3900)
    parts, doors = plan["east"]
    require_doors(parts, doors, 3500, 5300, "east block")
    for p in parts:
        walls += hwall(p, 7000, 7960)
    walls += vwall(7000, 2800, 5300, [3320] + doors)
    walls += hwall(3500, 7000, 7960)
    walls += vwall(FLIGHT_BOX[0], FLIGHT_BOX[1], FLIGHT_BOX[3])
    walls += vwall(FLIGHT_BOX[2], FLIGHT_BOX[1], FLIGHT_BOX[3])
    walls += hwall(FLIGHT_BOX[3], FLIGHT_BOX[0], FLIGHT_BOX[2])
    return walls


def fmt(v):
    s = f"{v:.6f}".rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def to_units(x_cm, y_cm):
    return x_cm / SCALE_cm, HEIGHT_units - y_cm / SCALE_cm


def path_element(layer, nr, points, style):
    d = "M " + " ".join("{},{}".format(*map(fmt, to_units(x, y))) for x, y in points)
    return f'    <path style="{style}" d="{d}" id="{layer}_path{nr}" />'


def text_element(layer, wid, x_cm, y_cm):
    x, y = map(fmt, to_units(x_cm, y_cm))
    return (
        f'    <text xml:space="preserve" style="{WAYPOINT_STYLE}" x="{x}" y="{y}" id="{layer}_wp{wid}">'
        f'<tspan x="{x}" y="{y}">{wid}</tspan></text>'
    )


def layer_lines(label, elements):
    return [f'  <g inkscape:groupmode="layer" id="layer_{label}" inkscape:label="{label}">', *elements, "  </g>"]


def drawing():
    lines = [
        '<?xml version="1.0" encoding="UTF-8" standalone="no"?>',
        "<!-- Floorplan of the evaluated building, written by tools/make_building.py. -->",
        "<svg",
        '   xmlns="http://www.w3.org/2000/svg"',
        '   xmlns:inkscape="http://www.inkscape.org/namespaces/inkscape"',
        f'   width="{WIDTH_units}"',
        f'   height="{HEIGHT_units}"',
        f'   viewBox="0 0 {WIDTH_units} {HEIGHT_units}"',
        '   version="1.1">',
    ]
    for nr in range(len(STOREYS)):
        label = f"floor_{nr}"
        walls = storey_walls(nr)
        lines += layer_lines(label, [path_element(label, i, w, WALL_STYLE) for i, w in enumerate(walls, 1)])
    for label, points in FLIGHTS.items():
        lines += layer_lines(label, [path_element(label, 1, points, STAIR_STYLE)])
    for label, _ in WAYPOINT_LAYERS:
        lines += layer_lines(label, [text_element(label, wid, x, y) for wid, x, y in WAYPOINTS[label]])
    lines.append("</svg>")
    return "\n".join(lines) + "\n"


def f32(v):
    return struct.unpack("f", struct.pack("f", v))[0]


def round_away(v):
    return int(math.floor(abs(v) + 0.5)) * (1 if v >= 0 else -1)


SVG_NS = "{http://www.w3.org/2000/svg}"
INKSCAPE_LABEL = "{http://www.inkscape.org/namespaces/inkscape}label"


class Drawing:
    """The drawing as the program reads it: plan centimetres, y up."""

    def __init__(self, text):
        root = ET.fromstring(text)
        if root.tag != SVG_NS + "svg":
            raise CheckError("the root element is not svg")
        for attr in ("width", "height"):
            value = root.get(attr, "")
            if not value or any(c not in "0123456789." for c in value):
                raise CheckError(f"{attr} '{value}' is not a plain number of pixels")
        self.height = f32(float(root.get("height")))
        scale = f32(SCALE_cm)
        self.width_cm = f32(f32(float(root.get("width"))) * scale)
        self.depth_cm = f32(self.height * scale)
        self.layers = {}
        for g in root:
            if g.tag != SVG_NS + "g" or len(g) == 0:
                continue
            label = g.get(INKSCAPE_LABEL)
            if g.get("transform") is not None:
                raise CheckError(f"layer {label} has a transform")
            paths, texts = [], []
            for el in g:
                if el.get("transform") is not None:
                    raise CheckError(f"an element of layer {label} has a transform")
                if el.tag == SVG_NS + "path":
                    paths.append(self.read_path(el, scale))
                elif el.tag == SVG_NS + "text":
                    texts.append(self.read_text(el))
            self.layers.setdefault(label, (paths, texts))

    def read_path(self, el, scale):
        tokens = el.get("d").split(" ")
        if tokens[0] not in ("M", "m"):
            raise CheckError(f"path {el.get('id')} does not start with M or m")
        mode, cur, points = tokens[0], (0.0, self.height), []
        for tok in tokens[1:]:
            if "," not in tok:
                raise CheckError(f"path {el.get('id')} holds the token '{tok}'")
            x, y = (float(v) for v in tok.split(",", 1))
            cur = (x, self.height - y) if mode == "M" else (cur[0] + x, cur[1] - y)
            points.append((f32(cur[0] * scale), f32(cur[1] * scale)))
        return points

    def read_text(self, el):
        tspan = el.find(SVG_NS + "tspan")
        if tspan is None or not tspan.text:
            raise CheckError(f"text {el.get('id')} has no label")
        x = f32(float(el.get("x")))
        y = self.height - f32(float(el.get("y")))
        return int(tspan.text), (f32(x * SCALE_cm), f32(y * SCALE_cm))


class CheckError(Exception):
    pass


def segments_intersect(p1, p2, q1, q2):
    bx, by = p2[0] - p1[0], p2[1] - p1[1]
    dx, dy = q2[0] - q1[0], q2[1] - q1[1]
    cx, cy = q1[0] - p1[0], q1[1] - p1[1]
    cross = bx * dy - by * dx
    if cross == 0:
        return False
    t = (cx * dy - cy * dx) / cross
    u = (cx * by - cy * bx) / cross
    return 0 <= t <= 1 and 0 <= u <= 1


def cell_touches(x, y, a, b):
    """Whether the segment a-b crosses the border of the grid cell at (x, y)."""
    h = GRID_cm // 2
    x0, y0, x1, y1 = x - h, y - h, x + h, y + h
    edges = (((x0, y0), (x1, y0)), ((x0, y1), (x1, y1)), ((x0, y0), (x0, y1)), ((x1, y0), (x1, y1)))
    return any(segments_intersect(a, b, e1, e2) for e1, e2 in edges)


def cells_near(a, b):
    g = GRID_cm
    for ix in range(int(math.floor((min(a[0], b[0]) - g) / g)), int(math.ceil((max(a[0], b[0]) + g) / g)) + 1):
        for iy in range(int(math.floor((min(a[1], b[1]) - g) / g)), int(math.ceil((max(a[1], b[1]) + g) / g)) + 1):
            yield ix, iy


def point_segment_distance(p, a, b):
    ax, ay = b[0] - a[0], b[1] - a[1]
    length2 = ax * ax + ay * ay
    t = 0 if length2 == 0 else max(0.0, min(1.0, ((p[0] - a[0]) * ax + (p[1] - a[1]) * ay) / length2))
    return math.hypot(p[0] - a[0] - t * ax, p[1] - a[1] - t * ay)


def key_of(x, y, z):
    g = float(GRID_cm)
    return round_away(f32(x / g)), round_away(f32(y / g)), round_away(f32(z / g))


class GridModel:
    """The walkable grid as the program builds it, in a compact form.

    Storey nodes are flags on a raster per storey and link implicitly to their
    8 raster neighbours; stair and landing nodes are stored with explicit links.
    """

    def __init__(self, drawing):
        # the raster runs from 0 while below the drawing's extent
        self.nx = int(math.ceil(drawing.width_cm / GRID_cm))
        self.ny = int(math.ceil(drawing.depth_cm / GRID_cm))
        self.floors = {}  # storey kz -> bytearray of present cells
        self.storey_z = {}  # storey kz -> height
        self.extra = {}  # key -> position of a stair or landing node
        self.links = {}  # key -> list of keys, explicit links only
        self.stair_ends = []  # storey nodes at the foot or head of a stair line

    def add_floor(self, walls, z):
        kz = key_of(0, 0, z)[2]
        cells = bytearray([1]) * (self.nx * self.ny)
        for poly in walls:
            for a, b in zip(poly, poly[1:]):
                for ix, iy in cells_near(a, b):
                    if 0 <= ix < self.nx and 0 <= iy < self.ny and cells[ix * self.ny + iy]:
                        if cell_touches(ix * GRID_cm, iy * GRID_cm, a, b):
                            cells[ix * self.ny + iy] = 0
        self.floors[kz] = cells
        self.storey_z[kz] = z

    def is_storey(self, key):
        cells = self.floors.get(key[2])
        if cells is None or not (0 <= key[0] < self.nx and 0 <= key[1] < self.ny):
            return False
        return cells[key[0] * self.ny + key[1]] == 1

    def exists(self, key):
        return key in self.extra or self.is_storey(key)

    def position(self, key):
        if key in self.extra:
            return self.extra[key]
        return key[0] * GRID_cm, key[1] * GRID_cm, self.storey_z[key[2]]

    def neighbours(self, key):
        result = []
        if key not in self.extra:
            ix, iy, kz = key
            for dx in (-1, 0, 1):
                for dy in (-1, 0, 1):
                    if (dx or dy) and self.is_storey((ix + dx, iy + dy, kz)):
                        result.append((ix + dx, iy + dy, kz))
        return result + self.links.get(key, [])

    def add_extra(self, pos):
        key = key_of(*pos)
        if self.exists(key):
            raise CheckError(f"two grid nodes share the raster key of {pos}")
        self.extra[key] = pos
        return key

    def link(self, a, b):
        for src, dst in ((a, b), (b, a)):
            self.links.setdefault(src, []).append(dst)
            n = len(self.neighbours(src))
            if n > 10:
                raise CheckError(f"node {self.position(src)} would get {n} links")

    def remove(self, key):
        for other in self.links.pop(key, []):
            self.links[other].remove(key)
        if key in self.extra:
            del self.extra[key]
        else:
            self.floors[key[2]][key[0] * self.ny + key[1]] = 0

    def nodes_in_box(self, p, q):
        lo = [min(p[i], q[i]) for i in range(3)]
        hi = [max(p[i], q[i]) for i in range(3)]
        inside = lambda pos: all(lo[i] <= pos[i] <= hi[i] for i in range(3))
        found = [k for k, pos in self.extra.items() if inside(pos)]
        for kz, z in self.storey_z.items():
            if lo[2] <= z <= hi[2]:
                for ix in range(int(math.ceil(lo[0] / GRID_cm)), int(math.floor(hi[0] / GRID_cm)) + 1):
                    for iy in range(int(math.ceil(lo[1] / GRID_cm)), int(math.floor(hi[1] / GRID_cm)) + 1):
                        if self.is_storey((ix, iy, kz)) and inside(self.position((ix, iy, kz))):
                            found.append((ix, iy, kz))
        return found

    def stair_line(self, k1, k2):
        p1, p2 = self.position(k1), self.position(k2)
        start_end = tuple(p1[i] + (p2[i] - p1[i]) * f32(0.3) for i in range(3))
        end_start = tuple(p2[i] + (p1[i] - p2[i]) * f32(0.3) for i in range(3))
        for k in set(self.nodes_in_box(p1, start_end) + self.nodes_in_box(p2, end_start)):
            if self.position(k) != p1 and self.position(k) != p2 and self.exists(k):
                self.remove(k)
        step = int(GRID_cm / math.sqrt(2))
        # stable: on equal heights the first end stays the lower one
        (lk, lp), (uk, up) = sorted(((k1, p1), (k2, p2)), key=lambda e: e[1][2])
        dz, dx, dy = (f32(up[i] - lp[i]) for i in (2, 0, 1))
        prev, z, added = lk, step, 0
        while dz - step >= z:
            percent = f32(z / dz)
            pos = (
                int(f32(f32(dx * percent) + lp[0])),
                int(f32(f32(dy * percent) + lp[1])),
                int(f32(z + lp[2])),
            )
            key = self.add_extra(pos)
            self.link(prev, key)
            prev, z, added = key, z + step, added + 1
        if added == 0:
            raise CheckError(f"stair line from {p1} to {p2} is too flat for a node")
        self.link(prev, uk)
        self.stair_ends += [k for k in (k1, k2) if k not in self.extra]

    def stair(self, start, direction, z1, z2):
        a, b = start
        kz = key_of(0, 0, z1)[2]
        candidates = [
            (ix, iy, kz)
            for ix, iy in sorted(set(cells_near(a, b)))
            if self.is_storey((ix, iy, kz)) and cell_touches(ix * GRID_cm, iy * GRID_cm, a, b)
        ]
        built = 0
        for k in candidates:
            if not self.exists(k):
                continue
            p = self.position(k)
            target = key_of(p[0] + direction[0], p[1] + direction[1], z2)
            if self.exists(target):
                self.stair_line(k, target)
                built += 1
        return built

    def landing_stair(self, s1, platform, s2, z1, z2):
        zc = round_away(f32((z2 + z1) / 2) / GRID_cm) * GRID_cm
        (x0, y0), (x1, y1) = platform
        x0, y0 = math.ceil(x0 / GRID_cm) * GRID_cm, math.ceil(y0 / GRID_cm) * GRID_cm
        x1, y1 = math.floor(x1 / GRID_cm) * GRID_cm, math.floor(y1 / GRID_cm) * GRID_cm
        keys = []
        for x in range(x0, x1 + 1, GRID_cm):
            for y in range(y0, y1 + 1, GRID_cm):
                keys.append(self.add_extra((x, y, zc)))
        for k in keys:
            for dx in (-1, 0, 1):
                for dy in (-1, 0, 1):
                    other = (k[0] + dx, k[1] + dy, k[2])
                    if (dx or dy) and self.exists(other):
                        self.links.setdefault(k, []).append(other)
        return self.stair(s1[0], s1[1], z1, zc) + self.stair(s2[0], s2[1], z2, zc)

    def reachable(self, start):
        seen, todo = {start}, [start]
        while todo:
            k = todo.pop()
            for n in self.neighbours(k):
                if n not in seen:
                    seen.add(n)
                    todo.append(n)
        return seen

    def storey_component(self, seed):
        """The storey nodes reachable from seed without using a stair."""
        seen, todo = {seed}, [seed]
        while todo:
            k = todo.pop()
            for n in self.neighbours(k):
                if n not in seen and n not in self.extra and n[2] == seed[2]:
                    seen.add(n)
                    todo.append(n)
        return seen

    def walk_m(self, a, b, limit_cm):
        """Shortest walk from node a to node b over links, in metres."""
        dist, heap = {a: 0.0}, [(0.0, a)]
        while heap:
            d, k = heapq.heappop(heap)
            if k == b:
                return d / 100
            if d > dist.get(k, math.inf) or d > limit_cm:
                continue
            pk = self.position(k)
            for n in self.neighbours(k):
                nd = d + math.dist(pk, self.position(n))
                if nd < dist.get(n, math.inf):
                    dist[n] = nd
                    heapq.heappush(heap, (nd, n))
        return math.inf


# The landing stairwells as the program builds them: lower flight, landing,
# upper flight, each flight as start line and direction.
LANDING_STAIRS = [
    (
        (((1278, 4950), (1278, 5090)), (280, 0)),
        LANDINGS["north-west"],
        (((1278, 4790), (1278, 4930)), (280, 0)),
    ),
    (
        (((6758, 4950), (6758, 5090)), (-280, 0)),
        LANDINGS["north-east"],
        (((6758, 4790), (6758, 4930)), (-280, 0)),
    ),
    (
        (((1510, 1148), (1650, 1148)), (0, -280)),
        LANDINGS["south-west"],
        (((1680, 1148), (1810, 1148)), (0, -280)),
    ),
]
START = (300, 300, 0)
# a point in the west corridor, walkable on every storey
CORRIDOR_SEED = (1180, 2000)
MAX_HOP_m = 20.0


def check(text):
    problems = []
    drawing = Drawing(text)
    required = [f"floor_{i}" for i in range(4)] + list(FLIGHTS) + [label for label, _ in WAYPOINT_LAYERS]
    for label in required:
        if label not in drawing.layers:
            raise CheckError(f"the drawing has no layer '{label}'")

    # waypoints: every id once, on the raster, clear of the walls
    where = {}
    for label, z in WAYPOINT_LAYERS:
        for wid, pos in drawing.layers[label][1]:
            if wid in where:
                problems.append(f"waypoint {wid} is on {where[wid][0]} and on {label}")
            where[wid] = (label, (pos[0], pos[1], z))
    wanted = set(range(45)) | {215, 255}
    if set(where) != wanted:
        problems.append(f"waypoint ids missing {sorted(wanted - set(where))}, extra {sorted(set(where) - wanted)}")
    floor_walls = {
        z: [seg for poly in drawing.layers[f"floor_{i}"][0] for seg in zip(poly, poly[1:])]
        for i, z in enumerate(STOREY_Z)
    }
    for wid, (label, (x, y, z)) in sorted(where.items()):
        if any(abs(v / GRID_cm - round(v / GRID_cm)) > 0.001 for v in (x, y)):
            problems.append(f"waypoint {wid} at ({x:.3f}, {y:.3f}) is off the raster")
        if z in floor_walls:
            near = min(point_segment_distance((x, y), a, b) for a, b in floor_walls[z])
            if near < 30:
                problems.append(f"waypoint {wid} is {near:.0f} cm from a wall of its storey")

    # stairs drawn in the staircase layers: steep enough for distinct nodes
    for label, (z1, z2) in zip(FLIGHTS, zip(STOREY_Z, STOREY_Z[1:])):
        for poly in drawing.layers[label][0]:
            for a, b in zip(poly[1:], poly[2:]):
                run = math.dist(a, b)
                if run < 1.5 * (z2 - z1):
                    problems.append(f"{label}: a flight of {run:.0f} cm run for {z2 - z1} cm rise")

    # the grid, built in the program's order
    grid = GridModel(drawing)
    for i, z in enumerate(STOREY_Z):
        walls = drawing.layers[f"floor_{i}"][0]
        grid.add_floor(walls, z)
    for label, (z1, z2) in zip(FLIGHTS, zip(STOREY_Z, STOREY_Z[1:])):
        for poly in drawing.layers[label][0]:
            for a, b in zip(poly[1:], poly[2:]):
                if grid.stair((poly[0], poly[1]), (b[0] - a[0], b[1] - a[1]), z1, z2) == 0:
                    problems.append(f"{label}: a flight without a single stair line")
    for s1, platform, s2 in LANDING_STAIRS:
        for z1, z2 in zip(STOREY_Z, STOREY_Z[1:]):
            if grid.landing_stair(s1, platform, s2, z1, z2) == 0:
                problems.append(f"landing stair at {platform} between {z1} and {z2} builds no line")
    start = key_of(*START)
    if not grid.is_storey(start):
        raise CheckError(f"no walkable node at {START}")
    reachable = grid.reachable(start)
    for i, z in enumerate(STOREY_Z):
        kz = key_of(0, 0, z)[2]
        if not any(k[2] == kz and k not in grid.extra for k in reachable):
            problems.append(f"storey {i} cannot be reached from {START}")
    # each storey in one piece that holds the ends of all its stair lines
    for i, z in enumerate(STOREY_Z):
        component = grid.storey_component(key_of(*CORRIDOR_SEED, z))
        cut_off = [grid.position(k) for k in grid.stair_ends if k[2] == key_of(0, 0, z)[2] and k not in component]
        if cut_off:
            problems.append(f"storey {i}: stair lines end off the storey's walkable area at {cut_off[:3]}")
        for wid, (label, pos) in sorted(where.items()):
            if pos[2] == z and key_of(*pos) not in component:
                problems.append(f"waypoint {wid} is cut off from the rest of storey {i}")
    degrees = [len(grid.neighbours(k)) for k in reachable]
    print(f"grid model: {len(reachable)} reachable nodes, {sum(degrees)} links, at most {max(degrees)} on a node")
    if max(degrees) > 10:
        problems.append(f"a node has {max(degrees)} links")

    # every waypoint within 10 cm of a reachable node
    node_of = {}
    for wid, (label, (x, y, z)) in sorted(where.items()):
        best = None
        for k in (key_of(x, y, z), key_of(x, y, z + 10), key_of(x, y, z - 10)):
            if k in reachable:
                d = math.dist((x, y, z), grid.position(k))
                best = (d, k) if best is None or d < best[0] else best
        if best is None or best[0] > 10.01:
            problems.append(f"waypoint {wid} ({label}) is not within 10 cm of a reachable node")
        else:
            node_of[wid] = best[1]

    # survey positions on a reachable node of their storey, inside the outline
    for name, x, y, z in SURVEY:
        kz = key_of(0, 0, z)[2]
        ok = any(
            (ix, iy, kz) in reachable and math.hypot(ix * GRID_cm - x, iy * GRID_cm - y) <= 30
            for ix in range(int(x // GRID_cm) - 2, int(x // GRID_cm) + 3)
            for iy in range(int(y // GRID_cm) - 2, int(y // GRID_cm) + 3)
        )
        if not ok or not inside_polygon((x, y), OUTLINE):
            problems.append(f"{name} at ({x}, {y}) on height {z} is not in a walkable part of its storey")

    # the walked sequences: short hops, storey changes over a landing only
    layer_rank = {label: i for i, (label, _) in enumerate(WAYPOINT_LAYERS)}
    for name, ids in SEQUENCES.items():
        hops = []
        for a, b in zip(ids, ids[1:]):
            ra, rb = layer_rank[where[a][0]], layer_rank[where[b][0]]
            if abs(ra - rb) > 1:
                problems.append(f"{name}: {a} to {b} changes storey without a landing waypoint")
            if a not in node_of or b not in node_of:
                continue
            m = grid.walk_m(node_of[a], node_of[b], 100 * MAX_HOP_m * 2)
            hops.append(f"{b}:{m:.1f}")
            if m > MAX_HOP_m:
                problems.append(f"{name}: the walk from {a} to {b} is {m:.1f} m")
        print(f"{name}: {ids[0]} " + " ".join(hops))

    if problems:
        raise CheckError("\n".join(problems))


def inside_polygon(p, poly):
    inside = False
    for a, b in zip(poly, poly[1:]):
        if (a[1] > p[1]) != (b[1] > p[1]):
            if p[0] < a[0] + (p[1] - a[1]) * (b[0] - a[0]) / (b[1] - a[1]):
                inside = not inside
    return inside


def main():
    repo = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description="Writes the floorplan drawing of the evaluated building.")
    parser.add_argument("--output", default=os.path.join(repo, "measurements", "bergwerk", "plan.svg"))
    parser.add_argument("--check", action="store_true", help="verify the written drawing")
    args = parser.parse_args()

    try:
        text = drawing()
    except ValueError as e:
        print(f"make_building.py: {e}", file=sys.stderr)
        return 1
    os.makedirs(os.path.dirname(os.path.abspath(args.output)), exist_ok=True)
    with open(args.output, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    if args.check:
        with open(args.output, encoding="utf-8") as f:
            written = f.read()
        try:
            check(written)
        except CheckError as e:
            print(f"{args.output}: check failed:\n{e}", file=sys.stderr)
            return 1
        print(f"{args.output}: check passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
