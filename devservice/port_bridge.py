#!/usr/bin/env python3
"""Makes a loopback port of this network namespace reachable from another one: listens on
127.0.0.1:PORT of the namespace OUTER_FD refers to (an open /proc/PID/ns/net), and carries every
connection to 127.0.0.1:PORT here. Runs until ended by its pid.
usage: port_bridge.py OUTER_FD PORT"""

import ctypes
import os
import socket
import sys
import threading

CLONE_NEWNET = 0x40000000


def set_network_namespace(libc, fd: int) -> None:
    if libc.setns(fd, CLONE_NEWNET) != 0:
        error = ctypes.get_errno()
        raise OSError(error, f"setns: {os.strerror(error)}")


def pump(source: socket.socket, sink: socket.socket) -> None:
    try:
        while data := source.recv(65536):
            sink.sendall(data)
        sink.shutdown(socket.SHUT_WR)
    except OSError:
        pass
    finally:
        source.close()
        sink.close()


def carry(client: socket.socket, port: int) -> None:
    try:
        upstream = socket.create_connection(("127.0.0.1", port), timeout=10)
        upstream.settimeout(None)
    except OSError:
        client.close()
        return
    # Each side gets a duplicate, so either direction can close its own when done.
    threading.Thread(target=pump, args=(client, upstream.dup()), daemon=True).start()
    pump(upstream, client.dup())


def main() -> int:
    outer_fd, port = int(sys.argv[1]), int(sys.argv[2])
    libc = ctypes.CDLL(None, use_errno=True)
    here = os.open("/proc/self/ns/net", os.O_RDONLY)
    # The listening socket belongs to the namespace it was made in; then back here for the rest.
    try:
        set_network_namespace(libc, outer_fd)
        listener = socket.create_server(("127.0.0.1", port))
        set_network_namespace(libc, here)
    except OSError as error:
        print(f"port bridge: cannot listen on 127.0.0.1:{port} outside: {error}", file=sys.stderr)
        return 1
    finally:
        os.close(here)
        os.close(outer_fd)
    print("ready", flush=True)
    while True:
        client, _ = listener.accept()
        threading.Thread(target=carry, args=(client, port), daemon=True).start()


if __name__ == "__main__":
    try:
        sys.exit(main())
    except KeyboardInterrupt:
        sys.exit(130)
