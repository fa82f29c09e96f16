#!/usr/bin/env python3
"""Writes small HUD template files (versions 12 and 1) as seeds for the hud_template target."""
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "hud_template")


def s(text):
    data = text.encode()
    return struct.pack("<I", len(data)) + data


def section(body):
    return struct.pack("<I", len(body)) + body


def common(name, kind, parent, version):
    b = s(name) + bytes([kind]) + s(parent) + struct.pack("<I", 3)
    if version >= 5:
        b += bytes([0])
    b += struct.pack("<6f", 0.0, 0.0, 1.0, 0.5, 7.0, 0.0) + bytes([255, 0])
    if version >= 7:
        b += bytes([0])
    b += bytes([0, 127])
    if version >= 4:
        b += struct.pack("<f", 0.05)
    b += struct.pack("<3I", 0x444444CC, 0xFFFFFFFF, 0x000000FF) + s("")
    if version >= 11:
        b += struct.pack("<4f", 0, 0, 1, 1) + bytes([1, 1])
    if version >= 2:
        b += s("Go") + s("") + s("Go") + s("")
    return b


def text_layout(version):
    b = struct.pack("<2f", 0.5, 0.05)
    if version >= 8:
        b += struct.pack("<f", 0.05)
    b += bytes([0])
    if version >= 11:
        b += bytes([0])
    if version >= 12:
        b += bytes([0])
    return b


def template(version):
    button = common("Menu.Ok", 2, "Menu", version) + s("OK") + text_layout(version) + bytes([1, 1])
    if version >= 1:
        button += s("")
    if version >= 3:
        button += s("Go")
    if version >= 1:
        button += s("Go")
    slider = common("Slider", 11, "Menu", version) + bytes([0]) + struct.pack("<3h", 0, 255, 500) + s("Go") + s("")
    menu = common("Menu", 1, "", version)
    elements = struct.pack("<I", 3) + menu + button + slider
    lines = ["<4><4,4>Menu<3,1>1", "<13><1,4>1000", "<13><2,5>hello<8,1>3<6,2>Go<5,4>Tick"]
    action = s("Go") + struct.pack("<H", len(lines)) + b"".join(s(line) for line in lines)
    if version >= 9:
        action += s("")
    actions = struct.pack("<H", 1) + action
    timers = struct.pack("<H", 1) + s("Tick") + struct.pack("<I", 100) + s("Go")
    body = section(s("Go")) + section(elements) + section(actions) + section(timers)
    return s("QvX") + bytes([version]) + body


os.makedirs(HERE, exist_ok=True)
for version in (12, 1):
    with open(os.path.join(HERE, "menu_v%d.hud" % version), "wb") as out:
        out.write(template(version))
