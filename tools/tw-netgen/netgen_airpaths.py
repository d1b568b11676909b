"""The aeroplanes' taxi paths, data/game/vehicles/paths/004e2000.vpt to
004e2003.vpt (straight across a cell) and 004e2100.vpt to 004e2103.vpt,
004e2200.vpt to 004e2203.vpt (the quarter turns by which a plane leaves the
runway for the taxiway and the taxiway for the runway, one set for each side
of the runway the taxiway lies on).

A heading d is a quarter turn: 0 toward -x, 1 toward -z, 2 toward +x, 3
toward +z. A plane heading d enters a cell at the middle of one edge and
leaves at the middle of the opposite one (the tables below, in micro units
inside the cell, 256 a cell). Straight path 004e2000 + k heads (k + 3) % 4.
Turn 004e2100 + k starts heading d = (k + 2) % 4 and turns to d - 1 (the
taxiway on side 0), 004e2200 + k turns to d + 1 (side 1): a quarter circle
of radius 128 about the cell corner between entry and exit. Points lie at
altitude 0 (the plane's own).
"""
import math

from netgen_blocks import VPT, orientation, vpt_text

START_X, START_Z = (255, 127, 0, 127), (127, 255, 127, 0)
END_X, END_Z = (0, 127, 255, 127), (127, 0, 127, 255)
STRAIGHT_BASE, TURN_BASE = {0: 0x004e2000}, {0: 0x004e2100, 1: 0x004e2200}
TURN_STEPS = 8


def straight(d):
    pts = [(START_X[d], 0, START_Z[d]), ((START_X[d] + END_X[d]) // 2, 0, (START_Z[d] + END_Z[d]) // 2),
           (END_X[d], 0, END_Z[d])]
    return pts


def turn(d, e):
    sx, sz, ex, ez = START_X[d], START_Z[d], END_X[e], END_Z[e]
    cx, cz = sx + ex - 127, sz + ez - 127
    a0, a1 = math.atan2(sz - cz, sx - cx), math.atan2(ez - cz, ex - cx)
    sweep = (a1 - a0 + math.pi) % (2 * math.pi) - math.pi
    radius = math.hypot(sx - cx, sz - cz)
    pts = [(sx, 0, sz)]
    for i in range(1, TURN_STEPS):
        a = a0 + sweep * i / TURN_STEPS
        pts.append((int(round(cx + radius * math.cos(a))), 0, int(round(cz + radius * math.sin(a)))))
    pts.append((ex, 0, ez))
    return pts


def path_text(pts):
    start = orientation(pts[1][0] - pts[0][0], pts[1][2] - pts[0][2])
    end = orientation(pts[-1][0] - pts[-2][0], pts[-1][2] - pts[-2][2])
    return vpt_text(pts, start, end)


def air_paths():
    """(id, bytes) of the twelve paths."""
    out = []
    for k in range(4):
        out.append((STRAIGHT_BASE[0] + k, path_text(straight((k + 3) % 4))))
    for side, step in ((0, -1), (1, 1)):
        for k in range(4):
            d = (k + 2) % 4
            out.append((TURN_BASE[side] + k, path_text(turn(d, (d + step) % 4))))
    return out


def write_air_paths(put):
    for pid, text in air_paths():
        put("%s/%08x.vpt" % (VPT, pid), text)
