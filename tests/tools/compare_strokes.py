#!/usr/bin/python3
"""Compares the line geometry of two DXF drawings of the same plot, read with
ezdxf: ours (Kestrova's) and a second opinion (hp2xx -m dxf). The two need not
share units, origin or chords, but they are mapped by one transform for both
axes, as a plotter maps its units onto the paper: theirs is shrunk by SCALE
(how many of its units one of ours is; without --scale, by the ratio of the
larger extents of the two bounding boxes), both are moved so that their
bounding boxes' lower left corners meet, and both are divided by the larger
extent of ours, so that a drawing scaled wrongly on one axis or on both does
not fit. Then every point along the second opinion's strokes must lie within
TOLERANCE of one of ours, and (unless --one-way) every point along ours
within TOLERANCE of one of theirs. Circles and arcs count as the chords of a
fine polygon; labels are not compared.

    compare_strokes.py [--one-way | --ours-only] [--tolerance T] [--scale S] OURS THEIRS

--one-way checks only that the second opinion's strokes lie on ours (it
dashes line types, we write them as DXF line types); --ours-only only that
ours lie on its strokes (it draws labels as strokes too).

Prints "strokes N M", then "worst A B" (the greatest distances found, ours to
theirs and theirs to ours, in unit-square units), and exits 0 when both are
within the tolerance (default 0.01), 1 when not, 2 on a usage error or an
unreadable file, 3 when ezdxf cannot be imported.
"""
import math
import sys


def segments(path, ezdxf):
    doc = ezdxf.readfile(path)
    out = []
    for e in doc.modelspace():
        kind = e.dxftype()
        if kind == "LINE":
            out.append(((e.dxf.start.x, e.dxf.start.y), (e.dxf.end.x, e.dxf.end.y)))
        elif kind in ("POLYLINE", "LWPOLYLINE"):
            pts = [(v.dxf.location.x, v.dxf.location.y) for v in e.vertices] if kind == "POLYLINE" \
                else [(p[0], p[1]) for p in e.get_points()]
            out.extend(zip(pts, pts[1:]))
        elif kind in ("CIRCLE", "ARC"):
            c, r = e.dxf.center, e.dxf.radius
            a0, a1 = (0.0, 360.0) if kind == "CIRCLE" else (e.dxf.start_angle, e.dxf.end_angle)
            if a1 < a0:
                a1 += 360.0
            n = max(8, int((a1 - a0) / 2))
            pts = [(c.x + r * math.cos(math.radians(a0 + (a1 - a0) * i / n)),
                    c.y + r * math.sin(math.radians(a0 + (a1 - a0) * i / n))) for i in range(n + 1)]
            out.extend(zip(pts, pts[1:]))
    return out


def box(segs):
    xs = [p[0] for s in segs for p in s]
    ys = [p[1] for s in segs for p in s]
    return min(xs), min(ys), max(xs), max(ys)


def common_transform(ours, theirs, scale):
    """Both drawings in ours' units, lower left corners together, then divided
    by ours' larger extent: one scale for both axes."""
    a, b = box(ours), box(theirs)
    extent = max(a[2] - a[0], a[3] - a[1]) or 1.0
    if scale is None:
        scale = (max(b[2] - b[0], b[3] - b[1]) or 1.0) / extent
    def mapped(segs, corner, shrink):
        return [tuple(((p[0] - corner[0]) / shrink / extent, (p[1] - corner[1]) / shrink / extent)
                      for p in s) for s in segs]
    return mapped(ours, a, 1.0), mapped(theirs, b, scale)


class Index:
    """Segments in a grid of cells, for the distance to the nearest one."""

    def __init__(self, segs, cell=0.02):
        self.cell = cell
        self.cells = {}
        for s in segs:
            (ax, ay), (bx, by) = s
            for i in range(int(min(ax, bx) / cell) - 1, int(max(ax, bx) / cell) + 2):
                for j in range(int(min(ay, by) / cell) - 1, int(max(ay, by) / cell) + 2):
                    self.cells.setdefault((i, j), []).append(s)

    def distance(self, p, limit):
        best = limit * 4
        i, j = int(p[0] / self.cell), int(p[1] / self.cell)
        reach = int(limit / self.cell) + 1
        for di in range(-reach, reach + 1):
            for dj in range(-reach, reach + 1):
                for s in self.cells.get((i + di, j + dj), ()):
                    best = min(best, point_segment(p, s))
        return best


def point_segment(p, s):
    (ax, ay), (bx, by) = s
    dx, dy = bx - ax, by - ay
    d2 = dx * dx + dy * dy
    t = 0.0 if d2 == 0 else max(0.0, min(1.0, ((p[0] - ax) * dx + (p[1] - ay) * dy) / d2))
    return math.hypot(p[0] - (ax + t * dx), p[1] - (ay + t * dy))


def worst(from_segs, to_index, tolerance):
    w = 0.0
    for (ax, ay), (bx, by) in from_segs:
        n = max(1, int(math.hypot(bx - ax, by - ay) / 0.005))
        for k in range(n + 1):
            p = (ax + (bx - ax) * k / n, ay + (by - ay) * k / n)
            w = max(w, to_index.distance(p, tolerance))
    return w


def main(argv):
    args = argv[1:]
    one_way = "--one-way" in args
    ours_only = "--ours-only" in args
    args = [a for a in args if a not in ("--one-way", "--ours-only")]
    tolerance = 0.01
    if "--tolerance" in args:
        i = args.index("--tolerance")
        tolerance = float(args[i + 1])
        del args[i:i + 2]
    scale = None
    if "--scale" in args:
        i = args.index("--scale")
        scale = float(args[i + 1])
        del args[i:i + 2]
    if len(args) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        import ezdxf
    except ImportError:
        print("ezdxf is not installed for this Python", file=sys.stderr)
        return 3
    try:
        ours, theirs = segments(args[0], ezdxf), segments(args[1], ezdxf)
    except Exception as error:
        print(f"cannot be read: {type(error).__name__}: {error}", file=sys.stderr)
        return 2
    print(f"strokes {len(ours)} {len(theirs)}")
    if not ours or not theirs:
        return 0 if not ours and not theirs else 1
    ours, theirs = common_transform(ours, theirs, scale)
    a = 0.0 if one_way else worst(ours, Index(theirs), tolerance)
    b = 0.0 if ours_only else worst(theirs, Index(ours), tolerance)
    print(f"worst {a:.4f} {b:.4f}")
    return 0 if a <= tolerance and b <= tolerance else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
