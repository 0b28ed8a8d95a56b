"""A local stand-in of the Claude endpoints for the peer tests: HTTPS on port 443 for the
`claude` tool (which reaches it through /etc/hosts in a private namespace) and plain HTTP on
port 8080 for Omrivi's test program, both answering from one token counter.

Usage: claude_standin.py LOG CERT KEY [DELAY]
Each request becomes one JSON line in LOG. A token request is answered after DELAY seconds
with a new access and refresh token, numbered in the order the requests came in."""

import http.server
import json
import ssl
import sys
import threading
import time

log_path, cert, key = sys.argv[1:4]
delay = float(sys.argv[4]) if len(sys.argv) > 4 else 0.0
lock = threading.Lock()
issued = [0]
log = open(log_path, "a", buffering=1)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def answer(self, status, document):
        data = json.dumps(document).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def serve(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode(errors="replace") if length else ""
        with lock:
            log.write(json.dumps({"path": self.path, "auth": self.headers.get("Authorization"),
                                  "body": body}) + "\n")
        if self.path.startswith("/v1/oauth/token"):
            with lock:
                issued[0] += 1
                number = issued[0]
            time.sleep(delay)
            self.answer(200, {"access_token": "sk-ant-oat01-standin-%d" % number,
                              "refresh_token": "sk-ant-ort01-standin-%d" % number,
                              "expires_in": 28800, "token_type": "Bearer",
                              "scope": "user:inference user:profile"})
        else:
            self.answer(404, {"type": "error", "error": {"type": "not_found_error",
                                                         "message": "a local stand-in"}})

    do_GET = do_POST = do_PUT = serve

    def log_message(self, *args):
        pass


def run(server):
    threading.Thread(target=server.serve_forever, daemon=True).start()


secure = http.server.ThreadingHTTPServer(("127.0.0.1", 443), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
secure.socket = context.wrap_socket(secure.socket, server_side=True)
run(secure)
run(http.server.ThreadingHTTPServer(("127.0.0.1", 8080), Handler))
print("ready", flush=True)
while True:
    time.sleep(3600)
