#!/usr/bin/env python3
# Writes the seed inputs of the kwbin_frames fuzz target: a first byte of flags (bit 0 this
# device's own connection, bit 1 admitted, bit 2 version 2), then frames as a peer sends them.
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "kwbin_frames")


def frame(kind, user, target, payload=b"", magic=b"SMS3"):
    return magic + kind.encode() + struct.pack("<III", len(payload), user, target) + payload


def record(kind, target):
    body = bytes([kind]) + struct.pack("<II", target, 2) + b"M\0" + bytes([1, 9]) + struct.pack("<I", 5) + b"onHi\0"
    return struct.pack("<H", len(body)) + body


enter = struct.pack("<II", 0, 8) + b"Default\0"
seeds = {
    "join": bytes([3]) + frame("T", 1, 4096, bytes([2]) + struct.pack("<I", 0)) + frame("T", 1, 4, struct.pack("<I", 0))
    + frame("T", 7, 1, enter),
    "client": bytes([1]) + frame("Y", 1, 4096, bytes([2, 0x55]) + struct.pack("<II", 1, 12))
    + frame("Y", 1, 4, struct.pack("<II", 1, 8) + b"Default\0" + struct.pack("<I", 2) + bytes([0x55]) + struct.pack("<I", 9)),
    "messages": bytes([2]) + frame("M", 7, 9, record(17, 9)) + frame("B", 7, 3, record(34, 3)) + frame("C", 7, 0, record(17, 0)),
    "voice": bytes([2]) + frame("N", 9, 0, struct.pack("<IHBB", 4, 8000, 1, 0) + b"\x01\x02\x03\x04")
    + frame("T", 9, 64, struct.pack("<III", 0, 1, 9)),
    "scenes": bytes([3]) + frame("S", 9, 16, struct.pack("<I", 3)) + frame("S", 9, 32) + frame("S", 9, 256)
    + frame("S", 9, 512) + frame("S", 9, 2) + frame("Y", 9, 1024),
}
os.makedirs(here, exist_ok=True)
for name, data in seeds.items():
    with open(os.path.join(here, name), "wb") as out:
        out.write(data)
