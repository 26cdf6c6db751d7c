#!/usr/bin/env python3
"""Writes a binary STL of a wavy closed surface with about N triangles (default 1,000,000).

usage: make_stl.py OUT.stl|OUT.ply [N]
The surface is a sphere with ripples, cut into a latitude-longitude grid: two triangles a cell.
A name ending in .ply gives the same triangles as a binary PLY with shared vertices.
"""
import math
import struct
import sys


def main():
    out = sys.argv[1]
    want = int(sys.argv[2]) if len(sys.argv) > 2 else 1000000
    rows = int(math.sqrt(want / 4))  # cells: rows x (2 rows) columns, two triangles each
    cols = 2 * rows
    count = rows * cols * 2
    pts = []
    for i in range(rows + 1):
        th = math.pi * i / rows
        row = []
        for j in range(cols):
            ph = 2 * math.pi * j / cols
            r = 10.0 + 0.4 * math.sin(7 * th) * math.cos(5 * ph)
            row.append((r * math.sin(th) * math.cos(ph), r * math.sin(th) * math.sin(ph),
                        r * math.cos(th)))
        pts.append(row)
    if out.endswith(".ply"):
        write_ply(out, pts, rows, cols, count)
        print(count)
        return
    pack = struct.Struct("<12fH").pack
    with open(out, "wb") as f:
        f.write(b"binary STL written by make_stl.py".ljust(80, b" "))
        f.write(struct.pack("<I", count))
        buf = []
        for i in range(rows):
            a, b = pts[i], pts[i + 1]
            for j in range(cols):
                k = (j + 1) % cols
                p0, p1, p2, p3 = a[j], b[j], b[k], a[k]
                buf.append(pack(0, 0, 0, *p0, *p1, *p2, 0))
                buf.append(pack(0, 0, 0, *p0, *p2, *p3, 0))
            if len(buf) > 100000:
                f.write(b"".join(buf))
                buf = []
        f.write(b"".join(buf))
    print(count)


def write_ply(out, pts, rows, cols, count):
    verts = [p for row in pts for p in row]
    with open(out, "wb") as f:
        f.write(("ply\nformat binary_little_endian 1.0\ncomment written by make_stl.py\n"
                 "element vertex %d\nproperty float x\nproperty float y\nproperty float z\n"
                 "element face %d\nproperty list uchar int vertex_indices\nend_header\n"
                 % (len(verts), count)).encode())
        f.write(b"".join(struct.pack("<3f", *p) for p in verts))
        face = struct.Struct("<B3i").pack
        buf = []
        for i in range(rows):
            for j in range(cols):
                k = (j + 1) % cols
                a, b, c, d = i * cols + j, (i + 1) * cols + j, (i + 1) * cols + k, i * cols + k
                buf.append(face(3, a, b, c))
                buf.append(face(3, a, c, d))
            if len(buf) > 100000:
                f.write(b"".join(buf))
                buf = []
        f.write(b"".join(buf))


if __name__ == "__main__":
    main()
