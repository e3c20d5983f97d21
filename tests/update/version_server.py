#!/usr/bin/python3
"""A loopback HTTP server with the update server's answers, for the update
check's tests: /v83 a newer version, /v82 the running one, /v3 "x-3.0.exe",
/bare a bare version, /lead one leading letter, /big an answer over the
1 KiB cap, /slow an answer that stalls after its first bytes until the
client drops the connection or the seconds of the second argument pass,
/slow-state how the last /slow went ("none", "streaming", "dropped" by the
client, "finished" by the server), /hits/PATH how many times PATH was
asked for, /missing 404. Writes its port to the file named by its first
argument; ends when its parent's test ends (the wrapper kills it) or after
two minutes."""
import http.server
import select
import socket
import sys
import threading
import time

slow_state = "none"
hits = {}
hits_lock = threading.Lock()

ANSWERS = {
    "/v83": b"pagora-2.2.8195.83.exe\r\n",
    "/v82": b"pagora-2.2.8195.82.exe",
    "/v3": b"  x-3.0.exe  ",
    "/bare": b"2.2.8195.83",
    "/lead": b"v2.2.8195.83.exe",
    "/big": b"x-2.2.8195.83.exe" + b" " * 2000,
}


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        global slow_state
        with hits_lock:
            if self.path.startswith("/hits/"):
                count = hits.get(self.path[5:], 0)
            else:
                hits[self.path] = hits.get(self.path, 0) + 1
                count = None
        if count is not None:
            self.answer(str(count).encode())
            return
        if self.path == "/slow-state":
            body = slow_state.encode()
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        if self.path == "/slow":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"x-2.")
            self.wfile.flush()
            slow_state = "streaming"
            end = time.monotonic() + (float(sys.argv[2]) if len(sys.argv) > 2 else 15)
            try:
                while time.monotonic() < end:
                    readable, _, _ = select.select([self.connection], [], [], 0.25)
                    if readable and not self.connection.recv(1, socket.MSG_PEEK):
                        slow_state = "dropped"
                        return
            except OSError:
                slow_state = "dropped"
                return
            slow_state = "finished"
            return
        body = ANSWERS.get(self.path)
        if body is None:
            self.send_error(404)
            return
        self.answer(body)

    def answer(self, body):
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
with open(sys.argv[1] + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
import os
os.replace(sys.argv[1] + ".tmp", sys.argv[1])
threading.Timer(120, server.shutdown).start()
server.serve_forever()
