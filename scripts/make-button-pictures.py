#!/usr/bin/env python3
"""Draws the six 13 x 13 pictures of check and radio buttons into faces/images/:

    check_off.gif, check_on.gif, check_off_click.gif, radio_off.gif, radio_on.gif, radio_off_click.gif

A grey frame (square for check buttons, round for radio buttons) around a white field; "on" adds a
black tick or dot, "click" (pressed) fills the field light grey. Palette index 0 is transparent (the
corners of the round ones). The GIF is written by hand (no image library needed): every code is a
literal, with a clear code after every four, so the codes stay 4 bits wide.

Run from anywhere: python3 scripts/make-button-pictures.py
"""
import os
import struct

SIZE = 13
PALETTE = [
    (255, 255, 255),  # 0 transparent
    (128, 128, 128),  # 1 frame
    (255, 255, 255),  # 2 field
    (0, 0, 0),        # 3 mark
    (212, 212, 212),  # 4 pressed field
    (64, 64, 64),     # 5 inner shade of the frame
    (0, 0, 0),
    (0, 0, 0),
]


def square(pressed, on):
    px = [[2] * SIZE for _ in range(SIZE)]
    for i in range(SIZE):
        px[0][i] = px[SIZE - 1][i] = px[i][0] = px[i][SIZE - 1] = 1
    for i in range(1, SIZE - 1):
        px[1][i] = px[i][1] = 5
    if pressed:
        for y in range(2, SIZE - 1):
            for x in range(2, SIZE - 1):
                px[y][x] = 4
    if on:
        # A tick from (3, 6) down to (5, 8), then up to (9, 4), three pixels thick.
        for x, y in [(3, 5), (4, 6), (5, 7), (6, 6), (7, 5), (8, 4), (9, 3)]:
            for d in range(3):
                px[y + d][x] = 3
    return px


def round_(pressed, on):
    px = [[0] * SIZE for _ in range(SIZE)]
    c = (SIZE - 1) / 2.0
    for y in range(SIZE):
        for x in range(SIZE):
            d = ((x - c) ** 2 + (y - c) ** 2) ** 0.5
            if d <= 4.6:
                px[y][x] = 4 if pressed else 2
            elif d <= 5.4:
                px[y][x] = 5 if (x + y) < SIZE - 1 else 1
            elif d <= 6.3:
                px[y][x] = 1
            if on and d <= 2.3:
                px[y][x] = 3
    return px


def lzw_literals(pixels, min_code_size=3):
    """The image data sub-blocks: every pixel a literal code, a clear code after every four."""
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    width = min_code_size + 1
    codes = [clear]
    for i, p in enumerate(pixels):
        codes.append(p)
        if i % 4 == 3:
            codes.append(clear)
    codes.append(end)
    out, acc, bits = bytearray(), 0, 0
    for code in codes:
        acc |= code << bits
        bits += width
        while bits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            bits -= 8
    if bits:
        out.append(acc & 0xFF)
    data = bytearray([min_code_size])
    for i in range(0, len(out), 255):
        chunk = out[i:i + 255]
        data.append(len(chunk))
        data += chunk
    data.append(0)
    return bytes(data)


def gif(px):
    head = b"GIF89a" + struct.pack("<HHBBB", SIZE, SIZE, 0xF2, 0, 0)
    head += b"".join(bytes(c) for c in PALETTE)
    control = b"\x21\xF9\x04\x01\x00\x00\x00\x00"  # transparent index 0
    image = b"\x2C" + struct.pack("<HHHHB", 0, 0, SIZE, SIZE, 0)
    return head + control + image + lzw_literals([p for row in px for p in row]) + b"\x3B"


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = os.path.join(here, "..", "faces", "images")
    os.makedirs(folder, exist_ok=True)
    pictures = {
        "check_off.gif": square(False, False),
        "check_on.gif": square(False, True),
        "check_off_click.gif": square(True, False),
        "radio_off.gif": round_(False, False),
        "radio_on.gif": round_(False, True),
        "radio_off_click.gif": round_(True, False),
    }
    for name, px in pictures.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(gif(px))


if __name__ == "__main__":
    main()
