#!/bin/sh
# Installs the built program into a scratch folder (DESTDIR) and checks what a Linux desktop needs
# of it: the program, a valid desktop entry that offers it for the kinds of files it opens, its
# icon, and a licence text for every library the program is linked with.
#   install_test.sh BUILD_DIR [CMAKE]
set -u
build=$1
cmake=${2:-cmake}
t=$(mktemp -d /tmp/dax_install_test_XXXXXX)
trap 'rm -rf "$t"' EXIT
fail() {
  echo "install_test: $*" >&2
  exit 1
}

DESTDIR="$t/root" "$cmake" --install "$build" --prefix /usr >"$t/log" 2>&1 ||
  fail "cmake --install failed: $(cat "$t/log")"
r=$t/root/usr
[ -x "$r/bin/dax-view" ] || fail "no program in bin"
entry=$r/share/applications/dax-view.desktop
[ -f "$entry" ] || fail "no desktop entry in share/applications"
if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate "$entry" || fail "desktop-file-validate rejects the entry"
fi

field() { sed -n "s/^$1=//p" "$entry"; }
[ "$(field Type)" = Application ] || fail "Type is not Application"
exec_cmd=$(field Exec)
[ -x "$r/bin/${exec_cmd%% *}" ] || fail "Exec names no installed program: $exec_cmd"
icon=$r/share/icons/hicolor/scalable/apps/$(field Icon).svg
[ -f "$icon" ] || fail "no icon $icon"
if command -v rsvg-convert >/dev/null 2>&1; then
  rsvg-convert -w 48 -h 48 "$icon" -o "$t/icon.png" || fail "the icon does not render"
fi

# The file kinds: the common ones are there, and every type is one the MIME database knows.
types=$(field MimeType | tr ';' ' ')
for want in image/jpeg image/png image/tiff image/gif image/bmp image/svg+xml model/stl \
  image/x-canon-cr2 image/vnd.dxf; do
  case " $types " in *" $want "*) ;; *) fail "MimeType lacks $want" ;; esac
done
if [ -f /usr/share/mime/types ]; then
  for m in $types; do
    grep -qx "$m" /usr/share/mime/types || fail "MimeType $m is unknown to shared-mime-info"
  done
fi

# Every library the program loads has its licence text installed beside it.
lic=$r/share/doc/dax-view/licenses
[ -f "$lic/../licenses/world-map.txt" ] || fail "no world-map.txt"
# The program's own modules, opened when a file needs them, are installed in its private library
# folder; what they link counts as linked.
modules=$(find "$r" -path '*/dax-view/dax_*.so')
[ -n "$modules" ] || fail "no modules in lib/dax-view"
for f in "$r/bin/dax-view" $modules; do
  readelf -d "$f" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p'
done | sort -u > "$t/needed"
[ -s "$t/needed" ] || fail "readelf found no libraries"
while read -r so; do
  case $so in
    libc.so* | libm.so* | libstdc++* | libgcc_s* | libasan* | libubsan* | ld-linux* | \
      libpthread* | libdl.so* | librt.so*) continue ;;
    libfltk*) name=fltk ;;
    libX11.*) name=libx11 ;;
    libXext.*) name=libxext ;;
    libSM.*) name=libsm ;;
    libICE.*) name=libice ;;
    libjpeg.*) name=libjpeg-turbo ;;
    libpng*) name=libpng ;;
    liblodepng*) name=lodepng ;;
    libtiff*) name=libtiff ;;
    liblcms2*) name=lcms2 ;;
    libOpenEXR* | libIex* | libIlmThread*) name=openexr ;;
    libImath*) name=imath ;;
    libopenjp2*) name=openjpeg ;;
    libwebp* | libsharpyuv*) name=libwebp ;;
    libjxl*) name=libjxl ;;
    libraw*) name=libraw ;;
    libfreetype*) name=freetype ;;
    libmpeg2*) name=libmpeg2 ;;
    libminizip*) name=minizip ;;
    libz.*) name=zlib ;;
    libcairo*) name=cairo ;;
    libgs.*) name=ghostscript ;;
    libxerces-c*) name=xerces-c ;;
    libdcm* | liboflog* | libofstd* | libijg*) name=dcmtk ;;
    liblua5.3-bitop*) name=lua-bitop ;;
    liblua5.3*) name=lua ;;
    libglib-2.0* | libgio-2.0* | libgobject-2.0*) name=glib ;;
    *) fail "$so is linked but has no licence text in data/licenses (Help > Licensing)" ;;
  esac
  [ -s "$lic/$name.txt" ] || fail "$so is linked but $name.txt is not installed"
done < "$t/needed"
echo "install_test: ok ($(wc -l < "$t/needed") libraries)"
