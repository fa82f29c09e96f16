#!/usr/bin/env python3
"""Name server for the player's network-reach tests.

Listens on UDP 127.0.0.1 (port 0), prints its port on the first line of its output and runs
until its input closes. Every A query is answered 127.0.0.1, any other query with no address.
"""
import socket
import struct
import sys
import threading


def answer(query):
    if len(query) < 12:
        return None
    ident, _flags, count = struct.unpack(">HHH", query[:6])
    at = 12
    while at < len(query) and query[at] != 0:
        at += 1 + query[at]
    end = at + 5
    if count != 1 or end > len(query):
        return None
    question = query[12:end]
    qtype = struct.unpack(">H", query[at + 1 : at + 3])[0]
    answers = 1 if qtype == 1 else 0
    reply = struct.pack(">HHHHHH", ident, 0x8180, 1, answers, 0, 0) + question
    if answers:
        reply += struct.pack(">HHHIH", 0xC00C, 1, 1, 60, 4) + socket.inet_aton("127.0.0.1")
    return reply


def main():
    server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    server.bind(("127.0.0.1", 0))
    print(server.getsockname()[1], flush=True)

    def serve():
        while True:
            query, client = server.recvfrom(4096)
            reply = answer(query)
            if reply is not None:
                server.sendto(reply, client)

    threading.Thread(target=serve, daemon=True).start()
    sys.stdin.read()


if __name__ == "__main__":
    main()
