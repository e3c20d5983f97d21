#!/usr/bin/env bash
# The main job: what the tree can do end to end so far. Renders the sample
# document's pages at 150 dpi to PNG files in a scratch folder and prints
# the time per page.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${PG_MAIN_JOB_OUT:-$(mktemp -d /tmp/pagora-sample.XXXXXX)}
mkdir -p "$out"
"${PG_BUILD_ROOT:-$root/build}/native/bin/pgrender" -r 150 -png "$root/tests/data/render/sample.pdf" "$out/page"
ls -l "$out"
