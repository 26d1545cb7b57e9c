#!/usr/bin/python3
"""Reads DXF drawings (ASCII or binary) with ezdxf and lists their entities
one a line, in the form the translation tests write their expectations in, so
that a hand-derived expectation is checked against an independent reader:

    LINE LAYER X1,Y1 X2,Y2 [LINETYPE]     (no line type when CONTINUOUS)
    POLYLINE LAYER wWIDTH X,Y X,Y ...
    CIRCLE LAYER X,Y rR
    ARC LAYER X,Y rR START..END
    TEXT LAYER X,Y hHEIGHT [@ANGLE] [/OBLIQUE] [jH,V X,Y] 'TEXT'   (j only when justified)

Numbers are drawing units, written without decimals when whole, else with up
to three. Each file's listing ends with a line "--".

    dxf_entities.py FILE...

Exit status: 0 when every file was read, 1 when one cannot be read, 3 when
ezdxf cannot be imported.
"""
import sys


def num(v):
    r = round(v, 3)
    if r == int(r):
        return str(int(r))
    return f"{r:.3f}".rstrip("0")


def pt(p):
    return f"{num(p.x)},{num(p.y)}"


def describe(entity):
    kind = entity.dxftype()
    layer = entity.dxf.layer
    if kind == "LINE":
        s = f"LINE {layer} {pt(entity.dxf.start)} {pt(entity.dxf.end)}"
        lt = entity.dxf.get("linetype", "CONTINUOUS")
        if lt.upper() not in ("CONTINUOUS", "BYLAYER"):
            s += " " + lt
        return s
    if kind == "POLYLINE":
        width = entity.dxf.get("default_start_width", 0)
        return f"POLYLINE {layer} w{num(width)} " + " ".join(pt(v.dxf.location) for v in entity.vertices)
    if kind == "CIRCLE":
        return f"CIRCLE {layer} {pt(entity.dxf.center)} r{num(entity.dxf.radius)}"
    if kind == "ARC":
        return (f"ARC {layer} {pt(entity.dxf.center)} r{num(entity.dxf.radius)} "
                f"{num(entity.dxf.start_angle)}..{num(entity.dxf.end_angle)}")
    if kind == "TEXT":
        s = f"TEXT {layer} {pt(entity.dxf.insert)} h{num(entity.dxf.height)}"
        rotation = entity.dxf.get("rotation", 0)
        if rotation:
            s += f" @{num(rotation)}"
        oblique = entity.dxf.get("oblique", 0)
        if oblique:
            s += f" /{num(oblique)}"
        h, v = entity.dxf.get("halign", 0), entity.dxf.get("valign", 0)
        if h or v:
            s += f" j{h},{v} {pt(entity.dxf.get('align_point', entity.dxf.insert))}"
        return s + f" '{entity.dxf.text}'"
    return kind


def main(argv):
    try:
        import ezdxf
    except ImportError:
        print("ezdxf is not installed for this Python", file=sys.stderr)
        return 3
    ok = True
    for path in argv[1:]:
        try:
            doc = ezdxf.readfile(path)
        except Exception as error:
            print(f"{path}: cannot be read: {type(error).__name__}: {error}", file=sys.stderr)
            ok = False
            print("--")
            continue
        for entity in doc.modelspace():
            print(describe(entity))
        print("--")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
