#!/usr/bin/env bash
# Installs every Debian package the three builds and the tests need, and
# builds FreeType for both mingw targets from Debian's source package.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
SUDO=; [ "$(id -u)" = 0 ] || SUDO=sudo

# apt-get source needs deb-src entries.
if ! grep -rqs '^Types:.*deb-src\|^deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    $SUDO sed -i 's/^Types: deb$/Types: deb deb-src/' /etc/apt/sources.list.d/debian.sources
  else
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | $SUDO tee /etc/apt/sources.list.d/pagora-src.list >/dev/null
  fi
fi

packages=(
  # toolchains and build
  build-essential cmake ninja-build ccache clang libfuzzer-14-dev libclang-rt-14-dev dpkg-dev
  mingw-w64 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64
  # libraries and test frameworks
  libfreetype-dev googletest libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
  # running Windows programs and windows (xdotool holds the tests' modifier
  # keys on the X server)
  wine64 xvfb xdotool
  # fixtures and oracles
  # (Ghostscript serves only as a PostScript interpreter; its library depends on
  # another project's CMap package, which nothing here reads: CMaps come from
  # the shared data folder.)
  ghostscript qpdf python3 python3-reportlab python3-fonttools python3-pil python3-cairo
  fonts-urw-base35 fonts-dejavu fonts-liberation t1utils netpbm libjpeg-turbo-progs libtiff-tools libopenjp2-tools jbig2dec
  # Unicode data for generated tables (case folding)
  unicode-data
  # XML export output checked by xmllint
  libxml2-utils
  # device-side peers
  socat libmodbus-dev
  # benchmarks (libjpeg-turbo and libtiff as in-process yardsticks, never linked into the engine)
  hyperfine libjpeg62-turbo-dev libtiff-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# The source package is needed while either mingw FreeType is not yet built.
need_src=0
for t in x86_64-w64-mingw32 i686-w64-mingw32; do
  [ -f "$HOME/.cache/pagora/deps/$t/lib/libfreetype.a" ] || need_src=1
done
if [ ${#missing[@]} -gt 0 ] || [ $need_src = 1 ]; then
  $SUDO apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
  # No recommends: they would bring other projects' CMap data along.
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

here=$(cd "$(dirname "$0")" && pwd)
"$here/build-freetype.sh" x86_64-w64-mingw32
"$here/build-freetype.sh" i686-w64-mingw32
