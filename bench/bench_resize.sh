#!/bin/bash
# Bicubic enlargement by 2 of a 6000 x 4000 picture against ImageMagick's cubic resize to 200 %,
# medians of RUNS runs (default 5) with the programs alternating. Each figure is the command's own
# time: the run with the command less the run that only reads the picture (dax-probe FILE, and
# convert FILE null:). Both use every processor.
# usage: bench/bench_resize.sh BUILD_DIR [WORK_DIR]
#   BUILD_DIR holds dax-probe (a Release build); WORK_DIR (default /tmp/dax-bench-resize) receives
#   the test picture and the raw figures. FILTER picks ImageMagick's filter (default Catrom).
#   Needs ImageMagick (Debian package imagemagick).
set -euo pipefail
build=$(cd "${1:?usage: bench_resize.sh BUILD_DIR [WORK_DIR]}" && pwd)
work=${2:-/tmp/dax-bench-resize}
runs=${RUNS:-5}
filter=${FILTER:-Catrom}
im=/usr/bin/convert
mkdir -p "$work"
cd "$work"

# ImageMagick's stock policy caps its pixel cache far below a 96-megapixel result (it would page
# to disk or give up); a policy of our own lifts the caps for this run only.
cat > policy.xml << 'XML'
<policymap>
  <policy domain="resource" name="memory" value="16GiB"/>
  <policy domain="resource" name="map" value="16GiB"/>
  <policy domain="resource" name="area" value="1GP"/>
  <policy domain="resource" name="width" value="100KP"/>
  <policy domain="resource" name="height" value="100KP"/>
  <policy domain="resource" name="disk" value="16GiB"/>
</policymap>
XML
export MAGICK_CONFIGURE_PATH=$work

pic=plasma-6000x4000.ppm
[ -f "$pic" ] || "$im" -seed 7 -size 6000x4000 plasma:fractal -depth 8 "$pic"

probe=$build/dax-probe
cmd="Tools/Transform/Upscale/ x 2 (bicubic)"
# "WALL CPU": wall and processor (user + system) milliseconds of a command. On a shared machine
# the processor time is the steadier figure.
ms_of() {
  local t
  t=$( { TIMEFORMAT='%R %U %S'; time "$@" > /dev/null 2>&1; } 2>&1)
  awk '{printf "%d %d\n", $1 * 1000, ($2 + $3) * 1000}' <<< "$t"
}
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

# The result sizes first: both must make 12000 x 8000 (ImageMagick) and 11999 x 7999 (ours).
"$probe" --command "$cmd" "$pic" | tee probe.txt
"$im" "$pic" -filter "$filter" -resize 200% -format '%w x %h\n' info:

: > times.txt
for ((i = 0; i < runs; i++)); do
  echo "dax_read $(ms_of "$probe" "$pic")" >> times.txt
  echo "dax_cmd $(ms_of "$probe" --command "$cmd" "$pic")" >> times.txt
  echo "im_read $(ms_of "$im" "$pic" null:)" >> times.txt
  echo "im_cmd $(ms_of "$im" "$pic" -filter "$filter" -resize 200% null:)" >> times.txt
done
med() { awk -v k="$1" -v f="$2" '$1 == k {print $f}' times.txt | median; }
echo "Bicubic x 2 of $pic (ms, median of $runs; the command less reading the picture):"
for f in 2 3; do
  [ $f = 2 ] && what=wall || what=processor
  dr=$(med dax_read $f) dc=$(med dax_cmd $f) ir=$(med im_read $f) ic=$(med im_cmd $f)
  dax=$((dc - dr)) magick=$((ic - ir))
  echo "  $what time: dax-view $dax ($dc - $dr), ImageMagick -filter $filter -resize 200% $magick ($ic - $ir)"
  awk -v a="$dax" -v b="$magick" -v w="$what" 'BEGIN {printf "  ratio dax / ImageMagick (%s): %.2f\n", w, a / b}'
done
