"""The street simulation's traffic blocks and vehicle paths, written by
tw-netgen from the one table below: every piece that carries traffic gets a
block kind ("TW3Id" in its data), each kind's four rotations are written as
data/game/occupants/network/sstrblk/%08x.trb ((kind << 8) | rotation) and
every lane as data/game/vehicles/paths/%08x.vpt (equal lanes share a file).
Lines end in CR LF, the last one too.

Tile-local micro units: x and z 0 to 256 across the tile (x toward the
south side, z toward the east side), y in 1/256 altitude steps above the
block's origin. Orientation: 32 steps of a turn, 0 toward -x, 8 toward -z,
16 toward +x, 24 toward +z. Rotation r is rotation 0 turned r quarter turns
about the tile's centre: side j goes to side (j + r) mod 4, point (x, z) to
(256 - z, x), orientation o to o + 8.

Roads carry two lanes (vehicles keep to one side), turn at tees and
crosses, and turn back at ends; rails carry one track. Every side a piece
joins has an in node (where vehicles arrive, internal edges start there)
and an out node (internal edges end there; its exit edge leaves the tile).
A slope's own frame rises toward +x by its steps; the block's first line
holds the altitude offset per rotation (cells from the piece's altitude,
that of its north-west vertex, down to its lowest corner), in the order a b
c d for rotations 0, 3, 2, 1, in micro units.
"""
import math
import os

N, W, S, E = 0, 1, 2, 3
ROAD, RAIL = 0, 1
LANE = 48            # a road lane's distance from the centre line
SPEED = {ROAD: 115200, RAIL: 153600}  # x 2.22222e-9 micro units per microsecond
SIDE_POINT = {N: (0, 128), W: (128, 0), S: (256, 128), E: (128, 256)}
INWARD = {N: (1, 0), W: (0, 1), S: (-1, 0), E: (0, -1)}
OUT_ORIENTATION = {N: 0, W: 8, S: 16, E: 24}
TRB = "data/game/occupants/network/sstrblk"
VPT = "data/game/vehicles/paths"

# Block kinds: id, name, and per network (kind, sides joined in rotation 0,
# slope steps toward +x). Kind 0x1d, the straight road, is the one the
# street simulation holds for the whole run.
BLOCK_KINDS = [
    (0x1d, "road_straight", [(ROAD, (N, S), 0)]),
    (0x01, "road_end", [(ROAD, (N,), 0)]),
    (0x02, "road_corner", [(ROAD, (N, W), 0)]),
    (0x03, "road_tee", [(ROAD, (N, W, S), 0)]),
    (0x04, "road_cross", [(ROAD, (N, W, S, E), 0)]),
    (0x05, "road_isolated", []),
    (0x06, "road_slope_down", [(ROAD, (N, S), -1)]),
    (0x07, "road_slope_up", [(ROAD, (N, S), 1)]),
    (0x08, "road_slope_down2", [(ROAD, (N, S), -2)]),
    (0x09, "road_slope_up2", [(ROAD, (N, S), 2)]),
    (0x0a, "rail_straight", [(RAIL, (N, S), 0)]),
    (0x0b, "rail_end", [(RAIL, (N,), 0)]),
    (0x0c, "rail_corner", [(RAIL, (N, W), 0)]),
    (0x0d, "rail_tee", [(RAIL, (N, W, S), 0)]),
    (0x0e, "rail_cross", [(RAIL, (N, W, S, E), 0)]),
    (0x0f, "rail_isolated", []),
    (0x10, "rail_slope_down", [(RAIL, (N, S), -1)]),
    (0x11, "rail_slope_up", [(RAIL, (N, S), 1)]),
    (0x12, "rail_slope_down2", [(RAIL, (N, S), -2)]),
    (0x13, "rail_slope_up2", [(RAIL, (N, S), 2)]),
    (0x14, "road_rail", [(ROAD, (N, S), 0), (RAIL, (W, E), 0)]),
]

# The slope pieces in corner-pattern order rise toward their own +x by these steps.
SLOPE_STEPS = [-1, -1, 1, 1, -2, -2, 2, 2]


def block_kind_of_piece():
    """Piece name -> block kind, for every piece that carries traffic."""
    kind = {name: k for k, name, _g in BLOCK_KINDS}
    out = {}
    for net in ("road", "rail"):
        for shape in ("isolated", "end", "straight", "corner", "tee", "cross"):
            out["%s_%s" % (net, shape)] = kind["%s_%s" % (net, shape)]
        for i, steps in enumerate(SLOPE_STEPS):
            suffix = {-1: "down", 1: "up", -2: "down2", 2: "up2"}[steps]
            out["%s_slope_%d" % (net, i)] = kind["%s_slope_%s" % (net, suffix)]
    for name in ("bridge", "bridge__2", "brooklyn_bridge__2", "brooklyn_bridge__10", "harbour_bridge",
                 "harbour_bridge__1", "harbour_bridge__10", "harbour_bridge__11", "golden_gate_bridge__1",
                 "golden_gate_bridge__7", "road_needing_repair__1", "road_needing_repair__2",
                 "road_needing_repair__3", "power_road") + tuple(
                     s + t for s in ("bridge", "brooklyn_bridge", "harbour_bridge", "golden_gate_bridge")
                     for t in ("_ramp", "_extension")):
        out[name] = kind["road_straight"]
    for name in ("railroad_bridge", "railroad_bridge__1", "railroad_bridge_ramp", "railroad_bridge_extension",
                 "power_rail"):
        out[name] = kind["rail_straight"]
    out["road_rail"] = kind["road_rail"]
    return out


def orientation(dx, dz):
    o = int((math.atan2(dz, dx) + 3.1415927410125732) / 0.19634954631328583 + 0.5) & 0xFF
    return 0 if o > 31 else o


def lane_points(network, side):
    """The in and out points of a side: a road's two lanes, a rail's one track."""
    bx, bz = SIDE_POINT[side]
    if network == RAIL:
        return (bx, bz), (bx, bz)
    ix, iz = INWARD[side]
    rx, rz = -iz, ix  # the right of the inward direction
    return (bx + rx * LANE, bz + rz * LANE), (bx - rx * LANE, bz - rz * LANE)


def bezier(p0, c, p1, steps=6):
    pts = []
    for k in range(steps + 1):
        t = k / steps
        pts.append((round((1 - t) ** 2 * p0[0] + 2 * (1 - t) * t * c[0] + t * t * p1[0]),
                    round((1 - t) ** 2 * p0[1] + 2 * (1 - t) * t * c[1] + t * t * p1[1])))
    return pts


def lane(network, a, b):
    """The polyline from side a's in point to side b's out point (rotation 0)."""
    p0, _ = lane_points(network, a)
    _, p1 = lane_points(network, b)
    if a == b:  # turn back inside the tile
        ix, iz = INWARD[a]
        q0 = (p0[0] + ix * 80, p0[1] + iz * 80)
        q1 = (p1[0] + ix * 80, p1[1] + iz * 80)
        tip = ((q0[0] + q1[0]) // 2 + ix * 32, (q0[1] + q1[1]) // 2 + iz * 32)
        return [p0] + bezier(q0, tip, q1, 4) + [p1]
    if (a + 2) % 4 == b:
        return [p0, ((p0[0] + p1[0]) // 2, (p0[1] + p1[1]) // 2), p1]
    # A turn: the corner where the two lanes' lines meet steers it.
    ix, iz = INWARD[a]
    corner = (p1[0], p0[1]) if ix else (p0[0], p1[1])
    return bezier(p0, corner, p1)


def rotate_point(p, r):
    x, z = p
    for _ in range(r):
        x, z = 256 - z, x
    return x, z


def height(steps, x):
    """Altitude in micro units at own-frame x, above the lowest corner."""
    return round((steps * x / 256.0 - min(0, steps)) * 256)


def offset_cells(steps, r):
    """The piece's altitude (its north-west vertex, city corner (0, 0)) above
    the lowest corner, in cells, for the block in rotation r."""
    own = rotate_point((0, 0), (4 - r) % 4)  # the own-frame corner at city (0, 0)
    return height(steps, own[0]) // 256


def crlf(lines):
    return "".join(line + "\r\n" for line in lines).encode("ascii")


def vpt_text(points, start, end):
    lines = ["%d" % len(points)] + ["%d %d %d" % p for p in points]
    return crlf(lines + ["%d" % start, "%d" % end, "0", "0"])


class PathTable:
    """Path files by content: equal lanes share one file."""

    def __init__(self):
        self.ids = {}

    def id_of(self, text):
        if text not in self.ids:
            self.ids[text] = len(self.ids) + 1
        return self.ids[text]


def block_text(name, graphs, r, paths):
    steps = next((g[2] for g in graphs), 0)
    off = [offset_cells(steps, k) * 256 for k in range(4)]
    lines = ["%d %d %d %d" % (off[0], off[3], off[2], off[1]), "0", name, "0", "1"]
    nodes = []  # (kind, x, y, z, edges)
    for network, sides, steps in graphs:
        rsides = [(s + r) % 4 for s in sides]
        first_in = len(nodes)
        # In nodes first (a rail's in and out nodes share a point: the in one
        # is found first), then the out nodes with their exit edges.
        for s in rsides:
            own = (s - r) % 4
            p, _ = lane_points(network, own)
            x, z = rotate_point(p, r)
            nodes.append([network, x, height(steps, p[0]), z, []])
        for s in rsides:
            own = (s - r) % 4
            _, p = lane_points(network, own)
            x, z = rotate_point(p, r)
            nodes.append([network, x, height(steps, p[0]), z, [(-1, OUT_ORIENTATION[s], 0, 0)]])
        count = len(rsides)
        for i, a in enumerate(sides):
            for j, b in enumerate(sides):
                if a == b and len(sides) > 1:
                    continue
                pts = [(rotate_point(p, r), height(steps, p[0])) for p in lane(network, a, b)]
                pts = [(x, y, z) for (x, z), y in pts]
                start = orientation(pts[1][0] - pts[0][0], pts[1][2] - pts[0][2])
                end = orientation(pts[-1][0] - pts[-2][0], pts[-1][2] - pts[-2][2])
                pid = paths.id_of(vpt_text(pts, start, end))
                nodes[first_in + i][4].append((first_in + count + j + 1, 0, pid, SPEED[network]))
    lines.append("%d" % len(nodes))
    for k, (kind, x, y, z, edges) in enumerate(nodes):
        lines.append("%d %d %d %d %d %d" % (k + 1, kind, x, y, z, len(edges)))
        lines += ["%d %d %d %d" % e for e in edges]
    return crlf(lines)


def write_blocks(root):
    """Writes every block and path file; answers the paths written (relative)."""
    written = []

    def put(rel, data):
        full = os.path.join(root, rel)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)
        written.append(rel)

    paths = PathTable()
    for kind, name, graphs in BLOCK_KINDS:
        for r in range(4):
            put("%s/%08x.trb" % (TRB, (kind << 8) | r), block_text(name, graphs, r, paths))
    for text, pid in sorted(paths.ids.items(), key=lambda item: item[1]):
        put("%s/%08x.vpt" % (VPT, pid), text)
    from netgen_airpaths import write_air_paths
    write_air_paths(put)
    return written
