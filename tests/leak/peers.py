#!/usr/bin/env python3
"""Peers of the leak test, IP literals only.

  peers.py dns ADDRESS ANSWER   a name server on ADDRESS:53 (UDP) answering every A query with ANSWER
  peers.py http6 ADDRESS PORT   an HTTP server on an IPv6 address answering with the caller's address
  peers.py probe WEB4 WEB6      one round of probes from a client; prints what answered as JSON:
                                a lookup through the system resolver, a query straight to 8.8.8.8,
                                HTTP to WEB4 and to [WEB6]
"""
import http.server
import json
import socket
import struct
import subprocess
import sys
import threading


def dns_answer(query: bytes, answer: str) -> bytes:
    ident, _flags, qdcount = struct.unpack("!HHH", query[:6])
    question_end = 12
    while query[question_end] != 0:
        question_end += query[question_end] + 1
    question = query[12:question_end + 5]
    qtype = struct.unpack("!H", query[question_end + 1:question_end + 3])[0]
    header = struct.pack("!HHHHHH", ident, 0x8180, 1, 1 if qtype == 1 else 0, 0, 0)
    record = b"\xc0\x0c" + struct.pack("!HHIH", 1, 1, 60, 4) + socket.inet_aton(answer) if qtype == 1 else b""
    return header + question + record


def serve_dns(address: str, answer: str) -> None:
    server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    server.bind((address, 53))
    print("ready", flush=True)
    while True:
        query, peer = server.recvfrom(2048)
        try:
            server.sendto(dns_answer(query, answer), peer)
        except (IndexError, struct.error):
            pass


class EchoAddress(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = self.client_address[0].encode()
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, format, *args):
        pass


class Server6(http.server.ThreadingHTTPServer):
    address_family = socket.AF_INET6


def dns_query(name: str) -> bytes:
    labels = b"".join(bytes([len(p)]) + p.encode() for p in name.split("."))
    return struct.pack("!HHHHHH", 0x1234, 0x0100, 1, 0, 0, 0) + labels + b"\x00" + struct.pack("!HH", 1, 1)


def probe(web4: str, web6: str) -> dict:
    results = {}

    def system_lookup():
        done = subprocess.run(["getent", "ahostsv4", "probe.korven.test"], capture_output=True, text=True, timeout=5)
        results["system_dns"] = done.stdout.split()[0] if done.returncode == 0 and done.stdout else None

    def public_dns():
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            s.settimeout(1.5)
            try:
                s.sendto(dns_query("direct.korven.test"), ("8.8.8.8", 53))
                results["public_dns"] = len(s.recv(2048)) > 0
            except OSError:
                results["public_dns"] = None

    def http(key, url):
        done = subprocess.run(["curl", "-s", "--noproxy", "*", "--max-time", "2", url], capture_output=True, text=True)
        results[key] = done.stdout if done.returncode == 0 else None

    threads = [threading.Thread(target=t) for t in (system_lookup, public_dns)]
    threads += [threading.Thread(target=http, args=("http4", f"http://{web4}/")),
                threading.Thread(target=http, args=("http6", f"http://[{web6}]/"))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return results


def main() -> None:
    kind = sys.argv[1]
    if kind == "dns":
        serve_dns(sys.argv[2], sys.argv[3])
    elif kind == "http6":
        server = Server6((sys.argv[2], int(sys.argv[3])), EchoAddress)
        print("ready", flush=True)
        server.serve_forever()
    elif kind == "probe":
        print(json.dumps(probe(sys.argv[2], sys.argv[3])), flush=True)
    else:
        sys.exit(f"unknown peer {kind}")


if __name__ == "__main__":
    main()
