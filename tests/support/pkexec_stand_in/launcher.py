"""The root side of the pkexec stand-in: on an abstract socket NAME (private to the network
namespace), starts HELPER as root on each socket handed over, with the caller's user in
PKEXEC_UID and nothing else in its environment, as pkexec starts it. Always HELPER, whatever the
caller asked for. Prints "ready" once it listens.
usage: launcher.py NAME HELPER"""
import os
import socket
import struct
import subprocess
import sys

name, helper = sys.argv[1], sys.argv[2]
listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
listener.bind("\0" + name)
listener.listen(4)
print("ready", flush=True)
while True:
    caller, _ = listener.accept()
    with caller:
        _, fds, _, _ = socket.recv_fds(caller, 4096, 1)
        if not fds:
            caller.send(b"127")
            continue
        _, uid, _ = struct.unpack("3i", caller.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED, struct.calcsize("3i")))
        subprocess.Popen([helper], stdin=fds[0], stdout=subprocess.DEVNULL, env={"PKEXEC_UID": str(uid)})
        os.close(fds[0])
        caller.send(b"0")
