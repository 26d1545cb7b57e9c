#!/usr/bin/python3
"""Reads a DXF drawing (ASCII or binary) with ezdxf and prints where its
entities stand, so that tests can check that strokes, circles, arcs and labels
land where the plot file put them. Drawing units as in the file, three decimals.

    dxf_geometry.py FILE...

For every file a line "file PATH", then one item a line:
    strokes N XMIN YMIN XMAX YMAX     LINE and POLYLINE entities and the box of
                                      their points ("strokes 0" when none)
    layers L1 L2 ...                  the layers the entities are on, sorted
    circle CX CY R                    one per CIRCLE, in file order
    arc CX CY R START END             one per ARC, angles in degrees
    text X Y HEIGHT ANGLE H AX AY STRING
                                      one per TEXT: insertion point, height,
                                      rotation, horizontal justification (group
                                      72) and the point the justification aligns
                                      to (the insertion point when there is none);
                                      STRING as a Python literal

Exit status: 0 when every file was read, 1 when one cannot be read, 2 for a
usage error, 3 when ezdxf cannot be imported.
"""
import sys


def points(entity):
    kind = entity.dxftype()
    if kind == "LINE":
        return [entity.dxf.start, entity.dxf.end]
    if kind == "POLYLINE":
        return [vertex.dxf.location for vertex in entity.vertices]
    return []


def describe(path, ezdxf):
    try:
        doc = ezdxf.readfile(path)
    except Exception as error:  # any failure to load is a failed read
        print(f"{path}: cannot be read: {type(error).__name__}: {error}", file=sys.stderr)
        return False
    print(f"file {path}")
    strokes = 0
    box = None
    layers = set()
    lines = []
    for entity in doc.modelspace():
        kind = entity.dxftype()
        layers.add(entity.dxf.layer)
        if kind in ("LINE", "POLYLINE"):
            strokes += 1
            for p in points(entity):
                if box is None:
                    box = [p.x, p.y, p.x, p.y]
                else:
                    box = [min(box[0], p.x), min(box[1], p.y), max(box[2], p.x), max(box[3], p.y)]
        elif kind == "CIRCLE":
            c = entity.dxf.center
            lines.append(f"circle {c.x:.3f} {c.y:.3f} {entity.dxf.radius:.3f}")
        elif kind == "ARC":
            c = entity.dxf.center
            lines.append(
                f"arc {c.x:.3f} {c.y:.3f} {entity.dxf.radius:.3f} "
                f"{entity.dxf.start_angle:.3f} {entity.dxf.end_angle:.3f}"
            )
        elif kind == "TEXT":
            p = entity.dxf.insert
            justification = entity.dxf.get("halign", 0)
            a = entity.dxf.get("align_point", p)
            lines.append(
                f"text {p.x:.3f} {p.y:.3f} {entity.dxf.height:.3f} "
                f"{entity.dxf.rotation:.3f} {justification} {a.x:.3f} {a.y:.3f} {entity.dxf.text!r}"
            )
    if box is None:
        print("strokes 0")
    else:
        print(f"strokes {strokes} " + " ".join(f"{v:.3f}" for v in box))
    print("layers " + " ".join(sorted(layers, key=lambda name: (len(name), name))))
    for line in lines:
        print(line)
    return True


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        import ezdxf
    except ImportError:
        print("ezdxf is not installed for this Python", file=sys.stderr)
        return 3
    ok = True
    for path in argv[1:]:
        ok = describe(path, ezdxf) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
