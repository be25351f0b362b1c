#!/usr/bin/env python3
"""Draws the application icon and writes it as a Windows .ico holding seven
32-bit images (16, 24, 32, 48, 64, 128 and 256 pixels square) and, when a
second path is given, as a 512 x 512 PNG image (written by Pillow).

    make_icon.py OUT.ico [OUT.png]

The picture: a round dark-blue badge with a white sine wave across it, the
two tones of the modem, and a short antenna mast above the wave."""
import math
import struct
import sys

SIZES = [16, 24, 32, 48, 64, 128, 256]


def pixel(x, y, n, ss=4):
    """RGBA of the pixel centre (x, y) of an n x n image, anti-aliased by
    ss x ss supersampling."""
    acc = [0.0, 0.0, 0.0, 0.0]
    for sy in range(ss):
        for sx in range(ss):
            u = (x + (sx + 0.5) / ss) / n * 2 - 1   # -1 .. 1
            v = (y + (sy + 0.5) / ss) / n * 2 - 1
            r = math.hypot(u, v)
            if r > 0.96:
                continue
            color = (22, 58, 120)
            if r > 0.88:
                color = (230, 236, 245)
            else:
                wave = 0.32 * math.sin(u * math.pi * 1.6)
                stroke = 0.09 if n >= 32 else 0.14
                if abs(v - wave) < stroke:
                    color = (255, 255, 255)
                elif abs(u) < stroke * 0.6 and -0.7 < v < -0.2:
                    color = (255, 196, 40)
            for i in range(3):
                acc[i] += color[i]
            acc[3] += 255
    count = ss * ss
    alpha = acc[3] / count
    if alpha == 0:
        return (0, 0, 0, 0)
    covered = acc[3] / 255
    return tuple(int(acc[i] / covered) for i in range(3)) + (int(alpha),)


def dib(n):
    """BITMAPINFOHEADER + bottom-up BGRA pixels + AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = []
    for y in range(n - 1, -1, -1):
        row = bytearray()
        for x in range(n):
            r, g, b, a = pixel(x, y, n)
            row += bytes((b, g, r, a))
        rows.append(bytes(row))
    mask_row = ((n + 31) // 32) * 4
    return header + b"".join(rows) + bytes(mask_row * n)


def png(out, n=512):
    """The large picture for documents and shops; 2 x 2 supersampling is
    smooth enough at this size and keeps the drawing quick."""
    from PIL import Image
    pixels = bytearray()
    for y in range(n):
        for x in range(n):
            pixels += bytes(pixel(x, y, n, ss=2))
    Image.frombytes("RGBA", (n, n), bytes(pixels)).save(out, "PNG", optimize=True)


def main(out):
    images = [dib(n) for n in SIZES]
    data = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for n, img in zip(SIZES, images):
        dim = 0 if n == 256 else n
        data += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    data += b"".join(images)
    with open(out, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
    if len(sys.argv) > 2:
        png(sys.argv[2])
