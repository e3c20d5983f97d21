#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine for this tree: installs every package the
# builds need (and FreeType for mingw), builds the native renderer the main
# job runs, then runs the main job. scripts/test.sh builds the rest (every
# test, the sanitizer and Windows builds) when it runs them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" native pgrender
"$root/scripts/main-job.sh"
