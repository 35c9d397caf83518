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
import socket
import sys
from http import HTTPStatus
from http.server import BaseHTTPRequestHandler
from pathlib import Path
from urllib.parse import unquote, urlsplit

sys.path.insert(0, str(Path(__file__).resolve().parent))
from local_ca import ensure_ca, ensure_server_cert  # noqa: E402
from tls_http_server import TlsHttpServer, server_context  # noqa: E402

SOURCE_DIR = Path(__file__).resolve().parent.parent
# The installed service's certificates are made once, at install, and renewed by an upgrade.
SYSTEM_DAYS = 3650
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


def listening_server(args):
    """The server on the socket systemd handed over, or on a port of its own."""
    context = server_context(*certificate(args))
    if not args.socket_activated:
        return TlsHttpServer(("127.0.0.1", args.port), AssetHandler, context)
    # sd_listen_fds(3): the first passed socket is descriptor 3, meant for this process.
    if (os.environ.get("LISTEN_FDS") != "1" or
            os.environ.get("LISTEN_PID", str(os.getpid())) != str(os.getpid())):
        sys.exit("--socket-activated: no listening socket was handed over "
                 "(LISTEN_FDS=1 and LISTEN_PID of this process)")
    listener = socket.socket(fileno=3)
    server = TlsHttpServer(listener.getsockname()[:2], AssetHandler, context,
                           bind_and_activate=False)
    server.socket.close()
    server.socket = listener
    return server


def certificate(args):
    """(certificate, key) of the server: the given files, or made under the state folder."""
    if args.cert or args.key:
        if not (args.cert and args.key):
            sys.exit("--cert and --key go together")
        return args.cert, args.key
    ca = ensure_ca(args.state_dir)
    cert_key = ensure_server_cert(args.state_dir, ca)
    print(f"CA file: {Path(ca[0]).resolve()}", flush=True)
    return cert_key


def make_system_certificates(folder):
    """The CA and server certificate of the installed service, readable as the service needs:
    both certificates by everyone (the programs trust the CA file), the keys by root only."""
    ca = ensure_ca(folder, days=SYSTEM_DAYS)
    cert, _ = ensure_server_cert(folder, ca, days=SYSTEM_DAYS)
    os.chmod(folder, 0o755)
    for public in (ca[0], cert):
        os.chmod(public, 0o644)
    print(f"CA file: {Path(ca[0]).resolve()}", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=8443,
                        help="port on 127.0.0.1 (default 8443; 0 picks a free one)")
    parser.add_argument("--state-dir", type=Path, default=SOURCE_DIR / "build" / "asset-host",
                        help="where the CA and the server certificate are kept")
    parser.add_argument("--assets", type=Path, default=SOURCE_DIR / "assets",
                        help="folder to serve (default: assets/ of the source tree)")
    parser.add_argument("--cert", type=Path, help="serve with this certificate (and --key)")
    parser.add_argument("--key", type=Path, help="the private key of --cert")
    parser.add_argument("--socket-activated", action="store_true",
                        help="serve on the listening socket systemd hands over (descriptor 3)")
    parser.add_argument("--make-certificates", type=Path, metavar="DIR",
                        help="make the installed service's CA and certificate in DIR, and exit")
    args = parser.parse_args()

    if args.make_certificates:
        make_system_certificates(args.make_certificates)
        return 0
    AssetHandler.root = args.assets.resolve()
    server = listening_server(args)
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
