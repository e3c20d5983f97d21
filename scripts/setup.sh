#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine for this tree: installs every package the
# builds need, builds FreeType for mingw, builds all four builds, then runs
# the main job.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
for kind in native asan win64 win32; do
  "$root/scripts/build.sh" "$kind"
done
"$root/scripts/main-job.sh"
