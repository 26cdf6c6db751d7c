#!/bin/bash
# Speed against the viewers people use, each figure a ratio measured in the same run under one
# Xvfb, medians of RUNS runs (default 7) with the programs alternating:
#   1. time to the first picture of a 6000 x 4000 4:2:0 JPEG: dax-view, feh, nsxiv (ttfp);
#   2. loading and drawing a 1,000,000-triangle binary STL at 1280 x 800: dax-probe against f3d;
#   3. page faults (perf stat -e page-faults) of each of the above.
# usage: bench/compare.sh BUILD_DIR [WORK_DIR]
#   BUILD_DIR holds dax-view and dax-probe (a Release build); WORK_DIR (default /tmp/dax-bench)
#   receives the test files and the raw figures. TTFP_SRC names ttfp.c (time to first picture),
#   PHOTO the picture scaled up to 6000 x 4000, BEFORE a second build directory (e.g. of the commit
#   before a change) measured in the same run as "before". Needs Xvfb, feh, nsxiv, f3d, ImageMagick,
#   perf.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: compare.sh BUILD_DIR [WORK_DIR]}" && pwd)
work=${2:-/tmp/dax-bench}
runs=${RUNS:-7}
ttfp_src=${TTFP_SRC:-$here/../../shared/tools/ttfp.c}
photo=${PHOTO:-$here/../../shared/assets/world-map-2048x1024.jpg}
mkdir -p "$work"
cd "$work"

[ -x ttfp ] || gcc -O2 -o ttfp "$ttfp_src" -lX11
[ -f photo-6000x4000.jpg ] ||
  convert "$photo" -resize '6000x4000!' -sampling-factor 4:2:0 -quality 90 photo-6000x4000.jpg
[ -f mesh-1m.stl ] || python3 "$here/make_stl.py" mesh-1m.stl 1000000 > /dev/null

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1600x1000x24 -dpi 96 -nolisten tcp > /dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null' EXIT
export DISPLAY=$display
sleep 1

median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ms_of() {  # wall milliseconds of a command
  local t0 t1
  t0=$(date +%s%N)
  "$@" > /dev/null 2>&1 || true
  t1=$(date +%s%N)
  echo $(((t1 - t0) / 1000000))
}
faults_of() {  # page faults of a command and its children
  perf stat -x, -e page-faults -o faults.txt -- "$@" > /dev/null 2>&1 || true
  awk -F, '/page-faults/ {print $1}' faults.txt
}

jpg=photo-6000x4000.jpg
stl=mesh-1m.stl
before=${BEFORE:+$(cd "$BEFORE" && pwd)}
viewers=(dax feh nsxiv)
meshers=(dax f3d)
if [ -n "$before" ]; then viewers+=(before); meshers+=(before); fi
run_viewer() {
  case $1 in
    dax) ./ttfp -t 60 -- "$build/dax-view" "$jpg" ;;
    before) ./ttfp -t 60 -- "$before/dax-view" "$jpg" ;;
    feh) ./ttfp -t 60 -- feh -g 1280x800 "$jpg" ;;
    nsxiv) ./ttfp -t 60 -- nsxiv -g 1280x800 "$jpg" ;;
  esac
}
run_mesh() {
  case $1 in
    dax) "$build/dax-probe" --view 1280x800 --image dax-mesh.png "$stl" ;;
    before) "$before/dax-probe" --view 1280x800 --image before-mesh.png "$stl" ;;
    f3d) f3d "$stl" --output=f3d-mesh.png --resolution=1280,800 ;;
  esac
}

: > ttfp.txt
: > mesh.txt
for ((i = 0; i < runs; i++)); do
  for v in "${viewers[@]}"; do
    t=$(run_viewer "$v" 2> /dev/null || echo fail)
    echo "$v $t" >> ttfp.txt
  done
  for m in "${meshers[@]}"; do
    echo "$m $(ms_of run_mesh "$m")" >> mesh.txt
  done
done

echo "Time to first picture, $jpg (ms, median of $runs):"
for v in "${viewers[@]}"; do
  printf '  %-6s %s\n' "$v" "$(awk -v v="$v" '$1 == v && $2 != "fail" {print $2}' ttfp.txt | median)"
done
dax=$(awk '$1 == "dax" && $2 != "fail" {print $2}' ttfp.txt | median)
feh=$(awk '$1 == "feh" && $2 != "fail" {print $2}' ttfp.txt | median)
nsxiv=$(awk '$1 == "nsxiv" && $2 != "fail" {print $2}' ttfp.txt | median)
awk -v d="$dax" -v f="$feh" -v n="$nsxiv" \
  'BEGIN {m = f < n ? f : n; printf "  dax / faster of feh and nsxiv = %.3f (aim 0.5 or less)\n", d / m}'

echo "Load and draw $stl at 1280 x 800 (ms, median of $runs):"
dm=$(awk '$1 == "dax" {print $2}' mesh.txt | median)
fm=$(awk '$1 == "f3d" {print $2}' mesh.txt | median)
printf '  %-6s %s\n  %-6s %s\n' dax "$dm" f3d "$fm"
awk -v d="$dm" -v f="$fm" 'BEGIN {printf "  dax / f3d = %.3f (aim 0.15 or less)\n", d / f}'
if [ -n "$before" ]; then
  bm=$(awk '$1 == "before" {print $2}' mesh.txt | median)
  awk -v d="$bm" -v f="$fm" 'BEGIN {printf "  before %s: before / f3d = %.3f\n", d, d / f}'
  bv=$(awk '$1 == "before" && $2 != "fail" {print $2}' ttfp.txt | median)
  awk -v d="$bv" -v f="$feh" -v n="$nsxiv" \
    'BEGIN {m = f < n ? f : n; printf "  first picture before: %s ms, before / faster = %.3f\n", d, d / m}'
fi

echo "Page faults (one run each, with the shell that starts it):"
export build before jpg stl
export -f run_viewer run_mesh
for v in "${viewers[@]}"; do
  printf '  first picture %-6s %s\n' "$v" "$(faults_of bash -c "run_viewer $v")"
done
for m in "${meshers[@]}"; do printf '  mesh %-6s %s\n' "$m" "$(faults_of bash -c "run_mesh $m")"; done
