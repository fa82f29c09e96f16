#!/usr/bin/env python3
# Writes the seeds of the ocean_section fuzz target: a selector byte (version 31 + byte % 14)
# followed by an ocean section body of that version.
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "ocean_section")
os.makedirs(here, exist_ok=True)


def body(version, present, grid, foam):
    b = struct.pack("<B3fH4f2f", present, 1.0, 0.5, -2.0, grid, 1.5, 2.0, 4.0, 0.2, 0.7071, 0.7071)
    b += bytes([0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0x60, 0x50, 0x40])  # surface and underwater fog colours
    b += struct.pack("<8f", 0.05, 0.1, 0.1, 1000.0, 0.05, 0.25, 8.0, 0.1)
    b += struct.pack("<I", len(foam)) + foam
    if version > 32:
        b += struct.pack("<f", 0.25)
    if version > 35:
        b += struct.pack("<f", 0.5)
    if version > 39:
        b += struct.pack("<H", 3)
    return b


for name, version, present, grid, foam in [
    ("v44_grid8_foam", 44, 1, 8, b"Foam"),
    ("v33_grid16", 33, 1, 16, b""),
    ("v31_none", 31, 0, 128, b""),
]:
    with open(os.path.join(here, name), "wb") as out:
        out.write(bytes([(version - 31) % 14]) + body(version, present, grid, foam))
