#!/usr/bin/env bash
# The main job: renders a real document (text in embedded fonts, pictures,
# plots and line art: tests/data/render/tikzscale-test.pdf) at 150 dpi to PNG
# files in a scratch folder and prints the time per page.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${PG_MAIN_JOB_OUT:-$(mktemp -d /tmp/pagora-sample.XXXXXX)}
mkdir -p "$out"
"${PG_BUILD_ROOT:-$root/build}/native/bin/pgrender" -r 150 -png "$root/tests/data/render/tikzscale-test.pdf" "$out/page"
ls -l "$out"
