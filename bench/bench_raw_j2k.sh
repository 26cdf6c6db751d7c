#!/bin/bash
# Opening a 24 MP camera raw file and a 24 MP JPEG 2000 file: dax-probe against the libraries' own
# command-line decoders, as ratios of wall times measured in the same run (medians of RUNS runs,
# default 5, the programs alternating). Each time is a whole process: start-up, reading the file,
# decoding; the decoders write their output to /dev/null.
#   raw: dcraw_emu -q 3 -n 1 -6 (the reader's LibRaw settings: AHD, wavelet threshold 1, 16 bits)
#   j2k: opj_decompress with its default single thread, and with -threads ALL_CPUS
# The raw file is a DNG written by tests/raster/make_dng.py from the corpus photograph scaled to
# 6000 x 4000 and laid out as a Bayer mosaic; the JPEG 2000 file is opj_compress -r 20 -I of the
# same picture.
# usage: bench/bench_raw_j2k.sh BUILD_DIR [WORK_DIR]
#   BUILD_DIR holds dax-probe (a Release build); WORK_DIR (default /tmp/dax-bench) receives the
#   test files. Needs ImageMagick, opj_compress/opj_decompress (libopenjp2-tools), dcraw_emu
#   (libraw-bin), python3-numpy and python3-tifffile.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: bench_raw_j2k.sh BUILD_DIR [WORK_DIR]}" && pwd)
work=${2:-/tmp/dax-bench}
runs=${RUNS:-5}
photo=${PHOTO:-$here/../tests/data/jpeg/oiio_tahoe-gps.jpg}
[ -f "$photo" ] || photo=/work/shared/corpus/jpeg/oiio_tahoe-gps.jpg
mkdir -p "$work"
cd "$work"

[ -f photo-6000x4000.ppm ] || convert "$photo" -resize '6000x4000!' photo-6000x4000.ppm
[ -f photo-6000x4000.jp2 ] ||
  opj_compress -i photo-6000x4000.ppm -o photo-6000x4000.jp2 -r 20 -I > /dev/null
if [ ! -f raw-6000x4000.dng ]; then
  convert photo-6000x4000.ppm -depth 16 photo16-6000x4000.ppm
  /usr/bin/python3 "$here/../tests/raster/make_dng.py" photo16-6000x4000.ppm raw-6000x4000.dng
  rm -f photo16-6000x4000.ppm
fi
ln -sf /dev/null null.ppm

median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ms_of() {  # wall milliseconds of a command; fails the run when the command fails
  local t0 t1
  t0=$(date +%s%N)
  "$@" > /dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
  t1=$(date +%s%N)
  echo $(((t1 - t0) / 1000000))
}

probe="$build/dax-probe"
declare -A t
for ((i = 0; i < runs; i++)); do
  t[dax_raw]+="$(ms_of "$probe" raw-6000x4000.dng) "
  t[dcraw_emu]+="$(ms_of dcraw_emu -q 3 -n 1 -6 -Z - raw-6000x4000.dng) "
  t[dax_j2k]+="$(ms_of "$probe" photo-6000x4000.jp2) "
  t[opj]+="$(ms_of opj_decompress -i photo-6000x4000.jp2 -o null.ppm) "
  t[opj_threads]+="$(ms_of opj_decompress -i photo-6000x4000.jp2 -o null.ppm -threads ALL_CPUS) "
done
med() { tr ' ' '\n' <<< "${t[$1]}" | grep . | median; }
raw=$(med dax_raw) dcraw=$(med dcraw_emu) j2k=$(med dax_j2k) opj=$(med opj) opjt=$(med opj_threads)
echo "medians of $runs runs (ms, wall, whole process), $(nproc) cores"
awk -v a="$raw" -v b="$dcraw" 'BEGIN {printf "  raw 6000x4000 DNG: dax-probe %d ms = %.2f x dcraw_emu (%d ms)\n", a, a / b, b}'
awk -v a="$j2k" -v b="$opj" -v c="$opjt" 'BEGIN {
  printf "  JPEG 2000 6000x4000: dax-probe %d ms = %.2f x opj_decompress (%d ms), %.2f x opj_decompress -threads ALL_CPUS (%d ms)\n", a, a / b, b, a / c, c}'
