#!/bin/sh
# Set-up of dax-view on Debian 12: installs what it needs, builds it, then runs it or its tests.
#   scripts/setup.sh run [FILE]   build and open the viewer (on FILE); without a display it runs on a
#                                 virtual one and saves a screenshot
#   scripts/setup.sh test         build with AddressSanitizer and UndefinedBehaviorSanitizer and run
#                                 every test (the GUI tests under Xvfb), then with ThreadSanitizer
#                                 and run the tests that split work over threads
set -eu
cd "$(dirname "$0")/.."
mode=${1:-run}

PACKAGES="build-essential cmake pkg-config ccache libfltk1.3-dev libx11-dev libgtest-dev libgmock-dev \
libbenchmark-dev xvfb xauth imagemagick libpng-dev \
libjpeg-dev liblcms2-dev liblodepng-dev libxerces-c-dev zlib1g-dev \
libjpeg-turbo-progs libimage-exiftool-perl guetzli nodejs netpbm openbabel \
libminizip-dev libtiff-dev libtiff-tools libgs-dev libcairo2-dev librsvg2-bin \
python3-ezdxf libopenexr-dev openexr libopenjp2-7-dev libopenjp2-tools libwebp-dev webp \
libjxl-dev libjxl-tools libfreetype-dev fonts-dejavu-core libraw-dev libraw-bin python3-tifffile \
python3-numpy libmpeg2-4-dev ffmpeg gifsicle desktop-file-utils python3-biopython libdcmtk-dev libjpeg-tools liblua5.3-dev lua-bitop-dev libglib2.0-dev xclip"

# Root installs directly (a fresh Debian machine used as root may have no sudo); a user goes
# through sudo, for the installation only: the build stays the user's.
install_packages() {
  missing=$(for p in $PACKAGES; do dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null |
    grep -q "install ok installed" || echo "$p"; done)
  [ -n "$missing" ] || return 0
  if [ "$(id -u)" -eq 0 ]; then
    SUDO=
  elif command -v sudo >/dev/null 2>&1; then
    SUDO=sudo
  else
    # shellcheck disable=SC2086
    echo "$0: these packages are missing and there is no sudo to install them:" $missing >&2
    echo "$0: install them as root, or run this script as root" >&2
    exit 1
  fi
  $SUDO apt-get update -qq
  # sudo drops the caller's environment: the setting goes through env.
  # shellcheck disable=SC2086
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null
}

jobs=$(nproc 2>/dev/null || echo 2)
if [ "$(id -u)" -ne 0 ]; then SUDO_CMD=sudo; else SUDO_CMD=; fi

case "$mode" in
  run)
    install_packages
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DDAX_BENCH=OFF >/dev/null
    cmake --build build -j"$jobs" --target dax-view
    shift || true
    if [ -n "${DISPLAY:-}" ]; then
      exec ./build/dax-view "$@"
    fi
    shot="$(pwd)/build/screenshot.png"
    xvfb-run -a -s "-screen 0 1600x1000x24 -dpi 96" sh -c '
      ./build/dax-view "$@" & pid=$!
      sleep 3
      import -window root "'"$shot"'"
      kill $pid' sh "$@"
    echo "No display: dax-view ran on a virtual screen; its screenshot is $shot"
    ;;
  test)
    install_packages
    cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDAX_SANITIZE=ON -DDAX_BENCH=OFF >/dev/null
    # laz-perf, the independent LAZ decoder the LAS/LAZ tests compare with (skipped without it).
    # npm comes with NodeSource's nodejs; Debian's nodejs needs Debian's npm beside it.
    if ! command -v npm >/dev/null 2>&1; then
      if [ "$(id -u)" -eq 0 ]; then SUDO_CMD=; else SUDO_CMD=sudo; fi
      $SUDO_CMD env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq npm >/dev/null 2>&1 || true
    fi
    if [ ! -f build-test/npm/node_modules/laz-perf/lib/index.js ]; then
      npm install --prefix build-test/npm --no-audit --no-fund laz-perf >/dev/null 2>&1 ||
        echo "laz-perf could not be installed: its comparison test will be skipped" >&2
    fi
    cmake --build build-test -j"$jobs"
    cd build-test
    # The viewer splits its work over as many threads as there are processors; the tests get the
    # processors this run may use (a CI runner's CPU set, taskset), not every one the machine has.
    NUMBER_OF_PROCESSORS=${NUMBER_OF_PROCESSORS:-$jobs}
    export NUMBER_OF_PROCESSORS
    ctest -LE gui -j"$jobs" --output-on-failure
    # GUI tests share one virtual screen, so they run one after another.
    xvfb-run -a -s "-screen 0 1600x1000x24 -dpi 96" ctest -L gui --output-on-failure
    cd ..
    # ThreadSanitizer over the tests that split work over threads (tests/CMakeLists.txt lists
    # them), each in a process of its own: a race fails its test.
    cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDAX_TSAN=ON -DDAX_BENCH=OFF >/dev/null
    cmake --build build-tsan -j"$jobs" --target test_platform test_core test_raster test_render3d \
      test_model_io test_edit test_app
    ctest --test-dir build-tsan -L tsan -j"$jobs" --output-on-failure
    ;;
  *)
    echo "usage: $0 run [FILE] | test" >&2
    exit 2
    ;;
esac
