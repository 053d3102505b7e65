"""Uses the engine service as the program does: connects to SOCKET, starts the engine on the
document DOCUMENT with the file LOG as its standard error, prints the greeting and the answer,
then holds the connection until the helper goes.
usage: service_engine.py SOCKET DOCUMENT LOG"""
import socket
import sys

path, document, log = sys.argv[1:4]
connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
connection.connect(path)
reader = connection.makefile("rb")
print(reader.readline().decode().strip(), flush=True)
with open(document, "rb") as source:
    data = source.read()
with open(log, "wb") as sink:
    socket.send_fds(connection, [b"start %d\n" % len(data) + data], [sink.fileno()])
print(reader.readline().decode().strip(), flush=True)
reader.read()
