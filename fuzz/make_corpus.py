#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz target into fuzz/corpus: small files of many kinds, each
prefixed with the byte that picks its name extension (the order of fuzz_kinds.h)."""
import base64
import gzip
import os
import re
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
EXTS = re.findall(r'"([^"]*)"', open(os.path.join(HERE, "fuzz_kinds.h")).read().split("{", 1)[1])


def zipped(name, data):
    import io
    import zipfile
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr(zipfile.ZipInfo(name, (2020, 1, 1, 0, 0, 0)), data)
    return buf.getvalue()


def MOLECULE(name):
    return open(os.path.join(HERE, "..", "tests", "data", "molecule", name), "rb").read()


def png(w, h, depth=8, ctype=2, rows=None):
    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xffffffff)
    ch = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[ctype]
    rowlen = (w * ch * depth + 7) // 8
    raw = rows or b"".join(b"\0" + bytes((x * 37 + y * 11) & 255 for x in range(rowlen)) for y in range(h))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, ctype, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def bmp24(w, h):
    row = (w * 3 + 3) & ~3
    pixels = b"".join(bytes((x * 40 + y) & 255 for x in range(w * 3)) + b"\0" * (row - w * 3) for y in range(h))
    header = b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
    return header + info + pixels


def bmp_rle8(w, h):
    # Runs, an end-of-line, a delta and a literal over a four-entry table.
    table = b"".join(bytes((i * 60, 255 - i * 60, i * 20, 0)) for i in range(4))
    data = bytes((w, 1, 0, 0, 0, 2, 1, 1, 0, 3, 2, 3, 1, 0, 0, 1))
    off = 54 + len(table)
    header = b"BM" + struct.pack("<IHHI", off + len(data), 0, 0, off)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 1, len(data), 7874, 3937, 4, 0)
    return header + info + table + data


def bmp16_masks(w, h):
    row = (2 * w + 3) & ~3
    pixels = b"".join(bytes((x * 53 + y) & 255 for x in range(2 * w)) + b"\0" * (row - 2 * w) for y in range(h))
    masks = struct.pack("<III", 0xF800, 0x07E0, 0x001F)
    header = b"BM" + struct.pack("<IHHI", 66 + len(pixels), 0, 0, 66)
    info = struct.pack("<IiiHHIIiiII", 40, w, -h, 1, 16, 3, len(pixels), 0, 0, 0, 0)
    return header + info + masks + pixels


def gif(w, h, frames=1):
    out = b"GIF89a" + struct.pack("<HH", w, h) + b"\x80\0\0" + b"\0\0\0\xff\xff\xff"
    for f in range(frames):
        out += b"\x21\xf9\x04\x00\x05\x00\x00\x00"
        out += b"\x2c" + struct.pack("<HHHH", 0, 0, w, h) + b"\0"
        out += b"\x02\x02\x44\x01\x00"
    return out + b"\x3b"


def tiff(w, h, bits, spp, compression, data, photometric=1, rows=None):
    # Little-endian: the pixel bytes at 8, then the directory, then BitsPerSample when it is long.
    data += b"\0" * (len(data) & 1)
    ifd = 8 + len(data)
    tags = [(256, 4, 1, w), (257, 4, 1, h), (258, 3, spp, bits), (259, 3, 1, compression),
            (262, 3, 1, photometric), (273, 4, 1, 8), (277, 3, 1, spp), (278, 4, 1, rows or h),
            (279, 4, 1, len(data))]
    extra = ifd + 2 + 12 * len(tags) + 4
    out = b"II*\0" + struct.pack("<I", ifd) + data + struct.pack("<H", len(tags))
    for tag, typ, count, value in tags:
        if tag == 258 and count > 2:
            out += struct.pack("<HHII", tag, typ, count, extra)
        elif typ == 3:
            out += struct.pack("<HHIHH", tag, typ, count, value, 0)
        else:
            out += struct.pack("<HHII", tag, typ, count, value)
    out += struct.pack("<I", 0)
    if spp > 2:
        out += struct.pack("<%dH" % spp, *([bits] * spp))
    return out


def lzw_literal(data):
    # Every byte a 9-bit literal code between a clear code and the end code.
    bits, n, out = 0, 0, bytearray()
    for code in [256] + list(data) + [257]:
        bits, n = bits << 9 | code, n + 9
        while n >= 8:
            out.append((bits >> (n - 8)) & 255)
            n -= 8
    if n:
        out.append((bits << (8 - n)) & 255)
    return bytes(out)


def gif_interlaced_transparent():
    # Two frames: an interlaced one with a transparent index, then a smaller one further in.
    out = b"GIF89a" + struct.pack("<HH", 4, 5) + b"\x81\0\0" + bytes(range(12))
    out += b"\x21\xf9\x04\x01\x0a\x00\x02\x00"
    out += b"\x2c" + struct.pack("<HHHH", 0, 0, 4, 5) + b"\x40"
    out += b"\x02\x06\x84\x1d\x81\x7a\x50\x01\x00"
    out += b"\x2c" + struct.pack("<HHHH", 1, 2, 2, 2) + b"\x80" + bytes(range(20, 32))
    out += b"\x02\x03\x84\x1d\x05\x00"
    return out + b"\x3b"


def ico_4bit(kind=1):
    # One 4-bit 3 x 2 bitmap entry with its table and mask.
    data = struct.pack("<IiiHHIIiiII", 40, 3, 4, 1, 4, 0, 16, 0, 0, 0, 0)
    data += b"".join(bytes((i * 16, 255 - i * 16, i, 0)) for i in range(16))
    data += b"\x12\x30\0\0\x45\x60\0\0" + b"\x40\0\0\0\x80\0\0\0"
    return struct.pack("<HHH", 0, kind, 1) + struct.pack("<BBBBHHII", 3, 2, 16, 0, 1, 4, len(data), 22) + data


def icns_it32():
    body = b"\0\0\0\0" + b"\x02\x01\x02\x03\xff\x40" + b"\x80\x05" * 3 + b"t8mk" + struct.pack(">I", 24) + bytes(range(16))
    return b"icns" + struct.pack(">I", 16 + len(body)) + b"it32" + struct.pack(">I", 8 + len(body)) + body


def icns_toc_png():
    p = png(2, 2, 8, 6)
    return b"icns" + struct.pack(">I", 32 + len(p)) + b"TOC " + struct.pack(">I", 16) + b"ic07" + struct.pack(">I", 8 + len(p)) + b"ic07" + struct.pack(">I", 8 + len(p)) + p


def tiny_jpeg():
    # SOI, a comment, a baseline frame header of 8 x 8 grey, EOI: a structure to start from.
    return (b"\xff\xd8\xff\xfe\x00\x06seed\xff\xc0\x00\x0b\x08\x00\x08\x00\x08\x01\x01\x11\x00"
            b"\xff\xd9")


def hqx(data):
    alphabet = b"!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr"
    out = b""
    for i in range(0, len(data), 3):
        v = int.from_bytes((data[i:i + 3] + b"\0\0")[:3], "big")
        out += bytes(alphabet[(v >> (18 - 6 * k)) & 63] for k in range(4))
    return b"(This file must be converted with BinHex 4.0)\n:" + out + b":\n"


# Made with ImageMagick (convert -size 16x8 gradient:red-blue -quality 60 -sampling-factor 2x2,
# then exiftool -Orientation=6 -n -Make=cam) and (convert -size 8x8 gradient: -quality 60
# -interlace JPEG).
REAL_JPEG_420 = "ffd8ffe000104a46494600010100000100010000ffe1006e4578696600004d4d002a000000080006010f00020000000463616d00011200030000000100060000011a00050000000100000056011b0005000000010000005e0128000300000001000100000213000300000001000100000000000000000001000000010000000100000001ffdb0043000d090a0b0a080d0b0a0b0e0e0d0f13201513121213271c1e17202e2931302e292d2c333a4a3e333646372c2d405741464c4e525352323e5a615a50604a51524fffdb0043010e0e0e131113261515264f352d354f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4f4fffc00011080008001003012200021101031101ffc4001500010100000000000000000000000000000006ffc400161001010100000000000000000000000000001461ffc4001501010100000000000000000000000000000406ffc40017110003010000000000000000000000000000041552ffda000c03010002110311003f0091b34b3415b194c8cacd68ffd9"
REAL_JPEG_PROGRESSIVE = "ffd8ffe000104a46494600010100000100010000ffdb0043000d090a0b0a080d0b0a0b0e0e0d0f13201513121213271c1e17202e2931302e292d2c333a4a3e333646372c2d405741464c4e525352323e5a615a50604a51524fffc2000b080008000801011100ffc40014000100000000000000000000000000000000ffda00080101000000017fffc4001510010100000000000000000000000000000015ffda0008010100010502a0ffc4001510010100000000000000000000000000000031ffda0008010100063f02afffc40014100100000000000000000000000000000000ffda0008010100013f217fffda00080101000000107fffc4001610000300000000000000000000000000000011f0ffda0008010100013f10867fffd9"

# A 16 x 8 JPEG of 12-bit samples with a restart marker after every MCU (made by libjpeg-tools' jpeg).
REAL_JPEG_12BIT = (
    "ffd8ffe000104a46494600010201006000600000ffdb008400080606070605080707070909080a0c140d0c0b0b0c1912"
    "130f141d1a1f1e1d1a1c1c20242e2720222c231c1c2837292c30313434341f27393d38323c2e333432010909090c0b0c"
    "180d0d1832211c2132323232323232323232323232323232323232323232323232323232323232323232323232323232"
    "32323232323232323232ffdd00040001ffeb001a4a5000010000000100000010667479706a70787400000000ffc10011"
    "0c0008001003001100011100021100ffc40266000000060203010101010100000000000005060708090a040b02030c01"
    "000d0e0f01000104020301010101010100000000000503040607020801090a000b0c0d0e0f1000010303020404020503"
    "04060506cf01010203040506110712000809210a13223114410b153251612371810c16429117243352a1b10d62c1d1f0"
    "18254372e1f10e0f10191a1b1c1d1e1f20262728292a2b2c2d2e2f303435363738393a3b3c3d3e3f404445464748494a"
    "4b4c4d4e4f50535455565758595a5b5c5d5e5f60636465666768696a6b6c6d6e6f70737475767778797a7b7c7d7e7f80"
    "82838485868788898a8b8c8d8e8f9092939495969798999a9b9c9d9e9fa0a2a3a4a5a6a7a8a9aaabacadaeafb0b2b3b4"
    "b5b6b7b8b9babbbcbdbebfc0c2c3c4c5c6c7c8c9cacbcccdcecfd0d2d3d4d5d6d7d8d9dadbdcdddedfe0e2e3e4e5e6e7"
    "e8e9eaebecedeeeff2f3f4f5f6f7f8f9fafbfcfdfeff11000103020404040206050404030308cb010203040511000612"
    "21071331410822516114710923328191a11542b1c1f00a16d1e1243352f10b17622543720c0d0e0f1834829210191a1b"
    "1c1d1e1f20262728292a2b2c2d2e2f3035363738393a3b3c3d3e3f404445464748494a4b4c4d4e4f5053545556575859"
    "5a5b5c5d5e5f60636465666768696a6b6c6d6e6f70737475767778797a7b7c7d7e7f80838485868788898a8b8c8d8e8f"
    "90939495969798999a9b9c9d9e9fa0a2a3a4a5a6a7a8a9aaabacadaeafb0b2b3b4b5b6b7b8b9babbbcbdbebfc0c2c3c4"
    "c5c6c7c8c9cacbcccdcecfd0d2d3d4d5d6d7d8d9dadbdcdddedfe0e2e3e4e5e6e7e8e9eaebecedeeeff2f3f4f5f6f7f8"
    "f9fafbfcfdfeffffda000c03000001110211003f00a677489ea67cdaf4f7b269da41cb27488d609f229e9351beeab369"
    "d50a9d31fadbd31993b22b1263a114975ca7b13603882e125e4b4f8092da80ee87c37f8dee28f05f841172564ee04d5d"
    "85ca71722a0f2d4f486244a5bc825e6995a0726ec82daec4dc84285b4db1d76f884f047c36e28f18a4677cdbc5ca7cde"
    "42111e9adb4d34c3b1e2259580d38e21479d6788712481605693706f8fffd02de907d204eb0f241a63685b51fa395574"
    "8354ecb668efddf5ad569b1663ee0f8563294c3480d470fc969d25e7949516666c6db4bad21d5f7b5c40e3de72e27d3d"
    "033efe9dcbf4f9eda9b6a31792c6a50b83f5883ee36db71bfa63a8ea2f852cb993eb925da15763d6445739896d9655a5"
    "3a9448d57dec01e9edd77c7fffd9"
)

SEEDS = {
    "txt": [b"hello\r\nworld\n", b"\n\nx", b"a\nb\n"],
    "c": [b"int main() { return 0; }\n"],
    "html": [b"<html><body>hi</body></html>\n"],
    "bin": [bytes(range(256)), b""],
    "": [b"\xff\xd8" + bytes(98), b"\xff\xd8" + bytes(78), b"plain text without a dot\n"],
    "png": [png(3, 2), png(2, 2, 16, 6), png(4, 1, 1, 0)],
    "bmp": [bmp24(3, 2), bmp_rle8(4, 3), bmp16_masks(3, 2)],
    "gif": [gif(2, 2), gif(2, 2, 3), gif_interlaced_transparent()],
    "gif87": [gif(1, 1)],
    # A structure to start from, and two real files (4:2:0 with EXIF orientation; progressive grey).
    "jpg": [tiny_jpeg(), bytes.fromhex(REAL_JPEG_420), bytes.fromhex(REAL_JPEG_PROGRESSIVE),
            bytes.fromhex(REAL_JPEG_12BIT)],
    "mpo": [tiny_jpeg() + tiny_jpeg()],
    "ppm": [b"P6\n2 2\n255\n" + bytes(range(12))],
    "pgm": [b"P2\n2 2\n15\n0 5\n10 15\n"],
    "pbm": [b"P1\n3 2\n1 0 1\n0 1 0\n", b"P4\n# c\n10 2\n\x80\x40\xff\xc0"],
    "pam": [b"P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n\x01\x02\x03\x04"],
    "pfm": [b"PF\n1 1\n-1.0\n" + struct.pack("<fff", 0.5, 0.25, 1.0)],
    "xbm": [b"#define a_width 8\n#define a_height 1\nstatic char a_bits[] = { 0x55 };\n"],
    "xpm": [b'/* XPM */\nstatic char *a[] = {\n"2 1 2 1",\n"a c #FF0000",\n"b c None",\n"ab"};\n',
            b"! XPM2\n2 2 3 2\nab c gray50\nba c None\ncc m white c red\nabba\nccab\n"],
    "tga": [struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, 2, 1, 24, 0) + bytes(6),
            struct.pack("<BBBHHBHHHHBB", 0, 1, 9, 0, 3, 32, 0, 0, 4, 3, 8, 32) + bytes(range(1, 13))
            + b"\x85\x02\x05\x00\x01\x02\x00\x01\x02" + bytes(12)],
    "ras": [b"\x59\xa6\x6a\x95" + struct.pack(">7I", 3, 2, 8, 8, 2, 1, 6) + bytes(range(10, 70, 10))
            + b"\x80\x02\x01\x00\x80\x00\x80\x03\x02\x80\x00"],
    "sgi": [struct.pack(">HBBHHHH", 474, 1, 1, 3, 2, 2, 1).ljust(512, b"\0")
            + struct.pack(">4I", 528, 531, 3, 3) + b"\x82\x05\x00\x81\x09\x00"],
    "cut": [struct.pack("<3H", 4, 2, 0) + struct.pack("<H", 4) + b"\x84\x05\x00\x00"
            + struct.pack("<H", 6) + b"\x02\xb4\xd2\x82\xff\x00"],
    "img": [struct.pack(">8H", 1, 8, 1, 2, 2, 2, 6, 3) + b"\x03\x83\x00\x01\x04\x5a\x80\x02\x12"
            + b"\x00\x00\xff\x01\x02\x00\x00\x00"],
    "mac": [bytes(512) + b"\x80\xf0\xfe\xff\x01\x80\x01\xb9\x55"],
    "tif": [b"II*\x00\x08\x00\x00\x00\x00\x00", b"MM\x00*\x00\x00\x00\x08\x00\x00",
            tiff(3, 2, 16, 1, 1, bytes(range(0, 240, 20))),
            tiff(2, 2, 16, 3, 5, lzw_literal(bytes(range(1, 49, 2))), photometric=2),
            tiff(4, 2, 16, 1, 32773, b"\x03\x01\x02\x03\x04\xfb\x80"),
            tiff(5, 2, 2, 1, 1, b"\x1b\x40\xe4\x00")],
    "pcx": [bytes([10, 5, 1, 8]) + bytes(124) + b"\xc2\x07\x01",
            bytes([10, 5, 1, 8]) + struct.pack("<4H", 0, 0, 3, 1) + bytes(53) + b"\x01\x04\x00"
            + bytes(60) + b"\xc4\x07\x01\x02\x03\x04" + b"\x0c" + bytes(range(256)) * 3],
    "sdf": [b"SURFMT\n1 2 3\nM  END\n", b"SURFMT=1;R;B;4;4;3.0;3.0\r\nZZ=0.1;0.2;0.3;0.4\r\nZZ=0;0;0;0\r\nZZ=1;2;3\r\nZZ=4;4;4;4", b"mol\n  x\n\n  0  0  0  0  0  0            999 V2000\nM  END\n$$$$\n"],
    "pdb": [b"Microsoft C/C++ MSF 7.00\r\n\x1aDS\0\0\0", b"ATOM      1  N   ALA A   1      11.104   6.134  -6.504  1.00  0.00           N\nEND\n",
            MOLECULE("pymol_tiny.pdb"), gzip.compress(MOLECULE("pymol_tiny.pdb"), mtime=0)],
    "mol": [b"x\n\n\n  1  0  0  0  0  0            999 V2000\n    0.0    0.0    0.0 C   0  0\nM  END\n",
            MOLECULE("pymol_small01.mol")],
    "stl": [b"solid a\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\nendsolid a\n",
            bytes(80) + struct.pack("<I", 1) + struct.pack("<12fH", *([0.0] * 3 + [0, 0, 0, 1, 0, 0, 0, 1, 0]), 0)],
    "obj": [b"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n",
            b"v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 1\nusemtl red\nf 1/1 2/2 4/4 3/3\nf -1 -2 -3\n"],
    "off": [b"OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
            b"OFF\n4 2 0\n0 0 0\n1 0 0\n1 1 1\n0 1 1\n4 0 1 2 3 255 0 0\n3 0 2 3\n"],
    "ply": [b"ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\nproperty float z\nend_header\n0 0 0\n",
            b"ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
            b"property float z\nproperty uchar red\nproperty uchar green\nproperty uchar blue\n"
            b"element face 1\nproperty list uchar int vertex_indices\nend_header\n"
            + struct.pack("<3f3B", 0, 0, 0, 9, 8, 7) + struct.pack("<3f3B", 1, 0, 0, 1, 2, 3)
            + struct.pack("<3f3B", 0, 1, 1, 4, 5, 6) + struct.pack("<B3i", 3, 0, 1, 2)],
    "xyz": [b"2\ncomment\nC 0 0 0\nO 1.2 0 0\n"],
    "pts": [b"1\n0 0 0 5 1 2 3\n"],
    "ptx": [b"1\n2\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n"
            b"1 2 3 0.5 1 2 3\n4 5 6 0.2\n"],
    "pcd": [b"VERSION 0.7\nFIELDS x y z rgb\nSIZE 4 4 4 4\nTYPE F F F F\nCOUNT 1 1 1 1\nWIDTH 2\n"
            b"HEIGHT 1\nVIEWPOINT 0 0 0 1 0 0 0\nPOINTS 2\nDATA ascii\n1 2 3 0\n4 5 6 0\n"],
    "stp": [b"ISO-10303-21;\nDATA;\n#1=CARTESIAN_POINT('',(1.,2.,3.));\n#2 = CARTESIAN_POINT ( 'a', ( 4., 5., 9. ) ) ;\n"],
    "g3d": [(b"%GOM-3DH" + struct.pack("<H", 1)).ljust(28, b"\0") + b"\x40\0\0"
            + bytes(64 - 31 + 148) + b"\x2c\x01\0" + bytes(5) + struct.pack("<I", 1) + b"\x80\x01\0"
            + bytes(300 - 64 - 163) + struct.pack("<3d4x3d4x3d4x", 1, 1, 1, 3, 1, 1, 1, 3, 1)
            + struct.pack("<3I", 0, 1, 2)],
    "xb": [struct.pack("<5I", 1, 32, 12, 3, 1) + struct.pack("<3dI4x", 0, 0, 0, 0xff0000)
           + struct.pack("<3dI4x", 1, 0, 0, 0xff00) + struct.pack("<3dI4x", 0, 1, 1, 0xff)
           + struct.pack("<3I", 0, 1, 2)],
    "dxf": [b"0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n1\n21\n1\n0\nENDSEC\n0\nEOF\n",
            b"0\nSECTION\n2\nHEADER\n9\n$INSUNITS\n70\n1\n0\nENDSEC\n0\nSECTION\n2\nTABLES\n0\nLAYER\n2\na\n62\n-3\n"
            b"0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nLWPOLYLINE\n8\na\n70\n1\n10\n0\n20\n0\n42\n1\n10\n5\n20\n0\n"
            b"0\nPOLYLINE\n70\n1\n0\nVERTEX\n10\n0\n20\n0\n42\n0.5\n0\nVERTEX\n10\n3\n20\n3\n0\nSEQEND\n"
            b"0\nARC\n10\n1\n20\n1\n40\n2\n50\n350\n51\n10\n0\nELLIPSE\n10\n0\n20\n0\n11\n4\n21\n1\n40\n0.5\n41\n0\n42\n3\n"
            b"0\nSPLINE\n73\n3\n10\n0\n20\n0\n10\n1\n20\n2\n10\n2\n20\n0\n0\nMTEXT\n40\n2\n1\n{\\fArial;A}\\Pb%%c\n0\nEOF\n"],
    "svg": [b'<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><rect width="2" height="2"/></svg>\n',
            b'<svg width="8" height="8" viewBox="0 0 16 16" preserveAspectRatio="xMinYMid slice"><defs>'
            b'<linearGradient id="a"><stop offset=".2" stop-color="#f00"/><stop offset="1" style="stop-color:'
            b'rgb(0%,50%,100%)"/></linearGradient><radialGradient id="b" xlink:href="#a" spreadMethod="reflect"'
            b' gradientTransform="rotate(30)"/></defs><g transform="translate(1 2) scale(.9)" color="teal">'
            b'<path d="M1 1h6v6a2 3 20 0 1-4 1Q2 6 1 4T0 2s1-1 2 0z" fill="url(#b)" stroke="currentColor" '
            b'stroke-dasharray="1,.5" stroke-linejoin="round"/><circle cx="12" cy="4" r="3" fill="url(#a)"/>'
            b'<polygon points="9,9 15,9 12,15"/><text x="2" y="14" font-size="4">A\xc2\xb0</text>'
            b'<image width="4" height="4" xlink:href="data:image/png;base64,'
            + base64.b64encode(png(2, 2)) + b'"/></g></svg>\n'],
    "nc": [b"G0 X0 Y0\nG1 X1 Y1 F100\nM30\n",
           b"G90\nG1 X10 Y0\nX10 Y10 ;cut\nG2 X20 Y10 I5 J0\nG91\nG3 X30 Y10 R5\n; G1 X7\nG28\nG3 X1 Y0 R0.1\n"],
    "ps": [b"%!PS\nnewpath 0 0 moveto 1 1 lineto stroke showpage\n"],
    "zip": [b"PK\x05\x06" + bytes(18)],
    "hqx": [b"(This file must be converted with BinHex 4.0)\n:!!!:\n", hqx(bytes([1, 120, 0]) + b"PNTG"
            + bytes(299) + b"\x82\xaa\x02\x01\x02\x03\x80\x09")],
    "hdr": [b"#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 1 +X 1\n\x80\x80\x80\x81"],
    "fits": [b"SIMPLE  =                    T".ljust(80) + b"BITPIX  =                    8".ljust(80)
             + b"NAXIS   =                    0".ljust(80) + b"END".ljust(80),
             (b"BITPIX  =                   16".ljust(80) + b"NAXIS   =                    2".ljust(80)
              + b"NAXIS1  =                    2".ljust(80) + b"NAXIS2  =                    2".ljust(80)
              + b"BZERO   =                32768".ljust(80) + b"END".ljust(80)).ljust(2880) + bytes(range(8))],
    "cin": [struct.pack(">II12xI", 0x802A5FD7, 1024, 1040).ljust(192, b"\0") + bytes([0, 3, 0, 0, 0, 0, 10, 0])
            + struct.pack(">II", 2, 2).ljust(480, b"\0") + b"\0\5".ljust(344, b"\0") + bytes(range(16))],
    "ico": [struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 1, 1, 0, 0, 1, 32, 48, 22)
            + struct.pack("<IiiHHIIiiII", 40, 1, 2, 1, 32, 0, 8, 0, 0, 0, 0) + b"\x01\x02\x03\xff" + bytes(4),
            ico_4bit()],
    "cur": [ico_4bit(2)],
    "icns": [icns_it32(), icns_toc_png()],
    "hgt.zip": [b"PK\x03\x04" + bytes(26), zipped("N00E000.hgt", bytes(range(16)))],
    "hgt": [bytes(2 * 4)],
    "e57": [b"ASTM-E57" + bytes(40),
            open(os.path.join(HERE, "..", "tests", "data", "e57", "pdal_one_scan_A4.e57"), "rb").read()],
    "las": [b"LASF" + bytes(223),
            open(os.path.join(HERE, "..", "tests", "data", "las", "pdal_las1.2_pf3_1point.las"), "rb").read()],
    "laz": [open(os.path.join(HERE, "..", "tests", "data", "laz", "laspy_laz1.4_pf6_evlr.laz"), "rb").read()],
    "ttf": [b"\x00\x01\x00\x00\x00\x00" + bytes(6)],
    "webp": [b"RIFF\x0c\x00\x00\x00WEBPVP8 "],
    "x": [b"xof 0303txt 0032\nMesh { 3; 0;0;0;, 1;0;0;, 0;1;0;; 1; 3;0,1,2;; }\n"],
}


def main():
    out = os.path.join(HERE, "corpus")
    os.makedirs(out, exist_ok=True)
    for name in os.listdir(out):
        os.remove(os.path.join(out, name))
    for ext, contents in SEEDS.items():
        index = EXTS.index(ext)
        for i, data in enumerate(contents):
            tag = (ext or "nodot").replace(".", "_")
            with open(os.path.join(out, "%s_%d" % (tag, i)), "wb") as f:
                f.write(bytes([index]) + data)


if __name__ == "__main__":
    main()
