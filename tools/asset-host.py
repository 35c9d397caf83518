#!/usr/bin/env python3
"""Serves assets/ over HTTPS on 127.0.0.1 for development and demos.

On first use it makes a local CA and a server certificate for 127.0.0.1 and localhost under
the state folder (default: build/asset-host/ in the source tree) and prints the CA file. Point
the build at it:

    tools/asset-host.py &
    cmake --preset default -DASSET_CA_FILE=$PWD/build/asset-host/ca.pem

Only regular files under assets/ are served, to GET and HEAD; there are no directory listings.
Needs Python 3 and the openssl command-line tool, nothing else.
"""

import argparse
import os
import sys
from http import HTTPStatus
from http.server import BaseHTTPRequestHandler
from pathlib import Path
from urllib.parse import unquote, urlsplit

sys.path.insert(0, str(Path(__file__).resolve().parent))
from local_ca import ensure_ca, ensure_server_cert  # noqa: E402
from tls_http_server import TlsHttpServer, server_context  # noqa: E402

SOURCE_DIR = Path(__file__).resolve().parent.parent
CONTENT_TYPES = {".png": "image/png", ".mp3": "audio/mpeg"}


class AssetHandler(BaseHTTPRequestHandler):
    root = SOURCE_DIR / "assets"
    server_version = "morvishware-asset-host"
    sys_version = ""

    def resolve(self):
        """The file the request names, or None when it is not a regular file under root."""
        path = unquote(urlsplit(self.path).path)
        if "\0" in path:
            return None
        target = (self.root / path.lstrip("/")).resolve()
        if not target.is_relative_to(self.root) or not target.is_file():
            return None
        return target

    def send_file(self, with_body):
        target = self.resolve()
        if target is None:
            self.send_error(HTTPStatus.NOT_FOUND)
            return
        data = target.read_bytes()
        self.send_response(HTTPStatus.OK)
        self.send_header("Content-Type",
                         CONTENT_TYPES.get(target.suffix.lower(), "application/octet-stream"))
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if with_body:
            self.wfile.write(data)

    def do_GET(self):
        self.send_file(True)

    def do_HEAD(self):
        self.send_file(False)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=8443,
                        help="port on 127.0.0.1 (default 8443; 0 picks a free one)")
    parser.add_argument("--state-dir", type=Path, default=SOURCE_DIR / "build" / "asset-host",
                        help="where the CA and the server certificate are kept")
    parser.add_argument("--assets", type=Path, default=SOURCE_DIR / "assets",
                        help="folder to serve (default: assets/ of the source tree)")
    args = parser.parse_args()

    AssetHandler.root = args.assets.resolve()
    ca = ensure_ca(args.state_dir)
    cert, key = ensure_server_cert(args.state_dir, ca)
    server = TlsHttpServer(("127.0.0.1", args.port), AssetHandler, server_context(cert, key))
    print(f"CA file: {Path(ca[0]).resolve()}", flush=True)
    print(f"Serving {AssetHandler.root} at https://127.0.0.1:{server.server_address[1]}",
          flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    sys.exit(main())
