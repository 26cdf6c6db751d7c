#!/bin/bash
# Histogram enhancement ("Enhance Histogram") on a 6000 x 4000 picture against ImageMagick's
# -equalize on the same picture, in the same run, both on THREADS workers (default 4):
#   ours   = (dax-probe with the command K + 1 times) - (dax-probe with it once), over K
#   theirs = (convert pic -equalize K + 1 times out.miff) - (convert pic -equalize out.miff), over K
# (K = REPEAT, default 5: the command's own cost stands out of the decoding and the noise of a
# busy machine; a repeated run does the same work as the first).
# Each figure is the median of RUNS runs (default 7), the four programs taking turns, both as wall
# time and as processor time (perf's task-clock: the work done, steadier on a busy machine); the
# ratios ours / theirs are printed last.
# usage: bench/bench_histogram.sh BUILD_DIR [WORK_DIR]   (needs perf and ImageMagick)
#   BUILD_DIR holds dax-probe (a Release build); WORK_DIR (default /tmp/dax-bench-histogram)
#   receives the picture. CONVERT names ImageMagick's convert (default: convert on the PATH).
set -euo pipefail
build=$(cd "${1:?usage: bench_histogram.sh BUILD_DIR [WORK_DIR]}" && pwd)
work=${2:-/tmp/dax-bench-histogram}
runs=${RUNS:-7}
threads=${THREADS:-4}
convert=${CONVERT:-convert}
mkdir -p "$work"
cd "$work"

# A reproducible picture: seeded plasma, darkened so that the enhancement has work to do.
[ -f pic-6000x4000.ppm ] ||
  "$convert" -seed 7 -size 6000x4000 plasma:fractal -level 10%,70% -depth 8 pic-6000x4000.ppm

median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ms_of() {  # "wall cpu" milliseconds of a command
  local t0 t1 cpu
  t0=$(date +%s%N)
  perf stat -x, -e task-clock -o cpu.txt -- "$@" > /dev/null 2>&1
  t1=$(date +%s%N)
  cpu=$(awk -F, '/task-clock/ {printf "%d", $1}' cpu.txt)
  echo "$(((t1 - t0) / 1000000)) $cpu"
}
diff_of() { echo "$2 $1" | awk '{printf "%d %d\n", $1 - $3, $2 - $4}'; }

export NUMBER_OF_PROCESSORS=$threads
probe=$build/dax-probe
: > ours.txt
: > theirs.txt
repeat=${REPEAT:-5}
cmd=(--command "Tools/Color/Enhance Histogram")
more=()
eq=()
for _ in $(seq "$repeat"); do more+=("${cmd[@]}") && eq+=(-equalize); done
for _ in $(seq "$runs"); do
  a=$(ms_of "$probe" "${cmd[@]}" pic-6000x4000.ppm)
  b=$(ms_of "$probe" "${cmd[@]}" "${more[@]}" pic-6000x4000.ppm)
  c=$(ms_of "$convert" -limit thread "$threads" pic-6000x4000.ppm -equalize out.miff)
  d=$(ms_of "$convert" -limit thread "$threads" pic-6000x4000.ppm -equalize "${eq[@]}" out.miff)
  diff_of "$a" "$b" | awk -v k="$repeat" '{printf "%d %d\n", $1 / k, $2 / k}' >> ours.txt
  diff_of "$c" "$d" | awk -v k="$repeat" '{printf "%d %d\n", $1 / k, $2 / k}' >> theirs.txt
done
rm -f out.miff cpu.txt
echo "enhance histogram 6000x4000, $threads threads, one command, median of $runs:"
for col in 1 2; do
  name=$([ $col = 1 ] && echo wall || echo cpu)
  ours=$(cut -d' ' -f$col ours.txt | median)
  theirs=$(cut -d' ' -f$col theirs.txt | median)
  echo "  $name: dax-probe $ours ms, ImageMagick -equalize $theirs ms" \
       "$(awk -v o="$ours" -v t="$theirs" 'BEGIN {
            if (t > 0) printf "(ratio ours/theirs %.2f)", o / t; else print "(no ratio)" }')"
done
