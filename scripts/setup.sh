#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine for this tree: installs every package the
# builds need (and FreeType for mingw), builds the native renderer and the
# viewer (Pagora.exe, x86_64, run under Wine), then runs the main job: the
# sample document opened in the viewer. scripts/test.sh builds the rest
# (every test, the sanitizer and Windows builds) when it runs them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
echo "== installing packages"
"$root/scripts/install-deps.sh"
echo "== building the renderer (native)"
"$root/scripts/build.sh" native pgrender
echo "== building the viewer (Windows x86_64; the engine is compiled for it once)"
"$root/scripts/build.sh" win64 Pagora pgshot
"$root/scripts/main-job.sh"
