"""HTTPS server for the tests, on 127.0.0.1 and a free port.

    https_test_server.py STATE_DIR [--announce FILE] [NAME ...]

Makes a CA and a server certificate for NAMEs (default 127.0.0.1 and localhost) in STATE_DIR,
plus an unrelated CA that did not sign it, then prints "key value" lines (port, ca_file,
unrelated_ca_file) and "ready", to standard output or, with --announce, to FILE (for a test
under wine, which cannot read a Linux child's pipe). It stops when its standard input closes
or when STATE_DIR is removed.

Routes:
    /_test/status/N               status N, short text body
    /_test/redirect?to=PATH       302 to https://HOST:PORT/PATH
    /_test/redirect-http?to=PATH  302 to http://HOST:PORT/PATH
    /_test/stall                  reads the request, then answers nothing
    /_test/bytes?n=N&length=0|1   N bytes, with a Content-Length header or delimited by close
    /_test/gate?name=G&to=PATH    once the file STATE_DIR/gates/G exists, answers as PATH does
    anything else                 the file STATE_DIR/root/PATH with 200, else 404
"""

import os
import sys
import threading
import time
from http import HTTPStatus
from http.server import BaseHTTPRequestHandler
from pathlib import Path
from urllib.parse import parse_qs, unquote, urlsplit

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))
from local_ca import ensure_ca, ensure_server_cert  # noqa: E402
from tls_http_server import TlsHttpServer, server_context  # noqa: E402

stopping = threading.Event()


class Handler(BaseHTTPRequestHandler):
    root = Path()
    gates = Path()

    def log_message(self, format, *args):
        pass

    def answer(self, status, body=b"", content_type="text/plain", headers=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def redirect(self, scheme, query):
        target = query.get("to", ["/"])[0]
        host, port = self.server.server_address[:2]
        self.answer(HTTPStatus.FOUND, b"moved",
                    headers=[("Location", f"{scheme}://{host}:{port}{target}")])

    def send_bytes(self, query):
        count = int(query.get("n", ["0"])[0])
        with_length = query.get("length", ["1"])[0] == "1"
        self.send_response(HTTPStatus.OK)
        self.send_header("Content-Type", "application/octet-stream")
        if with_length:
            self.send_header("Content-Length", str(count))
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        chunk = b"x" * 65536
        while count > 0:
            part = chunk[:count]
            try:
                self.wfile.write(part)
            except OSError:
                return  # the client gave up, as it should past its limit
            count -= len(part)

    def do_GET(self):
        self.serve(self.path)

    def wait_for_gate(self, name):
        gate = self.gates / name
        while not gate.exists() and not stopping.is_set():
            time.sleep(0.005)

    def serve(self, target):
        url = urlsplit(target)
        path, query = unquote(url.path), parse_qs(url.query)
        if path == "/_test/gate":
            self.wait_for_gate(query["name"][0])
            self.serve(query["to"][0])
        elif path.startswith("/_test/status/"):
            status = int(path.rsplit("/", 1)[1])
            self.answer(status, f"status {status}".encode())
        elif path == "/_test/redirect":
            self.redirect("https", query)
        elif path == "/_test/redirect-http":
            self.redirect("http", query)
        elif path == "/_test/stall":
            stopping.wait(120)
            self.close_connection = True
        elif path == "/_test/bytes":
            self.send_bytes(query)
        else:
            target = (self.root / path.lstrip("/")).resolve()
            if target.is_relative_to(self.root) and target.is_file():
                self.answer(HTTPStatus.OK, target.read_bytes(), "application/octet-stream")
            else:
                self.answer(HTTPStatus.NOT_FOUND, b"not found")


def announce(lines, announce_file):
    if announce_file is None:
        print("\n".join(lines), flush=True)
        return
    # Whole at once under its final name, so a reader never sees half of it.
    partial = announce_file.with_name(announce_file.name + ".partial")
    partial.write_text("".join(line + "\n" for line in lines))
    partial.replace(announce_file)


def wait_until_stopped(state_dir, watch_stdin):
    # A test under wine that dies leaves the folder behind; no server outlives a test's limit.
    deadline = None if watch_stdin else time.monotonic() + 600
    if watch_stdin:
        # Until the test closes our standard input (or dies); the folder is watched beside it.
        threading.Thread(target=lambda: (sys.stdin.buffer.read(), stopping.set()),
                         daemon=True).start()
    while not stopping.is_set():
        if not state_dir.is_dir() or (deadline and time.monotonic() > deadline):
            stopping.set()
        stopping.wait(0.2)


def main():
    state_dir = Path(sys.argv[1])
    rest = sys.argv[2:]
    announce_file = None
    if rest[:1] == ["--announce"]:
        announce_file = Path(rest[1])
        rest = rest[2:]
        # Started so by a Windows test under wine, with that test's own output: a server still
        # ending its connections after the test would hold that output open, and ctest waits
        # for it. Its remarks (a refused handshake) go nowhere instead.
        nowhere = os.open(os.devnull, os.O_WRONLY)
        os.dup2(nowhere, 1)
        os.dup2(nowhere, 2)
        os.close(nowhere)
    names = tuple(rest) or ("127.0.0.1", "localhost")
    ca = ensure_ca(state_dir, "ca", "Test CA")
    unrelated_ca, _ = ensure_ca(state_dir, "unrelated-ca", "Unrelated test CA")
    cert, key = ensure_server_cert(state_dir, ca, names)
    Handler.root = (state_dir / "root").resolve()
    Handler.root.mkdir(exist_ok=True)
    Handler.gates = (state_dir / "gates").resolve()
    Handler.gates.mkdir(exist_ok=True)

    server = TlsHttpServer(("127.0.0.1", 0), Handler, server_context(cert, key))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    announce([f"port {server.server_address[1]}",
              f"ca_file {Path(ca[0]).resolve()}",
              f"unrelated_ca_file {Path(unrelated_ca).resolve()}",
              "ready"], announce_file)

    wait_until_stopped(state_dir, watch_stdin=announce_file is None)
    server.shutdown()
    server.server_close()


if __name__ == "__main__":
    main()
