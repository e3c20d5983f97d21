#!/usr/bin/env bash
# The main job: opens the sample document (tests/data/render/tikzscale-test.pdf:
# text in embedded fonts, pictures, plots and line art) in the viewer,
# Pagora.exe, under Wine. With a display (DISPLAY set and answering) the
# viewer opens there and the job ends when it is closed; without one it runs
# on a private Xvfb display, where a screenshot is saved once the first page
# has painted and the viewer is closed. The quick renderer run comes first:
# the five pages at 150 dpi as PNG files with the time per page.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
broot=${PG_BUILD_ROOT:-$root/build}
sample=$root/tests/data/render/tikzscale-test.pdf
out=${PG_MAIN_JOB_OUT:-$(mktemp -d /tmp/pagora-sample.XXXXXX)}
mkdir -p "$out"

echo "== the renderer: $sample at 150 dpi"
"$broot/native/bin/pgrender" -r 150 -png "$sample" "$out/page"
ls -l "$out"

echo "== the viewer: Pagora.exe under Wine"
bin=$broot/win64/bin
export WINEPREFIX=$broot/win64/wineprefix-mainjob WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
wine=/usr/lib/wine/wine64
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "   preparing a Wine prefix for the viewer (the first time takes about a minute)"
  "$wine" wineboot --init </dev/null >/dev/null 2>&1
  /usr/lib/wine/wineserver -w
fi
# This prefix is the viewer's own: it does not ask to become the default
# PDF viewer here.
"$wine" reg add 'HKCU\Software\Pindle\Reader\2.2\Settings' /v 3f1 /t REG_DWORD /d 0 /f </dev/null >/dev/null 2>&1
doc="Z:${sample//\//\\}"

# A local display counts when its X socket exists; a remote one is trusted.
display_answers() {
  [ -n "${DISPLAY:-}" ] || return 1
  [ -n "${DISPLAY%%:*}" ] && return 0
  local n=${DISPLAY#*:}
  [ -S "/tmp/.X11-unix/X${n%%.*}" ]
}

if [ -z "${PG_MAIN_JOB_PRIVATE:-}" ] && display_answers; then
  echo "   opening the sample on display $DISPLAY; close the viewer to end"
  "$wine" "$bin/Pagora.exe" "$doc" </dev/null
else
  shot=$out/pagora-window.png
  echo "   no display: opening the sample on a private Xvfb display"
  "$root/scripts/with-xvfb.sh" bash -c '
    "$1" "$2/Pagora.exe" "$3" </dev/null &
    viewer=$!
    "$1" "$2/pgshot.exe" -timeout 120 -close "$4" </dev/null
    rc=$?
    wait $viewer
    /usr/lib/wine/wineserver -k 2>/dev/null  # the prefix'"'"'s helpers go with the display
    exit $rc' _ "$wine" "$bin" "$doc" "Z:${shot//\//\\}"
  echo "screenshot of the viewer: $shot"
fi
