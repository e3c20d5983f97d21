#!/usr/bin/env bash
# Runs a command with the loopback version server started before it and
# stopped after it; the command finds it at $PG_VERSION_SERVER. A port with
# nothing behind it is given as $PG_REFUSED_ADDRESS.
set -u
here=$(cd "$(dirname "$0")" && pwd)
portfile=$(mktemp -u /tmp/pg-version-server.XXXXXX)
/usr/bin/python3 "$here/version_server.py" "$portfile" 45 &
server=$!
for _ in $(seq 1 100); do [ -s "$portfile" ] && break; sleep 0.05; done
port=$(cat "$portfile" 2>/dev/null)
rm -f "$portfile"
if [ -z "$port" ]; then echo "with-version-server: the server did not start" >&2; kill $server; exit 1; fi
# A port that was free a moment ago: bound and closed again, nothing listens.
refused=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')
export PG_VERSION_SERVER="http://127.0.0.1:$port" PG_REFUSED_ADDRESS="http://127.0.0.1:$refused/v83"
"$@"
rc=$?
kill $server 2>/dev/null
wait $server 2>/dev/null
exit $rc
