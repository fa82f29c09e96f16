#!/usr/bin/python3
# Writes the seeds of the font_file fuzz target: font files of each kind and version, the
# dynamic ones carrying a few glyphs of DejaVu Sans cut down with fontTools (python3-fonttools,
# fonts-dejavu-core), so that FreeType meets a real font inside a small file.
import io
import os
import struct

from fontTools import subset
from fontTools.ttLib import TTFont

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "font_file")
os.makedirs(here, exist_ok=True)


def small_font():
    font = TTFont("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
    options = subset.Options()
    options.layout_features = []
    options.name_IDs = []
    options.hinting = False
    subsetter = subset.Subsetter(options)
    subsetter.populate(text="Ag 1.5\u20ac\u0644\u0627W")
    subsetter.subset(font)
    out = io.BytesIO()
    font.save(out)
    return out.getvalue()


def header(version):
    return struct.pack("<I", 3) + b"QvX" + bytes([version])


def body(kind, script, flags, version, page=512, names=b"", data=b"", texture=b"", scale=1.0):
    b = struct.pack("<II", kind | script << 8, flags)
    if kind == 3:
        if version >= 3:
            b += struct.pack("<H", page)
        if flags & 1:
            b += struct.pack("<I", len(names)) + names
        else:
            b += struct.pack("<I", len(data)) + data
    elif kind in (1, 2):
        b += struct.pack("<I", len(texture)) + texture
        if version >= 2:
            b += bytes(range(256))
    if version >= 4:
        b += struct.pack("<f", scale)
    return b


ttf = small_font()
seeds = {
    "texture_v1": header(1) + body(1, 0, 0, 1, texture=b"Glyphs"),
    "texture_arabic_v4": header(4) + body(1, 6, 0, 4, texture=b"Glyphs", scale=0.8),
    "digits_v2": header(2) + body(2, 0xFF, 0, 2, texture=b""),
    "dynamic_v4": header(4) + body(3, 0xFF, 0, 4, page=64, data=ttf),
    "dynamic_v2": header(2) + body(3, 0xFF, 0, 2, data=ttf),
    "system_v3": header(3) + body(3, 0xFF, 1, 3, page=32, names=b"Arial, Helvetica"),
}
for name, data in seeds.items():
    with open(os.path.join(here, name + ".fnt"), "wb") as f:
        f.write(data)
