#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""An HTTP server on 127.0.0.1 that answers as a hostile one would. It prints its port, then serves each
connection on a thread of its own until the client goes. Paths:

  /status/CODE/endless     CODE with no length and a body that never ends
  /drip/LENGTH             200 announcing LENGTH bytes, then one byte a second (DRIP_INTERVAL overrides)
  /length/SAID/SENT        200 announcing SAID bytes, sending SENT, then closing
  /length/SAID/endless     200 announcing SAID bytes, sending without end
"""
import os
import socket
import sys
import threading
import time

CHUNK = b"x" * 65536
DRIP_INTERVAL = float(os.environ.get("DRIP_INTERVAL", "1"))


def endless(connection):
    while True:
        connection.sendall(CHUNK)


def serve(connection):
    with connection:
        request = b""
        while b"\r\n\r\n" not in request:
            data = connection.recv(4096)
            if not data:
                return
            request += data
        parts = request.split(b" ")[1].decode().strip("/").split("/")
        try:
            if parts[0] == "status" and parts[2] == "endless":
                connection.sendall(b"HTTP/1.1 %s Hostile\r\nConnection: close\r\n\r\n" % parts[1].encode())
                endless(connection)
            elif parts[0] == "drip":
                connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %s\r\n\r\n" % parts[1].encode())
                for _ in range(int(parts[1])):
                    connection.sendall(b"x")
                    time.sleep(DRIP_INTERVAL)
            elif parts[0] == "length":
                connection.sendall(b"HTTP/1.1 200 OK\r\nContent-Length: %s\r\nConnection: close\r\n\r\n"
                                   % parts[1].encode())
                if parts[2] == "endless":
                    endless(connection)
                sent = int(parts[2])
                while sent > 0:
                    connection.sendall(CHUNK[: min(sent, len(CHUNK))])
                    sent -= len(CHUNK)
            else:
                connection.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")
        except OSError:
            pass  # the client gave up: that is what these answers are for


def main():
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(16)
    print(server.getsockname()[1], flush=True)
    while True:
        connection, _ = server.accept()
        threading.Thread(target=serve, args=(connection,), daemon=True).start()


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        sys.exit(0)
