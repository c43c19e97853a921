#!/usr/bin/env python3
"""Writes Twinnel.ico: two folders side by side (local, remote) joined by a double arrow, at 32x32 and
16x16 in the 16-colour palette. Run it again after changing the picture: python3 make_icon.py"""
import struct

# The standard 16-colour palette (index: R, G, B).
PALETTE = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
           (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255), (255, 0, 255),
           (0, 255, 255), (255, 255, 255)]
CLEAR, BLACK, NAVY, TEAL, YELLOW, WHITE = None, 0, 4, 6, 11, 15


def picture(n):
    """Rows top to bottom of colour indexes (None: transparent) for an n x n icon."""
    px = [[CLEAR] * n for _ in range(n)]
    s = n / 32.0

    def rect(x0, y0, x1, y1, colour):
        for y in range(int(y0 * s), max(int(y1 * s), int(y0 * s) + 1)):
            for x in range(int(x0 * s), max(int(x1 * s), int(x0 * s) + 1)):
                px[y][x] = colour

    def box(x0, y0, x1, y1, fill):
        rect(x0, y0, x1, y1, BLACK)
        rect(x0 + 1 / s, y0 + 1 / s, x1 - 1 / s, y1 - 1 / s, fill)

    box(1, 6, 14, 26, NAVY)     # local folder
    box(1, 3, 7, 7, NAVY)       # its tab
    box(18, 6, 31, 26, TEAL)    # remote folder
    box(25, 3, 31, 7, TEAL)
    rect(9, 15, 23, 17, YELLOW)  # the double arrow between them
    for i in range(4):
        rect(9 + i, 16 - i - 1, 10 + i, 17 + i + 1, YELLOW)
        rect(22 - i, 16 - i - 1, 23 - i, 17 + i + 1, YELLOW)
    return px


def image(n):
    px = picture(n)
    header = struct.pack('<IiiHHIIiiII', 40, n, 2 * n, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b''.join(struct.pack('BBBB', b, g, r, 0) for r, g, b in PALETTE)
    xor, andmask = b'', b''
    row_and_bytes = ((n + 31) // 32) * 4
    for row in reversed(px):  # bottom-up
        nibbles = [c if c is not None else 0 for c in row]
        xor += bytes((nibbles[i] << 4) | nibbles[i + 1] for i in range(0, n, 2)).ljust(((n * 4 + 31) // 32) * 4, b'\0')
        bits = 0
        for x, c in enumerate(row):
            if c is None:
                bits |= 1 << (row_and_bytes * 8 - 1 - x)
        andmask += bits.to_bytes(row_and_bytes, 'big')
    return header + palette + xor + andmask


def main():
    images = [image(32), image(16)]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for n, data in zip((32, 16), images):
        out += struct.pack('<BBBBHHII', n, n, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    with open('Twinnel.ico', 'wb') as f:
        f.write(out + b''.join(images))


if __name__ == '__main__':
    main()
