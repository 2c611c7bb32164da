#!/usr/bin/python3
"""The ink boxes of the text lines inside a rectangle of a picture.

Usage: ink_lines.py PICTURE LEFT TOP RIGHT BOTTOM [THRESHOLD]
A pixel is ink when its darkest channel is below THRESHOLD (default 128). Rows with ink that touch
each other form one line; prints "LINE top bottom left right" per line (inclusive pixel coordinates of
the whole picture), top to bottom, or "NONE" when the rectangle holds no ink.
"""
import sys

from PIL import Image


def main():
    path, left, top, right, bottom = sys.argv[1], *map(int, sys.argv[2:6])
    threshold = int(sys.argv[6]) if len(sys.argv) > 6 else 128
    picture = Image.open(path).convert("RGB")
    pixels = picture.load()
    right, bottom = min(right, picture.width - 1), min(bottom, picture.height - 1)
    lines = []
    current = None
    for y in range(top, bottom + 1):
        xs = [x for x in range(left, right + 1) if min(pixels[x, y]) < threshold]
        if xs:
            if current is None:
                current = [y, y, xs[0], xs[-1]]
            else:
                current[1] = y
                current[2] = min(current[2], xs[0])
                current[3] = max(current[3], xs[-1])
        elif current is not None:
            lines.append(current)
            current = None
    if current is not None:
        lines.append(current)
    if not lines:
        print("NONE")
    for line in lines:
        print("LINE %d %d %d %d" % tuple(line))


if __name__ == "__main__":
    main()
