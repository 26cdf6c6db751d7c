#!/usr/bin/python3
"""Writes a DNG file for the camera raw tests: the pixels of a 16-bit PPM picture, linearised and
laid out as an RGGB Bayer mosaic of 12-bit samples above a black level, with an identity colour
matrix and the given orientation. Usage: make_dng.py in.ppm out.dng [orientation]"""
import sys, numpy as np, tifffile
src, out = sys.argv[1], sys.argv[2]
flip = int(sys.argv[3]) if len(sys.argv) > 3 else 1
data = open(src, 'rb').read()
# P6 header: magic, width, height, maxval, each followed by white space
parts = data.split(maxsplit=4)
w, h, maxval = int(parts[1]), int(parts[2]), int(parts[3])
rgb = np.frombuffer(parts[4][:w * h * 6], dtype='>u2').reshape(h, w, 3).astype(np.float64) / maxval
# RGGB mosaic, 12 bits above a black level of 256
cfa = np.empty((h, w), dtype=np.uint16)
lin = rgb ** 2.2
black, white = 256, 4095
def put(ys, xs, c):
    cfa[ys::2, xs::2] = (black + lin[ys::2, xs::2, c] * (white - black)).round().astype(np.uint16)
put(0, 0, 0); put(0, 1, 1); put(1, 0, 1); put(1, 1, 2)
tags = [
    (50706, 'B', 4, (1, 4, 0, 0), True),        # DNGVersion
    (50708, 's', 0, 'Test Camera', True),       # UniqueCameraModel
    (33421, 'H', 2, (2, 2), True),              # CFARepeatPatternDim
    (33422, 'B', 4, (0, 1, 1, 2), True),        # CFAPattern
    (50714, 'H', 1, (black,), True),            # BlackLevel
    (50717, 'H', 1, (white,), True),            # WhiteLevel
    (50721, '2i', 9, (10000, 10000, 0, 10000, 0, 10000, 0, 10000, 10000, 10000,
                      0, 10000, 0, 10000, 0, 10000, 10000, 10000), True),  # ColorMatrix1: identity
    (50778, 'H', 1, (21,), True),               # CalibrationIlluminant1: D65
    (50728, '2I', 3, (1, 1, 1, 1, 1, 1), True), # AsShotNeutral
    (274, 'H', 1, (flip,), True),               # Orientation
]
tifffile.imwrite(out, cfa, photometric=32803, extratags=tags, subfiletype=0, software='test')
