#!/usr/bin/env python3
# Writes the seed files of the particle_file and trail_file fuzz targets: particle systems at
# versions 1, 2, 13, 14 and 17 with every emission shape, and two polygon trails.
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def header(version):
    return struct.pack('<I', 3) + b'QvX' + bytes([version])


def string(text):
    return struct.pack('<I', len(text)) + text


def particle_system(version, shape, flags):
    out = struct.pack('<IB', flags, shape)
    if version >= 3:
        out += struct.pack('<3f', 0.5, 2.0, 0.0)
    out += struct.pack('<H', 64) + bytes([200, 128, 128, 64, 40, 64]) + struct.pack('<bBb', 12, 64, 20)
    out += bytes([85, 170]) + struct.pack('<4I', 0xFFFF22FF, 0xFF2222FF, 0x222222FF, 0)
    out += struct.pack('<4f', 0.1, 1.0, 0.5, 0.0) + string(b'')
    if version >= 4:
        out += struct.pack('<f', 1.0)
    if version >= 5:
        out += bytes([0, 30, 64])
    if version >= 6:
        out += bytes([127])
    if version >= 7:
        out += bytes([128])
    if version >= 8:
        out += struct.pack('<f', 0.5)
    if version >= 9:
        out += struct.pack('<f', 1.0)
    if version >= 10:
        out += bytes([2, 2])
    if version >= 11:
        out += bytes([128])
    if version >= 12:
        out += struct.pack('<3f', 1.0, -0.25, 1.0)
    if version >= 13:
        out += struct.pack('<f', 1.0)
    if version >= 15:
        out += struct.pack('<3f', 0.0, 1.0, 0.0)
    if version >= 16:
        out += struct.pack('<f', 8.0)
    return header(version) + out


def trail(points, flags):
    out = struct.pack('<IHfBf', flags, points, 1.0, 127, 0.1)
    out += struct.pack('<3I', 0x80808080, 0x80808040, 0x80808000) + struct.pack('<f', 0.0) + string(b'')
    return header(1) + out


def write(folder, name, data):
    with open(os.path.join(HERE, folder, name), 'wb') as f:
        f.write(data)


for version in (1, 2, 13, 14, 17):
    for shape in range(6):
        flags = 0x4 | (0x2 if shape % 2 else 0) | 0x4000 | (0x20000 if shape == 5 else 0)
        write('particle_file', 'v%d_shape%d.par' % (version, shape), particle_system(version, shape, flags))
write('trail_file', 'steady.tra', trail(32, 0x4))
write('trail_file', 'ring5.tra', trail(5, 0x7))
