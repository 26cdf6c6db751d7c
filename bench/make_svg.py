#!/usr/bin/env python3
"""Writes an SVG drawing of N filled and stroked curved paths (default 10,000) at 1920 x 1080 px,
the same drawing on every run: blobs of cubic curves in many sizes, some with gradients.

usage: make_svg.py OUT.svg [N]
"""
import math
import random
import sys


def main():
    out = sys.argv[1]
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
    rnd = random.Random(1)
    parts = ['<svg xmlns="http://www.w3.org/2000/svg" width="1920" height="1080">',
             '<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1">'
             '<stop offset="0" stop-color="#f4a"/><stop offset="1" stop-color="#24c"/>'
             '</linearGradient></defs>']
    for i in range(n):
        cx, cy = rnd.uniform(0, 1920), rnd.uniform(0, 1080)
        r = 4 + 200 * rnd.random() ** 3
        k = rnd.randint(3, 8)
        pts = []
        for j in range(k):
            a = 2 * math.pi * j / k
            q = r * rnd.uniform(0.6, 1.2)
            pts.append((cx + q * math.cos(a), cy + q * math.sin(a)))
        d = ["M%.1f %.1f" % pts[0]]
        for j in range(k):
            p0, p1 = pts[j], pts[(j + 1) % k]
            c1 = (p0[0] + rnd.uniform(-r, r) / 2, p0[1] + rnd.uniform(-r, r) / 2)
            c2 = (p1[0] + rnd.uniform(-r, r) / 2, p1[1] + rnd.uniform(-r, r) / 2)
            d.append("C%.1f %.1f %.1f %.1f %.1f %.1f" % (c1 + c2 + p1))
        fill = "url(#g)" if i % 25 == 0 else "#%06x" % rnd.randrange(1 << 24)
        stroke = ' stroke="#%06x" stroke-width="%.1f"' % (rnd.randrange(1 << 24), rnd.uniform(0.5, 3)) \
            if i % 3 == 0 else ""
        parts.append('<path d="%sZ" fill="%s" fill-opacity="%.2f"%s/>'
                     % (" ".join(d), fill, rnd.uniform(0.4, 1), stroke))
    parts.append("</svg>")
    with open(out, "w") as f:
        f.write("\n".join(parts) + "\n")


if __name__ == "__main__":
    main()
