#!/bin/bash
# Every file family against its peer, as whole processes: each row is the median wall time of
# RUNS runs (default 7) of dax-view or dax-probe and of the peer, the two alternating, their ratio,
# and the page faults of one run of each (perf stat -e page-faults). The inputs are made here, the
# peers installed with apt-get (laz-perf with npm).
# usage: bench/families.sh BUILD_DIR [ROW...]
#   BUILD_DIR holds dax-view and dax-probe (a Release build). ROWs (default all): jpeg-first stl
#   ply svg-rect svg-complex webp jpeg-open laz las e57 pts hgt. WORK (default /tmp/dax-families)
#   keeps the inputs between runs; BEFORE names a second build measured in the same run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: families.sh BUILD_DIR [ROW...]}" && pwd)
shift
rows=("$@")
[ ${#rows[@]} -gt 0 ] || rows=(jpeg-first stl ply svg-rect svg-complex webp jpeg-open laz las e57 pts hgt)
work=${WORK:-/tmp/dax-families}
runs=${RUNS:-7}
before=${BEFORE:+$(cd "$BEFORE" && pwd)}
photo_src=${PHOTO:-$here/../../shared/assets/world-map-2048x1024.jpg}
ttfp_src=${TTFP_SRC:-$here/../../shared/tools/ttfp.c}
mkdir -p "$work"
# Debian's python3 (with python3-numpy), not one of a version manager earlier in PATH.
py=python3
[ -x /usr/bin/python3 ] && py=/usr/bin/python3
cd "$work"

# ---- Peers ---------------------------------------------------------------------------------------
need=(perf:linux-perf Xvfb:xvfb convert:imagemagick python3:python3-numpy f3d:f3d
  rsvg-convert:librsvg2-bin dwebp:webp cwebp:webp djpeg:libjpeg-turbo-progs feh:feh nsxiv:nsxiv
  gdaldem:gdal-bin node:nodejs npm:npm gcc:build-essential)
missing=()
for pair in "${need[@]}"; do
  command -v "${pair%%:*}" > /dev/null 2>&1 || missing+=("${pair#*:}")
done
"$py" -c 'import numpy' 2> /dev/null || missing+=(python3-numpy)
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq > /dev/null 2>&1 || true
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" > /dev/null 2>&1 ||
    echo "families.sh: could not install: ${missing[*]}" >&2
fi

# ---- Measuring -----------------------------------------------------------------------------------
median() { sort -g | awk '{a[NR]=$1} END {if (NR) print a[int((NR+1)/2)]; else print "-"}'; }
ms_of() {  # wall milliseconds of a command
  local t0 t1
  t0=$(date +%s%N)
  "$@" > /dev/null 2>&1 || true
  t1=$(date +%s%N)
  echo $(((t1 - t0) / 1000000))
}
faults_of() {  # page faults of a command and its children
  perf stat -x, -e page-faults -o "$work/faults.txt" -- "$@" > /dev/null 2>&1 || true
  awk -F, '/page-faults/ {print $1}' "$work/faults.txt"
}

# One row: NAME, the command of ours (a function taking the build directory), the peer's command
# (a function), its name. Runs alternate ours, peer and (with BEFORE) the earlier build.
table=()
measure() {
  local name=$1 ours=$2 peer=$3 peer_name=$4
  local f=$work/$name.runs
  : > "$f"
  for ((i = 0; i < runs; i++)); do
    echo "dax $(ms_of "$ours" "$build")" >> "$f"
    echo "peer $(ms_of "$peer")" >> "$f"
    [ -z "$before" ] || echo "before $(ms_of "$ours" "$before")" >> "$f"
  done
  local d p b r rb pf_d pf_p pf_b
  d=$(awk '$1 == "dax" {print $2}' "$f" | median)
  p=$(awk '$1 == "peer" {print $2}' "$f" | median)
  r=$(awk -v d="$d" -v p="$p" 'BEGIN {printf "%.2f", d / p}')
  pf_d=$(faults_of bash -c "$ours '$build'")
  pf_p=$(faults_of bash -c "$peer")
  local line
  line=$(printf '| %-11s | %7s ms | %-14s %7s ms | %5s |' "$name" "$d" "$peer_name" "$p" "$r")
  if [ -n "$before" ]; then
    b=$(awk '$1 == "before" {print $2}' "$f" | median)
    rb=$(awk -v d="$b" -v p="$p" 'BEGIN {printf "%.2f", d / p}')
    pf_b=$(faults_of bash -c "$ours '$before'")
    line+=$(printf ' %7s ms %5s |' "$b" "$rb")
    line+=$(printf ' %9s %9s %9s |' "$pf_d" "$pf_b" "$pf_p")
  else
    line+=$(printf ' %9s %9s |' "$pf_d" "$pf_p")
  fi
  table+=("$line")
  echo "$line"
}
skip() {
  table+=("$(printf '| %-11s | %s |' "$1" "$2")")
  echo "${table[-1]}"
}
export -f ms_of faults_of

# ---- Inputs --------------------------------------------------------------------------------------
photo() {
  [ -f photo-6000x4000.jpg ] ||
    convert "$photo_src" -resize '6000x4000!' -sampling-factor 4:2:0 -quality 90 photo-6000x4000.jpg
}
mesh() {  # mesh-1m.stl and mesh-1m.ply, the same surface
  [ -f "mesh-1m.$1" ] || "$py" "$here/make_stl.py" "mesh-1m.$1" 1000000 > /dev/null
}
svgs() {
  [ -f rect.svg ] || cat > rect.svg << 'EOF'
<svg xmlns="http://www.w3.org/2000/svg" width="1920" height="1080">
  <rect x="160" y="90" width="1600" height="900" fill="#3a7bd5"/>
</svg>
EOF
  [ -f complex.svg ] || "$py" "$here/make_svg.py" complex.svg 10000
}
clouds() {
  [ -f cloud-12m.las ] || "$py" "$here/make_clouds.py" las cloud-12m.las 12000000
  [ -f cloud-10m.pts ] || "$py" "$here/make_clouds.py" pts cloud-10m.pts 10000000
  [ -f N47E011.hgt ] || "$py" "$here/make_clouds.py" hgt N47E011.hgt 3601
}

# ---- Rows ----------------------------------------------------------------------------------------
# f3d draws through X as well, so its rows run under the same virtual screen.
xvfb_started=
start_xvfb() {
  [ -z "$xvfb_started" ] || return 0
  display=:$((90 + RANDOM % 100))
  Xvfb "$display" -screen 0 1600x1000x24 -dpi 96 -nolisten tcp > /dev/null 2>&1 &
  xvfb_started=$!
  trap 'kill $xvfb_started 2>/dev/null' EXIT
  export DISPLAY=$display
  sleep 1
}
# The time to the first picture is what ttfp prints, not the process's wall time.
first_picture_row() {
  start_xvfb
  [ -x ttfp ] || gcc -O2 -o ttfp "$ttfp_src" -lX11
  local f=$work/jpeg-first.runs viewers=(dax feh nsxiv)
  [ -z "$before" ] || viewers+=(before)
  : > "$f"
  for ((i = 0; i < runs; i++)); do
    for v in "${viewers[@]}"; do
      case $v in
        dax) t=$(./ttfp -t 60 -- "$build/dax-view" photo-6000x4000.jpg 2> /dev/null || echo fail) ;;
        before) t=$(./ttfp -t 60 -- "$before/dax-view" photo-6000x4000.jpg 2> /dev/null || echo fail) ;;
        *) t=$(./ttfp -t 60 -- "$v" -g 1280x800 photo-6000x4000.jpg 2> /dev/null || echo fail) ;;
      esac
      echo "$v $t" >> "$f"
    done
  done
  local d fe ns b
  d=$(awk '$1 == "dax" && $2 != "fail" {print $2}' "$f" | median)
  fe=$(awk '$1 == "feh" && $2 != "fail" {print $2}' "$f" | median)
  ns=$(awk '$1 == "nsxiv" && $2 != "fail" {print $2}' "$f" | median)
  local r
  r=$(awk -v d="$d" -v f="$fe" -v n="$ns" 'BEGIN {m = f < n ? f : n; printf "%.2f", d / m}')
  local line
  line=$(printf '| %-11s | %7s ms | feh %s, nsxiv %s ms | %5s |' jpeg-first "$d" "$fe" "$ns" "$r")
  if [ -n "$before" ]; then
    b=$(awk '$1 == "before" && $2 != "fail" {print $2}' "$f" | median)
    line+=$(printf ' before %s ms |' "$b")
  fi
  table+=("$line")
  echo "$line"
}

dax_stl() { "$1/dax-probe" --view 1280x800 --image "$work/dax-mesh.png" "$work/mesh-1m.stl"; }
dax_ply() { "$1/dax-probe" --view 1280x800 --image "$work/dax-mesh.png" "$work/mesh-1m.ply"; }
f3d_stl() { f3d "$work/mesh-1m.stl" --output="$work/f3d-mesh.png" --resolution=1280,800; }
f3d_ply() { f3d "$work/mesh-1m.ply" --output="$work/f3d-mesh.png" --resolution=1280,800; }
dax_svg_rect() { "$1/dax-probe" --view 1920x1080 --frame "$work/dax-svg.png" "$work/rect.svg"; }
dax_svg_complex() { "$1/dax-probe" --view 1920x1080 --frame "$work/dax-svg.png" "$work/complex.svg"; }
rsvg_rect() { rsvg-convert -w 1920 -h 1080 "$work/rect.svg" -o "$work/rsvg.png"; }
rsvg_complex() { rsvg-convert -w 1920 -h 1080 "$work/complex.svg" -o "$work/rsvg.png"; }
dax_webp() { "$1/dax-probe" "$work/photo.webp"; }
dwebp_ppm() { dwebp -ppm "$work/photo.webp" -o "$work/dwebp.ppm"; }
dax_jpeg_raw() { "$1/dax-probe" --chooser raw "$work/photo-6000x4000.jpg"; }
djpeg_ppm() { djpeg -outfile "$work/djpeg.ppm" "$work/photo-6000x4000.jpg"; }
dax_las() { "$1/dax-probe" --view 1280x800 "$work/cloud-12m.las"; }
cat_las() { cat "$work/cloud-12m.las" > /dev/null; }
dax_laz() { "$1/dax-probe" --view 1280x800 "$work/cloud-12m.laz"; }
lazperf_laz() { node "$here/../tests/model_io/cloud/laz/lazperf_dump.js" "$work/npm/node_modules" \
  "$work/cloud-12m.laz" /dev/null; }
dax_e57() { "$1/dax-probe" --view 1280x800 "$work/cloud-3m.e57"; }
cat_e57() { cat "$work/cloud-3m.e57" > /dev/null; }
dax_pts() { "$1/dax-probe" --view 1280x800 "$work/cloud-10m.pts"; }
cat_pts() { cat "$work/cloud-10m.pts" > /dev/null; }
dax_hgt() { "$1/dax-probe" --view 1280x800 "$work/N47E011.hgt"; }
gdal_hgt() { gdaldem hillshade -q "$work/N47E011.hgt" "$work/hillshade.tif"; }

# perf stat runs the commands through bash, which needs the functions and names above.
export work here
# shellcheck disable=SC2046
export -f $(declare -F | awk '$3 ~ /^(dax|f3d|rsvg|dwebp|djpeg|cat|lazperf|gdal)_/ {print $3}')

for row in "${rows[@]}"; do
  case $row in
    jpeg-first) photo && first_picture_row ;;
    stl) start_xvfb && mesh stl && measure stl dax_stl f3d_stl f3d ;;
    ply) start_xvfb && mesh ply && measure ply dax_ply f3d_ply f3d ;;
    svg-rect) svgs && measure svg-rect dax_svg_rect rsvg_rect rsvg-convert ;;
    svg-complex) svgs && measure svg-complex dax_svg_complex rsvg_complex rsvg-convert ;;
    webp)
      photo
      [ -f photo.webp ] || cwebp -quiet -q 90 photo-6000x4000.jpg -o photo.webp
      measure webp dax_webp dwebp_ppm "dwebp -ppm"
      ;;
    jpeg-open) photo && measure jpeg-open dax_jpeg_raw djpeg_ppm djpeg ;;
    las) clouds && measure las dax_las cat_las cat ;;
    pts) clouds && measure pts dax_pts cat_pts cat ;;
    hgt) clouds && measure hgt dax_hgt gdal_hgt gdaldem ;;
    laz)
      [ -f npm/node_modules/laz-perf/lib/index.js ] ||
        npm install --prefix npm --no-audit --no-fund laz-perf > /dev/null 2>&1 || true
      # The first chunk of a real LAZ tile repeated to 12M points (240 copies of its 50,000).
      [ -f cloud-12m.laz ] || "$py" "$here/make_clouds.py" laz cloud-12m.laz 12000000 \
        "$here/../tests/data/laz/pdal_laz1.2_pf3_autzen_trim_110k.laz"
      if [ -f cloud-12m.laz ] && [ -f npm/node_modules/laz-perf/lib/index.js ]; then
        measure laz dax_laz lazperf_laz laz-perf
      else
        skip laz "no laz-perf (npm): not measured"
      fi
      ;;
    e57)
      # Written by the tests' E57 writer, built as a tool of the build under test.
      if [ ! -f cloud-3m.e57 ]; then
        cmake --build "$build" --target make_e57 > /dev/null 2>&1 || true
        [ ! -x "$build/tools/make_e57" ] || "$build/tools/make_e57" cloud-3m.e57 3000000
      fi
      if [ -f cloud-3m.e57 ]; then
        measure e57 dax_e57 cat_e57 cat
      else
        skip e57 "make_e57 could not be built in $build: not measured"
      fi
      ;;
    *) echo "families.sh: unknown row $row" >&2 ;;
  esac
done

echo
echo "Whole processes, medians of $runs runs alternating; ratio = dax / peer; page faults of one run."
if [ -n "$before" ]; then
  echo "| row | dax | peer | ratio | before | ratio before | faults dax | faults before | faults peer |"
else
  echo "| row | dax | peer | ratio | faults dax | faults peer |"
fi
printf '%s\n' "${table[@]}"
