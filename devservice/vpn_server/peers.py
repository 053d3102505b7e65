"""The local VPN server's peers in its namespace; each prints "ready" once it listens and runs
until the server ends it by its pid:
  peers.py tls ADDRESS PORT CERT KEY   a TLS 1.3 server, the REALITY handshake target
  peers.py http ADDRESS PORT           an HTTP server answering every GET with the caller's address
"""

import http.server
import socketserver
import ssl
import sys


class EchoAddress(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = self.client_address[0].encode("ascii")
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, format, *args):
        sys.stderr.write("http: %s %s\n" % (self.client_address[0], format % args))


class TlsTarget(socketserver.BaseRequestHandler):
    """Completes the handshake and answers nothing; REALITY only borrows the handshake."""

    def handle(self):
        try:
            with self.server.context.wrap_socket(self.request, server_side=True) as tls:
                tls.settimeout(10)
                tls.recv(1)
        except (OSError, ssl.SSLError):
            pass


class ThreadingServer(socketserver.ThreadingMixIn, socketserver.TCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main() -> None:
    kind, address, port = sys.argv[1], sys.argv[2], int(sys.argv[3])
    if kind == "tls":
        server = ThreadingServer((address, port), TlsTarget)
        server.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        server.context.minimum_version = ssl.TLSVersion.TLSv1_3
        server.context.load_cert_chain(sys.argv[4], sys.argv[5])
    elif kind == "http":
        server = http.server.ThreadingHTTPServer((address, port), EchoAddress)
    else:
        sys.exit(f"unknown peer {kind}")
    print("ready", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
