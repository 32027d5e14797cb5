#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a scratch root (no installation, no root needed)
# and runs the unpacked programs from there: the version, a conversion of the sample, and the
# NC program compared with the build tree's, byte for byte.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-packages.sh
cmake --preset release >/dev/null
cmake --build --preset release
repo=$(pwd)
build=$repo/build/release
rm -rf "$build/package"
(cd "$build" && cpack --config CPackConfig.cmake)
deb=$(ls "$build"/package/vantorel_*.deb)
echo "Package: $deb"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb --info "$deb" | sed -n 's/^ \(Package\|Version\|Depends\):/  \1:/p'
dpkg -x "$deb" "$scratch/root"
fail() { echo "package-test: $*" >&2; exit 1; }

# Every piece in its place.
for file in usr/bin/vantorel usr/bin/vantorel-cli "usr/share/vantorel/Vantorel Help.pdf" \
            usr/share/applications/vantorel.desktop usr/share/man/man1/vantorel-cli.1.gz \
            usr/share/icons/hicolor/scalable/apps/vantorel.svg \
            usr/share/icons/hicolor/256x256/apps/vantorel.png; do
  [ -s "$scratch/root/$file" ] || fail "the package lacks /$file"
done
problems=$(desktop-file-validate "$scratch/root/usr/share/applications/vantorel.desktop" 2>&1 \
  | grep -v ': hint: ' || true)
[ -z "$problems" ] || fail "the desktop entry: $problems"
problems=$(man -l "$scratch/root/usr/share/man/man1/vantorel-cli.1.gz" 2>&1 >/dev/null \
  || echo "man could not show it")
[ -z "$problems" ] || fail "the manual page: $problems"
# The programs link only system libraries, so they run from wherever they are unpacked.
for program in vantorel vantorel-cli; do
  dynamic=$(readelf -d "$scratch/root/usr/bin/$program")
  case "$dynamic" in *RPATH* | *RUNPATH*) fail "$program carries a library search path" ;; esac
  libraries=$(ldd "$scratch/root/usr/bin/$program")
  case "$libraries" in *"not found"*) fail "$program lacks a library: $libraries" ;; esac
done

cli="$scratch/root/usr/bin/vantorel-cli"
version=$("$cli" --version)
expected=$(sed -n 's/^project(Vantorel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ "$version" = "vantorel-cli $expected" ] || fail "unexpected version: $version"
echo "$version"

mkdir "$scratch/out" "$scratch/reference"
cp "$repo/samples/rosette.bmp" "$scratch/out/"
cp "$repo/samples/rosette.bmp" "$scratch/reference/"
(cd "$scratch/out" && "$cli" -q -f all rosette.bmp >/dev/null)
(cd "$scratch/reference" && "$build/cli/vantorel-cli" -q -f nc rosette.bmp >/dev/null)
for ext in nc stl obj dxf; do
  [ -s "$scratch/out/rosette Vantorel.$ext" ] || fail "no .$ext written"
done
cmp "$scratch/out/rosette Vantorel.nc" "$scratch/reference/rosette Vantorel.nc" \
  || fail "the packaged program writes another NC file than the build tree's"
echo "package-test: $(basename "$deb") unpacks and converts samples/rosette.bmp"
