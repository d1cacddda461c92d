# SPDX-License-Identifier: GPL-3.0-or-later
"""A session bus that takes every client in and answers its Hello, then answers nothing more: a bus daemon
that stalls once a client is connected.

Usage: stalling_bus.py SOCKET_PATH. Listens there, prints its D-Bus address on one line, serves until killed."""

import os
import socket
import struct
import sys
import threading


def marshal_field(code, signature, value):
    """One header field (a struct (yv)), without its leading alignment."""
    out = bytes([code, 1]) + signature.encode() + b"\0"
    if signature == "u":
        return out + struct.pack("<I", value)
    if signature == "g":
        return out + bytes([len(value)]) + value.encode() + b"\0"
    return out + struct.pack("<I", len(value)) + value.encode() + b"\0"


def hello_reply(reply_serial, unique_name):
    fields = b""
    for field in (marshal_field(5, "u", reply_serial), marshal_field(6, "s", unique_name),
                  marshal_field(7, "s", "org.freedesktop.DBus"), marshal_field(8, "g", "s")):
        fields += b"\0" * (-len(fields) % 8) + field
    body = struct.pack("<I", len(unique_name)) + unique_name.encode() + b"\0"
    header = b"l" + bytes([2, 0, 1]) + struct.pack("<III", len(body), 1, len(fields)) + fields
    return header + b"\0" * (-len(header) % 8) + body


def receive(connection, buffer, count):
    while len(buffer) < count:
        data = connection.recv(4096)
        if not data:
            raise EOFError
        buffer += data
    return buffer


def serve(connection, number):
    try:
        buffer = b""
        # The authentication conversation, line by line, up to BEGIN.
        while True:
            while b"\r\n" not in buffer:
                buffer = receive(connection, buffer, len(buffer) + 1)
            line, buffer = buffer.split(b"\r\n", 1)
            line = line.lstrip(b"\0")
            if line.startswith(b"AUTH"):
                connection.sendall(b"OK " + b"0123456789abcdef" * 2 + b"\r\n")
            elif line.startswith(b"NEGOTIATE_UNIX_FD"):
                connection.sendall(b"AGREE_UNIX_FD\r\n")
            elif line.startswith(b"BEGIN"):
                break
            else:
                connection.sendall(b"ERROR\r\n")
        # The first message is always Hello.
        buffer = receive(connection, buffer, 16)
        endian = "<" if buffer[0:1] == b"l" else ">"
        body_length, serial, fields_length = struct.unpack(endian + "III", buffer[4:16])
        connection.sendall(hello_reply(serial, f":1.{number}"))
        # Everything after it is read and left unanswered.
        while connection.recv(4096):
            pass
    except (EOFError, OSError):
        pass
    finally:
        connection.close()


def main():
    path = sys.argv[1]
    server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    server.bind(path)
    server.listen(16)
    print(f"unix:path={path}", flush=True)
    number = 0
    while True:
        connection, _ = server.accept()
        number += 1
        threading.Thread(target=serve, args=(connection, number), daemon=True).start()


if __name__ == "__main__":
    main()
