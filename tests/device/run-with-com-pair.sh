#!/bin/sh
# Runs a Windows test program with two Wine COM ports joined like a
# null-modem cable: socat links two pseudo-terminals, and the prefix's
# dosdevices map COM41 and COM42 to them.
# usage: run-with-com-pair.sh WINE_RUN WINEPREFIX PROGRAM [args...]
set -u
run=$1 prefix=$2
shift 2
if [ ! -f "$prefix/system.reg" ]; then "$run" cmd /c exit 0 >/dev/null 2>&1 || true; fi
dir=$(mktemp -d)
socat pty,raw,echo=0,link="$dir/a" pty,raw,echo=0,link="$dir/b" &
socat_pid=$!
for _ in $(seq 100); do [ -e "$dir/a" ] && [ -e "$dir/b" ] && break; sleep 0.05; done
mkdir -p "$prefix/dosdevices"
ln -sfn "$dir/a" "$prefix/dosdevices/com41"
ln -sfn "$dir/b" "$prefix/dosdevices/com42"
PG_LIB_COM=COM41 PG_SIM_COM=COM42 "$run" "$@"
status=$?
kill "$socat_pid" 2>/dev/null
rm -f "$prefix/dosdevices/com41" "$prefix/dosdevices/com42"
rm -rf "$dir"
exit $status
