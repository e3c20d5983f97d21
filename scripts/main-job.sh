#!/usr/bin/env bash
# The main job: what the tree can do end to end so far.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/build/native/bin/ftcheck" /usr/share/fonts/X11/Type1/D050000L.pfb
