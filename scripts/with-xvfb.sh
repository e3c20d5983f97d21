#!/usr/bin/env bash
# Runs a command on a private Xvfb display: picks a free display number,
# starts the server, waits until it accepts clients, runs the command and
# ends the server by its own process id.
set -u
for n in $(seq 90 189); do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
  Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 </dev/null &
  xpid=$!
  for _ in $(seq 1 100); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    kill -0 "$xpid" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$xpid" 2>/dev/null && [ -e "/tmp/.X11-unix/X$n" ]; then
    trap 'kill "$xpid" 2>/dev/null; wait "$xpid" 2>/dev/null' EXIT
    DISPLAY=":$n" "$@" </dev/null
    exit $?
  fi
  wait "$xpid" 2>/dev/null   # lost the race for this display; try the next
done
echo "with-xvfb: no free display" >&2
exit 1
