#!/bin/bash
# Every file family against its peer, as whole processes: each row is the median wall time of
# RUNS runs (default 7) of dax-view or dax-probe and of the peer, the two alternating, their ratio,
# and the page faults of one run of each (perf stat -e page-faults). The inputs are made here, the
# peers installed with apt-get (laz-perf with npm); a row whose peer or input cannot be had is
# listed with the reason. A run that fails (an exit code other than 0, or a signal) is not timed:
# its row says FAIL with the number of failed runs, and has no ratio.
# What the rows compare:
#   jpeg-first  time to the first picture in a 1280x800 window (ttfp), against feh and nsxiv
#   stl, ply    a 1M-triangle mesh drawn at 1280x800 and written as an 8-bit RGB PNG, against f3d
#               writing its 1280x800 PNG
#   svg-*       an SVG drawn at 1920x1080, against rsvg-convert writing the same size as PNG
#   webp        decoding a 6000x4000 WebP, against dwebp writing a PPM
#   jpeg-open   decoding a 6000x4000 JPEG, against djpeg writing a PPM
#   las, pts    a 12M-point LAS / 10M-point PTS cloud drawn at 1280x800, against cat of the file
#   hgt         a 3601x3601 SRTM1 tile drawn as shaded terrain into a 1280x800 view, against
#               gdaldem hillshade writing the tile's 3601x3601 shaded relief as a GeoTIFF. Both
#               read every sample and shade the whole tile; gdaldem writes 13 MB where dax draws
#               1280x800 but also analyses the surface for its terrain colours and projects the
#               grid in 3-D, so the ratio compares the two ways of showing the tile, not equal work.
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
# The shared folder beside the main checkout (a worktree's own folder has none beside it).
shared=$here/../../shared
common=$(git -C "$here" rev-parse --path-format=absolute --git-common-dir 2> /dev/null || true)
[ -d "$shared" ] || [ -z "$common" ] || shared=$(cd "$common/../.." && pwd)/shared
photo_src=${PHOTO:-$shared/assets/world-map-2048x1024.jpg}
ttfp_src=${TTFP_SRC:-$shared/tools/ttfp.c}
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
# The median of the figures read, "-" when there are none; failed runs ("fail") do not count.
median() {
  { grep -v '^fail$' || true; } | sort -g |
    awk '{a[NR]=$1} END {if (NR) print a[int((NR+1)/2)]; else print "-"}'
}
# "FAIL k/n" when k of the n figures read are "fail", else the median.
median_or_fail() {
  local all k
  all=$(cat)
  k=$(grep -c '^fail$' <<< "$all" || true)
  if [ "$k" -gt 0 ]; then
    echo "FAIL $k/$(grep -c . <<< "$all")"
  else
    median <<< "$all"
  fi
}
ms_of() {  # wall milliseconds of a command, or "fail" when it does not end with 0
  local t0 t1
  t0=$(date +%s%N)
  if "$@" > /dev/null 2>&1; then
    t1=$(date +%s%N)
    echo $(((t1 - t0) / 1000000))
  else
    echo fail
  fi
}
faults_of() {  # page faults of a command and its children, or "fail"
  rm -f "$work/faults.txt"
  if perf stat -x, -e page-faults -o "$work/faults.txt" -- "$@" > /dev/null 2>&1; then
    awk -F, '/page-faults/ {print $1}' "$work/faults.txt"
  else
    echo fail
  fi
}
ratio() {  # a / b with two decimals, "-" unless both are times
  awk -v a="$1" -v b="$2" 'BEGIN {
    if (a ~ /^[0-9.]+$/ && b ~ /^[0-9.]+$/ && b > 0) printf "%.2f", a / b; else print "-" }'
}

# The table: one line a row, printed as it is measured and all together at the end.
table=()
# NAME, dax ms, peer ("name ms"), ratio, before ms, ratio before, faults of dax, before, peer.
add_row() {
  local line
  line=$(printf '| %-11s | %10s | %-22s | %5s |' "$1" "$2" "$3" "$4")
  [ -z "$before" ] || line+=$(printf ' %10s | %5s |' "$5" "$6")
  line+=$(printf ' %9s |' "$7")
  [ -z "$before" ] || line+=$(printf ' %9s |' "$8")
  line+=$(printf ' %-13s |' "$9")
  table+=("$line")
  echo "$line"
}
skip() {  # NAME REASON: a row that is not measured, and why
  table+=("$(printf '| %-11s | %s |' "$1" "$2")")
  echo "${table[-1]}"
}

# One row: NAME, the command of ours (a function taking the build directory), the peer's command
# (a function), its name. Runs alternate ours, peer and (with BEFORE) the earlier build.
measure() {
  local name=$1 ours=$2 peer=$3 peer_name=$4
  local f=$work/$name.runs
  : > "$f"
  for ((i = 0; i < runs; i++)); do
    echo "dax $(ms_of "$ours" "$build")" >> "$f"
    echo "peer $(ms_of "$peer")" >> "$f"
    [ -z "$before" ] || echo "before $(ms_of "$ours" "$before")" >> "$f"
  done
  local d p b='' pf_d pf_p pf_b=''
  d=$(awk '$1 == "dax" {print $2}' "$f" | median_or_fail)
  p=$(awk '$1 == "peer" {print $2}' "$f" | median_or_fail)
  pf_d=$(faults_of bash -c "$ours '$build'")
  pf_p=$(faults_of bash -c "$peer")
  if [ -n "$before" ]; then
    b=$(awk '$1 == "before" {print $2}' "$f" | median_or_fail)
    pf_b=$(faults_of bash -c "$ours '$before'")
  fi
  add_row "$name" "$d" "$peer_name $p" "$(ratio "$d" "$p")" "$b" "$(ratio "$b" "$p")" \
    "$pf_d" "$pf_b" "$pf_p"
}
# Commands the row needs: 0 when all are here, else the row is skipped with their names.
need_cmds() {
  local row=$1 lack=()
  shift
  for c in "$@"; do command -v "$c" > /dev/null 2>&1 || lack+=("$c"); done
  [ ${#lack[@]} -eq 0 ] && return 0
  skip "$row" "${lack[*]} not installed: not measured"
  return 1
}
# An input: NAME is made by the rest of the line unless it exists; the row is skipped when it
# cannot be made (a half-written file is removed).
input() {
  local row=$1 file=$2
  shift 2
  [ -s "$file" ] && return 0
  "$@" > /dev/null 2>&1 || rm -f "$file"
  [ -s "$file" ] && return 0
  skip "$row" "its input $file could not be made: not measured"
  return 1
}
export -f ms_of faults_of

# ---- Inputs --------------------------------------------------------------------------------------
# Each takes the row's name, makes its input when it is not there yet, and skips the row (false)
# when it cannot.
photo() {
  input "$1" photo-6000x4000.jpg \
    convert "$photo_src" -resize '6000x4000!' -sampling-factor 4:2:0 -quality 90 photo-6000x4000.jpg
}
webp_photo() {
  photo "$1" && input "$1" photo.webp cwebp -quiet -q 90 photo-6000x4000.jpg -o photo.webp
}
mesh() {  # mesh-1m.stl and mesh-1m.ply, the same surface
  input "$1" "mesh-1m.$1" "$py" "$here/make_stl.py" "mesh-1m.$1" 1000000
}
rect_svg() {
  cat > rect.svg << 'EOF'
<svg xmlns="http://www.w3.org/2000/svg" width="1920" height="1080">
  <rect x="160" y="90" width="1600" height="900" fill="#3a7bd5"/>
</svg>
EOF
}
svgs() {
  input "$1" rect.svg rect_svg && input "$1" complex.svg "$py" "$here/make_svg.py" complex.svg 10000
}
las_cloud() { input "$1" cloud-12m.las "$py" "$here/make_clouds.py" las cloud-12m.las 12000000; }
pts_cloud() { input "$1" cloud-10m.pts "$py" "$here/make_clouds.py" pts cloud-10m.pts 10000000; }
hgt_tile() { input "$1" N47E011.hgt "$py" "$here/make_clouds.py" hgt N47E011.hgt 3601; }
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
# The time to the first picture is what ttfp prints, not the process's wall time; the page
# faults are those of one run of ttfp with the viewer it starts, up to the first picture (ttfp
# then ends the viewer).
first_picture_row() {
  start_xvfb
  [ -x ttfp ] || gcc -O2 -o ttfp "$ttfp_src" -lX11
  local f=$work/jpeg-first.runs viewers=(dax feh nsxiv)
  # An earlier build without the viewer is not counted as failing.
  local before_view=$before
  [ -z "$before" ] || [ -x "$before/dax-view" ] || before_view=
  [ -z "$before_view" ] || viewers+=(before)
  : > "$f"
  for ((i = 0; i < runs; i++)); do
    for v in "${viewers[@]}"; do
      viewer_cmd "$v"
      echo "$v $(./ttfp -t 60 -- "${cmd[@]}" 2> /dev/null || echo fail)" >> "$f"
    done
  done
  local d fe ns b='' p pf=()
  d=$(awk '$1 == "dax" {print $2}' "$f" | median_or_fail)
  fe=$(awk '$1 == "feh" {print $2}' "$f" | median_or_fail)
  ns=$(awk '$1 == "nsxiv" {print $2}' "$f" | median_or_fail)
  p=$(printf '%s\n%s\n' "$fe" "$ns" | median_min)
  [ -z "$before" ] || b="no dax-view"
  [ -z "$before_view" ] || b=$(awk '$1 == "before" {print $2}' "$f" | median_or_fail)
  for v in dax before feh nsxiv; do
    if [ "$v" = before ] && [ -z "$before_view" ]; then
      pf+=('-')
    else
      viewer_cmd "$v"
      pf+=("$(faults_of ./ttfp -t 60 -- "${cmd[@]}")")
    fi
  done
  add_row jpeg-first "$d" "feh $fe, nsxiv $ns" "$(ratio "$d" "$p")" "$b" "$(ratio "$b" "$p")" \
    "${pf[0]}" "${pf[1]}" "${pf[2]}/${pf[3]}"
}
viewer_cmd() {  # sets cmd to the command line of a viewer showing the photo
  case $1 in
    dax) cmd=("$build/dax-view") ;;
    before) cmd=("$before/dax-view") ;;
    *) cmd=("$1" -g 1280x800) ;;
  esac
  cmd+=(photo-6000x4000.jpg)
}
median_min() {  # the smaller of the times read, "-" without one
  { grep -E '^[0-9.]+$' || true; } | sort -g | awk 'NR == 1 {print; found = 1} END {if (!found) print "-"}'
}

dax_stl() { "$1/dax-probe" --view 1280x800 --frame "$work/dax-mesh.png" "$work/mesh-1m.stl"; }
dax_ply() { "$1/dax-probe" --view 1280x800 --frame "$work/dax-mesh.png" "$work/mesh-1m.ply"; }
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
    jpeg-first)
      need_cmds "$row" convert Xvfb gcc feh nsxiv perf && photo "$row" && first_picture_row
      ;;
    stl | ply)
      need_cmds "$row" Xvfb f3d perf "$py" && mesh "$row" && start_xvfb &&
        measure "$row" "dax_$row" "f3d_$row" f3d
      ;;
    svg-rect)
      need_cmds "$row" rsvg-convert perf "$py" && svgs "$row" &&
        measure svg-rect dax_svg_rect rsvg_rect rsvg-convert
      ;;
    svg-complex)
      need_cmds "$row" rsvg-convert perf "$py" && svgs "$row" &&
        measure svg-complex dax_svg_complex rsvg_complex rsvg-convert
      ;;
    webp)
      need_cmds "$row" convert cwebp dwebp perf && webp_photo "$row" &&
        measure webp dax_webp dwebp_ppm "dwebp -ppm"
      ;;
    jpeg-open)
      need_cmds "$row" convert djpeg perf && photo "$row" &&
        measure jpeg-open dax_jpeg_raw djpeg_ppm djpeg
      ;;
    las) need_cmds "$row" perf "$py" && las_cloud "$row" && measure las dax_las cat_las cat ;;
    pts) need_cmds "$row" perf "$py" && pts_cloud "$row" && measure pts dax_pts cat_pts cat ;;
    hgt)
      need_cmds "$row" gdaldem perf "$py" && hgt_tile "$row" &&
        measure hgt dax_hgt gdal_hgt gdaldem
      ;;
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
echo "Whole processes, medians of $runs runs alternating (ms); ratio = dax / peer (jpeg-first: the"
echo "faster of feh and nsxiv); page faults of one run; FAIL k/n: k of n runs failed."
if [ -n "$before" ]; then
  echo "| row | dax ms | peer ms | ratio | before ms | ratio before | faults dax | faults before | faults peer |"
  echo "|---|---|---|---|---|---|---|---|---|"
else
  echo "| row | dax ms | peer ms | ratio | faults dax | faults peer |"
  echo "|---|---|---|---|---|---|"
fi
printf '%s\n' "${table[@]}"
