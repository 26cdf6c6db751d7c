#!/usr/bin/env python3
"""Writes the large point-cloud and elevation inputs of bench/families.sh, the same on every run.

usage: make_clouds.py las OUT.las N    LAS 1.2, point format 3 (colours, GPS time), N points
       make_clouds.py pts OUT.pts N    text cloud: x y z intensity r g b, N lines after the count
       make_clouds.py hgt OUT.hgt S    an S x S SRTM tile of smooth hills (big-endian 16-bit)
       make_clouds.py laz OUT.laz N SRC.laz
                                       the first chunk of the chunked LAZ file SRC repeated to N
                                       points (rounded up to whole chunks), with a new chunk table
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


# ---- LAZ: the arithmetic coder of the chunk table -------------------------------------------------
# There is no LAZ encoder on the machine, but every chunk of a chunked LAZ file decodes on its own:
# a real file's first chunk repeated makes a large file. Only its chunk table (chunk sizes coded as
# integers by the adaptive arithmetic coder) has to be written anew; the coder is small.

class SymbolModel:
    def __init__(self, n):
        self.n = n
        self.last = n - 1
        self.count = [1] * n
        self.dist = [0] * n
        self.total = 0
        self.cycle = n
        self.update()
        self.cycle = self.until = (n + 6) >> 1

    def update(self):
        self.total += self.cycle
        if self.total > 1 << 15:
            self.count = [(c + 1) >> 1 for c in self.count]
            self.total = sum(self.count)
        scale = 0x80000000 // self.total
        s = 0
        for k in range(self.n):
            self.dist[k] = (scale * s) >> 16
            s += self.count[k]
        self.cycle = min((5 * self.cycle) >> 2, (self.n + 6) << 3)
        self.until = self.cycle

    def seen(self, sym):
        self.count[sym] += 1
        self.until -= 1
        if self.until == 0:
            self.update()


class BitModel:
    def __init__(self):
        self.c0, self.c, self.p0, self.cycle, self.until = 1, 2, 1 << 12, 4, 4

    def seen(self, bit):
        if bit == 0:
            self.c0 += 1
        self.until -= 1
        if self.until == 0:
            self.c += self.cycle
            if self.c > 1 << 13:
                self.c = (self.c + 1) >> 1
                self.c0 = (self.c0 + 1) >> 1
                if self.c0 == self.c:
                    self.c += 1
            self.p0 = (self.c0 * (0x80000000 // self.c)) >> 18
            self.cycle = min((5 * self.cycle) >> 2, 64)
            self.until = self.cycle


M32 = 0xffffffff


class Encoder:
    def __init__(self):
        self.base, self.length, self.out = 0, M32, bytearray()

    def carry(self):
        i = len(self.out) - 1
        while self.out[i] == 0xff:
            self.out[i] = 0
            i -= 1
        self.out[i] += 1

    def add(self, x):
        self.base += x
        if self.base > M32:
            self.base &= M32
            self.carry()

    def renorm(self):
        while self.length < 1 << 24:
            self.out.append(self.base >> 24)
            self.base = (self.base << 8) & M32
            self.length = (self.length << 8) & M32

    def symbol(self, m, sym):
        x = m.dist[sym] * (self.length >> 15)
        self.add(x)
        if sym == m.last:
            self.length -= x
        else:
            self.length = m.dist[sym + 1] * (self.length >> 15) - x
        self.renorm()
        m.seen(sym)

    def bit(self, m, b):
        x = m.p0 * (self.length >> 13)
        if b == 0:
            self.length = x
        else:
            self.add(x)
            self.length -= x
        self.renorm()
        m.seen(b)

    def bits(self, n, v):
        if n > 19:
            self.bits(16, v & 0xffff)
            v, n = v >> 16, n - 16
        self.length >>= n
        self.add(v * self.length)
        self.renorm()

    def done(self):
        another = self.length > 2 << 24
        if another:
            self.add(1 << 24)
            self.length = 1 << 23
        else:
            self.add(1 << 23)
            self.length = 1 << 15
        self.renorm()
        return bytes(self.out) + b"\0\0" + (b"\0" if another else b"")


class IntCoder:
    """Integers of 32 bits in two contexts, each coded as its difference to a prediction."""

    def __init__(self):
        self.m_bits = [SymbolModel(33), SymbolModel(33)]
        self.m_corr0 = BitModel()
        self.m_corr = [None] + [SymbolModel(1 << min(i, 8)) for i in range(1, 33)]

    def put(self, enc, pred, real, ctx):
        c = (real - pred + (1 << 31)) % (1 << 32) - (1 << 31)
        k = (c - 1).bit_length() if c > 0 else (-c).bit_length()
        enc.symbol(self.m_bits[ctx], k)
        if k == 0:
            enc.bit(self.m_corr0, c)
            return
        c = c + (1 << k) - 1 if c < 0 else c - 1
        if k <= 8:
            enc.symbol(self.m_corr[k], c)
        else:
            enc.symbol(self.m_corr[k], c >> (k - 8))
            enc.bits(k - 8, c & ((1 << (k - 8)) - 1))


def chunk_table(sizes):
    enc, ic = Encoder(), IntCoder()
    last = 0
    for s in sizes:
        ic.put(enc, last, s, 1)
        last = s
    return struct.pack("<II", 0, len(sizes)) + enc.done()


class Decoder:
    def __init__(self, data):
        self.d, self.pos, self.length = data, 4, M32
        self.value = int.from_bytes(data[:4], "big")

    def byte(self):
        self.pos += 1
        return self.d[self.pos - 1] if self.pos <= len(self.d) else 0

    def renorm(self):
        while self.length < 1 << 24:
            self.value = ((self.value << 8) | self.byte()) & M32
            self.length = (self.length << 8) & M32

    def symbol(self, m):
        y, self.length = self.length, self.length >> 15
        sym = max(k for k in range(m.n) if m.dist[k] * self.length <= self.value)
        x = m.dist[sym] * self.length
        if sym != m.last:
            y = m.dist[sym + 1] * self.length
        self.value -= x
        self.length = y - x
        self.renorm()
        m.seen(sym)
        return sym

    def bit(self, m):
        x = m.p0 * (self.length >> 13)
        b = 1 if self.value >= x else 0
        if b:
            self.value -= x
            self.length -= x
        else:
            self.length = x
        self.renorm()
        m.seen(b)
        return b

    def bits(self, n):
        if n > 19:
            lo = self.bits(16)
            return self.bits(n - 16) << 16 | lo
        self.length >>= n
        v = self.value // self.length
        self.value -= self.length * v
        self.renorm()
        return v


def get_int(dec, ic, pred, ctx):
    k = dec.symbol(ic.m_bits[ctx])
    if k == 0:
        c = dec.bit(ic.m_corr0)
    else:
        c = dec.symbol(ic.m_corr[k])
        if k > 8:
            c = c << (k - 8) | dec.bits(k - 8)
        c = c + 1 if c >= 1 << (k - 1) else c - ((1 << k) - 1)
    return (pred + c) & M32


def read_chunk_table(d, table_at, fixed):
    """The coded sizes of the chunks from the table at table_at."""
    version, n = struct.unpack_from("<II", d, table_at)
    assert version == 0
    dec, ic = Decoder(d[table_at + 8:]), IntCoder()
    sizes, count, size = [], 0, 0
    for _ in range(n):
        if not fixed:
            count = get_int(dec, ic, count, 0)
        size = get_int(dec, ic, size, 1)
        sizes.append(size)
    return sizes


def write_laz(out, n, src):
    d = open(src, "rb").read()
    head_size, = struct.unpack_from("<H", d, 94)
    offset, = struct.unpack_from("<I", d, 96)
    chunk_size = None
    p = head_size
    for _ in range(struct.unpack_from("<I", d, 100)[0]):
        rid, ln = struct.unpack_from("<HH", d, p + 18)
        if rid == 22204 and d[p + 2:p + 16] == b"laszip encoded":
            comp, = struct.unpack_from("<H", d, p + 54)
            chunk_size, = struct.unpack_from("<I", d, p + 54 + 12)
            assert comp == 2, "needs a pointwise chunked LAZ file"
        p += 54 + ln
    assert chunk_size and chunk_size != 0xffffffff, "needs LAZ chunks of a fixed size"
    table_at, = struct.unpack_from("<q", d, offset)
    chunks_start = offset + 8
    sizes = read_chunk_table(d, table_at, True)
    assert chunk_table(sizes) == d[table_at:], "the chunk table coder does not match"
    size = sizes[0]
    chunk = d[chunks_start:chunks_start + size]
    chunks = (n + chunk_size - 1) // chunk_size
    n = chunks * chunk_size
    head = bytearray(d[:offset])
    struct.pack_into("<I", head, 107, n)
    by_return = struct.unpack_from("<5I", d, 111)
    total = sum(by_return) or 1
    struct.pack_into("<5I", head, 111, *[r * n // total for r in by_return])
    with open(out, "wb") as f:
        f.write(head)
        f.write(struct.pack("<q", chunks_start + chunks * size))
        for _ in range(chunks):
            f.write(chunk)
        f.write(chunk_table([size] * chunks))


def main():
    kind, out, n = sys.argv[1], sys.argv[2], int(sys.argv[3])
    if kind == "laz":
        write_laz(out, n, sys.argv[4])
        return
    {"las": write_las, "pts": write_pts, "hgt": write_hgt}[kind](out, n)


if __name__ == "__main__":
    main()
