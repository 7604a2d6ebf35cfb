"""Reads a DXF file with ezdxf and prints what a CAD reader sees in it.

Usage: dxf_readback.py FILE

Output, UTF-8, one record a line, fields separated by tabs:
  AUDIT <errors> <fixes>, then ERROR/FIX <message> for each
  ENCODING <codec>
  POINT <layer> <x> <y> <z>
  TEXT <layer> <x> <y> <z> <height> <text>
  LINE <layer> <x1> <y1> <z1> <x2> <y2> <z2>
  OTHER <type>
Numbers are printed with repr, which reads back to the same double.
Exit status 77 when ezdxf cannot be imported.
"""
import sys

try:
    import ezdxf
except ImportError:
    sys.exit(77)


def num(v):
    return repr(float(v))


def main():
    sys.stdout.reconfigure(encoding="utf-8", newline="\n")
    doc = ezdxf.readfile(sys.argv[1])
    auditor = doc.audit()
    print("AUDIT\t%d\t%d" % (len(auditor.errors), len(auditor.fixes)))
    for e in auditor.errors:
        print("ERROR\t" + e.message)
    for f in auditor.fixes:
        print("FIX\t" + f.message)
    print("ENCODING\t" + doc.encoding)
    for e in doc.modelspace():
        kind = e.dxftype()
        if kind == "POINT":
            p = e.dxf.location
            print("\t".join(["POINT", e.dxf.layer, num(p.x), num(p.y), num(p.z)]))
        elif kind == "TEXT":
            p = e.dxf.insert
            print("\t".join(["TEXT", e.dxf.layer, num(p.x), num(p.y), num(p.z),
                             num(e.dxf.height), e.dxf.text]))
        elif kind == "LINE":
            a, b = e.dxf.start, e.dxf.end
            print("\t".join(["LINE", e.dxf.layer, num(a.x), num(a.y), num(a.z),
                             num(b.x), num(b.y), num(b.z)]))
        else:
            print("OTHER\t" + kind)


main()
