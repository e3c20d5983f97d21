#!/usr/bin/env bash
# Builds FreeType for one mingw target from Debian's freetype source package,
# without optional dependencies, into ~/.cache/pagora/deps/TRIPLET. Does
# nothing when that build is already there.
set -euo pipefail
triplet=${1:?usage: build-freetype.sh x86_64-w64-mingw32|i686-w64-mingw32}
cache="$HOME/.cache/pagora"
prefix="$cache/deps/$triplet"
[ -f "$prefix/lib/libfreetype.a" ] && exit 0

src="$cache/src"
mkdir -p "$src"
if ! ls -d "$src"/freetype-*/ >/dev/null 2>&1; then
  (cd "$src" && apt-get source -qq freetype >/dev/null 2>&1) || {
    echo "build-freetype: 'apt-get source freetype' failed (are deb-src lines enabled?)" >&2; exit 1; }
fi
ftdir=$(ls -d "$src"/freetype-*/ | head -n 1)
proc=${triplet%%-*}
build="$cache/build/freetype-$triplet"
rm -rf "$build"
cmake -S "$ftdir" -B "$build" -G Ninja \
  -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR="$proc" \
  -DCMAKE_C_COMPILER="$triplet-gcc-posix" -DCMAKE_RC_COMPILER="$triplet-windres" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DCMAKE_C_FLAGS="$([ "$proc" = i686 ] && echo '-msse2 -mfpmath=sse')" \
  -DBUILD_SHARED_LIBS=OFF \
  -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
  -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON >/dev/null
cmake --build "$build" >/dev/null
cmake --install "$build" >/dev/null
echo "build-freetype: installed in $prefix"
