#!/usr/bin/python3
"""Turns a listing of DXF groups (one "CODE S|I|R VALUE" per line, '#' lines
are comments) into the ASCII and the binary DXF file it describes, so that the
expected files of the DXF writer's tests are written from a readable listing
and not by the writer itself.

    dxf_listing.py LISTING ASCII_OUT BINARY_OUT

Real values are Python expressions; f32(x) rounds x to single precision and
SCALE is the default DXF scale factor 0.001 as a float.
"""
import struct
import sys

SENTINEL = b"AutoCAD Binary DXF\r\n\x1a\x00"


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def groups(path):
    env = {"f32": f32, "SCALE": f32(0.001), "__builtins__": {}}
    with open(path, "rb") as f:
        for number, raw in enumerate(f.read().split(b"\n"), 1):
            if not raw or raw.startswith(b"#"):
                continue
            code, kind, value = raw.split(b" ", 2) if raw.count(b" ") >= 2 else raw.split(b" ") + [b""]
            code = int(code)
            if kind == b"S":
                yield code, "S", value
            elif kind == b"I":
                yield code, "I", int(value)
            elif kind == b"R":
                yield code, "R", float(eval(value.decode(), env))
            else:
                sys.exit(f"{path}:{number}: unknown value kind {kind!r}")


def main(argv):
    if len(argv) != 4:
        sys.exit(__doc__)
    ascii_out, binary_out = bytearray(), bytearray(SENTINEL)
    for code, kind, value in groups(argv[1]):
        ascii_out += b"%3d\r\n" % code
        binary_out += bytes([code])
        if kind == "S":
            ascii_out += value + b"\r\n"
            binary_out += value + b"\x00"
        elif kind == "I":
            ascii_out += b"%d\r\n" % value
            binary_out += struct.pack("<h", value)
        else:
            ascii_out += b"%f\r\n" % value
            binary_out += struct.pack("<d", value)
    with open(argv[2], "wb") as f:
        f.write(ascii_out)
    with open(argv[3], "wb") as f:
        f.write(binary_out)


if __name__ == "__main__":
    main(sys.argv)
