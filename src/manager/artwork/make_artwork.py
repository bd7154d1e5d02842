#!/usr/bin/env python3
"""Draws the manager's own artwork: a gold waveform logo (31:20) and a dark
background with soft diagonal light. Run once; the PNGs are kept beside it."""
import math, struct, zlib

def write_png(path, width, height, row):
    raw = bytearray()
    for y in range(height):
        raw.append(0)
        raw += row(y)
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        out.write(chunk(b"IDAT", zlib.compress(bytes(raw), 9)))
        out.write(chunk(b"IEND", b""))

def logo():
    width, height = 2480, 1600
    bars = [(0.10, 0.20), (0.22, 0.45), (0.34, 0.80), (0.46, 0.38), (0.58, 0.66), (0.70, 0.30), (0.82, 0.52)]
    half = 0.035 * width
    gold = (237, 196, 120)
    def row(y):
        out = bytearray(width * 4)
        v = abs(y / height - 0.5) * 2
        for centre, extent in bars:
            if v > extent:
                continue
            cx = centre * width + 0.04 * width
            for x in range(int(cx - half), int(cx + half)):
                edge = max(0.0, min(1.0, (half - abs(x + 0.5 - cx)) / 6.0))
                out[4 * x:4 * x + 4] = bytes((*gold, int(255 * edge)))
        return bytes(out)
    write_png("logo.png", width, height, row)

def background():
    width, height = 2520, 1800
    def row(y):
        out = bytearray(width * 4)
        for x in range(0, width, 8):
            glow = math.exp(-(((x - 0.7 * width) / (0.45 * width)) ** 2 + ((y - 0.2 * height) / (0.5 * height)) ** 2))
            band = 0.5 + 0.5 * math.sin((x + y) / 180.0)
            r = int(27 + 40 * glow + 4 * band)
            g = int(25 + 30 * glow + 3 * band)
            b = int(22 + 14 * glow + 2 * band)
            out[4 * x:4 * x + 32] = bytes((r, g, b, 255)) * 8
        return bytes(out)
    write_png("background.png", width, height, row)

logo()
background()
