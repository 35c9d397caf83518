"""A threading HTTP server that speaks TLS, with the handshake done in each request's thread
so one silent client cannot hold up the others."""

import socket
import ssl
import sys
from http.server import ThreadingHTTPServer


def server_context(cert, key):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(str(cert), str(key))
    return context


class TlsHttpServer(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, address, handler, context, bind_and_activate=True):
        self.context = context
        super().__init__(address, handler, bind_and_activate)

    def finish_request(self, request, client_address):
        try:
            request.settimeout(60)
            tls = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError) as error:
            # A client that rejects our certificate ends up here; that is its right.
            print(f"TLS handshake with {client_address[0]} failed: {error}", file=sys.stderr)
            return
        try:
            self.RequestHandlerClass(tls, client_address, self)
        finally:
            try:
                tls.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            tls.close()

    def handle_error(self, request, client_address):
        print(f"request from {client_address[0]} failed: {sys.exc_info()[1]}", file=sys.stderr)
