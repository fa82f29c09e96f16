#!/usr/bin/env python3
# An independent client of the binary multiplayer protocol: it joins the host at
# 127.0.0.7:PORT with application APP, checks the exact bytes of the answers, then sends
# malformed frames, each followed by a Ping whose Pong shows the host skipped it and lives.
# A frame longer than the host's limit must close the connection. Prints one line per step.
import socket
import struct
import sys
import time

port = int(sys.argv[1])
app = int(sys.argv[2])
# Each wait ends as soon as its answer comes; the bound is for a loaded machine.
WAIT = 30.0


def frame(kind, user, target, payload=b""):
    return b"SMS3" + kind + struct.pack("<III", len(payload), user, target) + payload


class Peer:
    def __init__(self):
        self.sock = socket.create_connection(("127.0.0.7", port), timeout=WAIT)
        self.data = b""

    def frames_until(self, wanted, seconds=None):
        """Reads frames until one has (kind, target, user) == wanted; returns all read."""
        got = []
        end = time.time() + (WAIT if seconds is None else seconds)
        while time.time() < end:
            while len(self.data) >= 17:
                length = struct.unpack_from("<I", self.data, 5)[0]
                if len(self.data) < 17 + length:
                    break
                raw = self.data[: 17 + length]
                self.data = self.data[17 + length :]
                kind = raw[4:5]
                user, target = struct.unpack_from("<II", raw, 9)
                got.append((kind, target, user, raw))
                if (kind, target, user) == wanted:
                    return got
            self.sock.settimeout(max(0.01, end - time.time()))
            try:
                chunk = self.sock.recv(65536)
            except socket.timeout:
                break
            if not chunk:
                return None
            self.data += chunk
        return got

    def alive(self, user):
        self.sock.sendall(frame(b"T", user, 256))
        got = self.frames_until((b"Y", 512, user))
        return got is not None and any(f[:3] == (b"Y", 512, user) for f in got)


peer = Peer()
peer.sock.sendall(frame(b"T", 1, 4096, bytes([2]) + struct.pack("<I", app)) + frame(b"T", 1, 4, struct.pack("<I", app)))
got = peer.frames_until((b"Y", 4, 1))
identify = [f[3] for f in got if f[:3] == (b"Y", 4096, 1)]
expected = frame(b"Y", 1, 4096, bytes([2, 0x55]) + struct.pack("<II", 1, 7))
print("identify", "exact" if identify == [expected] else "differs %r" % identify)
hello = [f[3] for f in got if f[:3] == (b"Y", 4, 1)]
sessions = struct.pack("<II", 1, 8) + b"Default\0" + struct.pack("<I", 1)
print("hello", "exact" if hello == [frame(b"Y", 1, 4, sessions)] else "differs %r" % hello)

enter = struct.pack("<II", app, 8) + b"Default\0"
malformed = [
    ("enter-short", frame(b"T", 7, 1, b"\x01\x02")),
    ("enter-name-past-end", frame(b"T", 7, 1, struct.pack("<II", app, 4000) + b"Def")),
    ("enter-name-unterminated", frame(b"T", 7, 1, struct.pack("<II", app, 3) + b"abc")),
    ("scene-short", frame(b"T", 7, 16, b"\x05")),
    ("diffusion-count-past-end", frame(b"T", 7, 64, struct.pack("<II", 0, 1000000))),
    ("voice-length-past-end", frame(b"N", 7, 0, struct.pack("<IHBB", 5000, 8000, 1, 0) + b"ab")),
    ("voice-short", frame(b"N", 7, 0, b"\x01")),
    ("message-short", frame(b"M", 7, 6, b"\x01")),
    ("scene-message-short", frame(b"B", 7, 5, b"\x01\x00\x22")),
    ("message-bad-record", frame(b"M", 7, 6, struct.pack("<HBII", 200, 17, 6, 90000) + b"x")),
    ("unknown-kind", frame(b"Q", 7, 1, b"zz")),
    ("unknown-code", frame(b"T", 7, 12345, b"zz")),
    ("garbage", b"\x00SM\xffSMS" * 5),
    ("identify-short", frame(b"T", 7, 4096, b"\x02")),
    ("hello-short", frame(b"T", 7, 4, b"\x01")),
    ("server-frame-from-client", frame(b"Y", 6, 1024)),
]
peer.sock.sendall(frame(b"T", 7, 1, enter))
peer.frames_until((b"Y", 1, 6))
for name, data in malformed:
    peer.sock.sendall(data)
    print(name, "skipped" if peer.alive(7) else "broke")

peer.sock.sendall(b"SMS3T" + struct.pack("<III", 0x7FFFFFFF, 7, 1))
print("oversized", "closed" if peer.frames_until((b"-", 0, 0)) is None else "open")
