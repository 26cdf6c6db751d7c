#!/usr/bin/env python3
"""Writes the large point-cloud and elevation inputs of bench/families.sh, the same on every run.

usage: make_clouds.py las OUT.las N    LAS 1.2, point format 3 (colours, GPS time), N points
       make_clouds.py pts OUT.pts N    text cloud: x y z intensity r g b, N lines after the count
       make_clouds.py hgt OUT.hgt S    an S x S SRTM tile of smooth hills (big-endian 16-bit)
The points lie on a rippled terrain of 1000 x 1000 m.
"""
import struct
import sys

import numpy as np


def terrain(n, rnd):
    x = rnd.uniform(0, 1000, n)
    y = rnd.uniform(0, 1000, n)
    z = 50 + 20 * np.sin(x / 70) * np.cos(y / 90) + rnd.normal(0, 0.3, n)
    return x, y, z


def write_las(out, n):
    rnd = np.random.default_rng(1)
    rec = np.dtype([("x", "<i4"), ("y", "<i4"), ("z", "<i4"), ("i", "<u2"), ("f", "u1"),
                    ("c", "u1"), ("a", "i1"), ("u", "u1"), ("s", "<u2"), ("t", "<f8"),
                    ("r", "<u2"), ("g", "<u2"), ("b", "<u2")])
    scale = 0.001
    with open(out, "wb") as f:
        f.write(b"\0" * 227)
        lo = [1e30] * 3
        hi = [-1e30] * 3
        step = 1000000
        for start in range(0, n, step):
            m = min(step, n - start)
            x, y, z = terrain(m, rnd)
            p = np.zeros(m, rec)
            p["x"], p["y"], p["z"] = x / scale, y / scale, z / scale
            p["i"] = rnd.integers(0, 65535, m)
            p["f"] = 0x11
            p["c"] = 2
            p["t"] = np.arange(start, start + m) * 1e-5
            p["r"] = (z * 1000).astype(np.uint16)
            p["g"] = (x * 60).astype(np.uint16)
            p["b"] = (y * 60).astype(np.uint16)
            for k, v in enumerate((p["x"], p["y"], p["z"])):
                lo[k] = min(lo[k], v.min() * scale)
                hi[k] = max(hi[k], v.max() * scale)
            f.write(p.tobytes())
        head = b"LASF" + struct.pack("<HH16sBB32s32sHHHIIBHI5I", 0, 0, b"", 1, 2, b"make_clouds",
                                     b"make_clouds.py", 1, 2024, 227, 227, 0, 3, 34, n, n, 0, 0,
                                     0, 0)
        head += struct.pack("<12d", scale, scale, scale, 0, 0, 0, hi[0], lo[0], hi[1], lo[1],
                            hi[2], lo[2])
        assert len(head) == 227
        f.seek(0)
        f.write(head)


def write_pts(out, n):
    rnd = np.random.default_rng(2)
    with open(out, "w") as f:
        f.write("%d\n" % n)
        step = 500000
        for start in range(0, n, step):
            m = min(step, n - start)
            x, y, z = terrain(m, rnd)
            i = rnd.integers(-2048, 2047, m)
            c = rnd.integers(0, 255, (m, 3))
            lines = ["%.4f %.4f %.4f %d %d %d %d" % t for t in
                     zip(x, y, z, i, c[:, 0], c[:, 1], c[:, 2])]
            f.write("\n".join(lines) + "\n")


def write_hgt(out, s):
    v = np.linspace(0, 1, s)
    x, y = np.meshgrid(v, v)
    z = 1500 + 600 * np.sin(9 * x) * np.cos(7 * y) + 200 * np.sin(41 * x + 13 * y)
    z.astype(">i2").tofile(out)


def main():
    kind, out, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
    {"las": write_las, "pts": write_pts, "hgt": write_hgt}[kind](out, n)


if __name__ == "__main__":
    main()
