#!/usr/bin/python3
"""Reads DXF drawings (ASCII or binary) with ezdxf, audits them and prints
the number of entities of each type, so that tests can check files written by
Kestrova with an independent reader.

    check_dxf.py [--texts] FILE...

For every file: a line "FILE: N entities", then one line "TYPE COUNT" per
entity type in the modelspace, sorted by type; with --texts also a line
"text: REPR" for every TEXT entity (its string as a Python literal), in file
order. Audit errors go to standard error.

Exit status: 0 when every file loads and audits clean, 1 when one does not,
2 for a usage error, 3 when ezdxf cannot be imported.
"""
import collections
import sys


def check(path, ezdxf, texts):
    try:
        doc = ezdxf.readfile(path)
    except Exception as error:  # any failure to load is a failed check
        print(f"{path}: cannot be read: {type(error).__name__}: {error}", file=sys.stderr)
        return False
    auditor = doc.audit()
    for entry in auditor.errors:
        print(f"{path}: audit error: {entry.message}", file=sys.stderr)
    counts = collections.Counter(entity.dxftype() for entity in doc.modelspace())
    print(f"{path}: {sum(counts.values())} entities")
    for name in sorted(counts):
        print(f"{name} {counts[name]}")
    if texts:
        for entity in doc.modelspace().query("TEXT"):
            print(f"text: {entity.dxf.text!r}")
    return not auditor.has_errors


def main(argv):
    texts = len(argv) > 1 and argv[1] == "--texts"
    paths = argv[2:] if texts else argv[1:]
    if not paths:
        print(__doc__, file=sys.stderr)
        return 2
    try:
        import ezdxf
    except ImportError:
        print("ezdxf is not installed for this Python", file=sys.stderr)
        return 3
    ok = True
    for path in paths:
        ok = check(path, ezdxf, texts) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
