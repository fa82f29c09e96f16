#!/usr/bin/env python3
# Writes the seeds of the material_file fuzz target: a selector byte (version = (byte & 0x3F) % 24; bit 0x40
# refuses multitexture, bit 0x80 refuses normal and specular maps) followed by a material body.
import os
import struct

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "material_file")
os.makedirs(here, exist_ok=True)


def text(s):
    return struct.pack("<I", len(s)) + s


def wave(kind, base, amplitude=0.0, phase=0.0, frequency=0.0):
    return struct.pack("<I4f", kind, base, amplitude, phase, frequency)


def modifiers(version, mode, mask):
    b = b""
    if version >= 9:
        b += bytes([mode])
    if version >= 10:
        b += bytes([mask])
    return b + wave(0, 0.25) + wave(1, 0.0, 0.5, 0.0, 2.0) + wave(0, 2.0) + wave(0, 1.0) + wave(0, 0.0)


def body(version, flags, flags2, names, combine=3):
    b = struct.pack("<I", 0) if version <= 5 else bytes([combine - 1 if version in (6, 7) else combine])
    if version >= 14:
        b += struct.pack("<4f", 0.5, 1.0, 1.0, 1.0)
    b += struct.pack("<I", flags)
    if version >= 20:
        b += struct.pack("<I", flags2)
    b += bytes([0, 0, 0, 255, 63, 63, 63, 255, 127, 127, 127, 255, 0, 0, 0, 255])
    b += bytes([200, 100]) if version >= 12 else struct.pack("<2f", 0.5, 1.0)
    if version >= 11:
        b += bytes([9])
    if version >= 12:
        b += bytes([4])
    if version >= 15:
        b += bytes([77])
    if version >= 17:
        b += bytes([5])
    if version >= 16:
        b += struct.pack("<f", 0.0)
    if version >= 4:
        b += bytes([2, 3])
    for name in names:
        b += text(name)
    if version >= 7:
        if flags & 0x100:
            b += modifiers(version, 5, 3)
        if flags & 0x200:
            b += modifiers(version, 2, 12)
    if version >= 18:
        b += bytes([0x11, 0x22, 0x33, 0x44])
    if version >= 23:
        b += bytes([6])
    return b


# Map 0 texture, map 1 clip, normal texture, specular clip, both modifiers records.
rich = 0x1 | 0x40000 | 0x4 | 0x200000 | 0x100 | 0x200 | 0x800
for version in (3, 5, 6, 7, 11, 12, 18, 23):
    names = [b"A", b"B", b"A", b"B"]
    with open(os.path.join(here, "v%d_maps" % version), "wb") as out:
        out.write(bytes([version]) + body(version, rich, 0x121, names))
# Map 0 pixel map and map 1 movie (second flag word), on a device without multitexture.
with open(os.path.join(here, "v23_pixelmap_movie_refused"), "wb") as out:
    out.write(bytes([23 | 0x40]) + body(23, 0x800, 0x2 | 0x4 | 0x101, [b"A", b"Missing"]))
