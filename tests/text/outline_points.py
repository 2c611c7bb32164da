#!/usr/bin/env python3
"""Prints glyph outlines as fontTools draws them, flattened for the outline tests.

Usage: outline_points.py FONT_FILE PIXELS_PER_EM CODE...
For each code: "G code", then per contour "C" and one "x y" line per point, in pixels with y up;
curves (quadratic or cubic) are sampled at 16 points each.
"""
import sys

from fontTools.pens.recordingPen import DecomposingRecordingPen
from fontTools.ttLib import TTFont

SAMPLES = 16


def quad(p0, c, p1):
    out = []
    for i in range(1, SAMPLES + 1):
        t = i / SAMPLES
        u = 1 - t
        out.append((u * u * p0[0] + 2 * u * t * c[0] + t * t * p1[0], u * u * p0[1] + 2 * u * t * c[1] + t * t * p1[1]))
    return out


def cubic(p0, c1, c2, p1):
    out = []
    for i in range(1, SAMPLES + 1):
        t = i / SAMPLES
        u = 1 - t
        out.append(tuple(u ** 3 * p0[k] + 3 * u * u * t * c1[k] + 3 * u * t * t * c2[k] + t ** 3 * p1[k]
                         for k in range(2)))
    return out


def contours(recording):
    result, points, start = [], [], None
    for op, args in recording:
        if op == 'moveTo':
            start = args[0]
            points = [start]
        elif op == 'lineTo':
            points.append(args[0])
        elif op == 'qCurveTo':
            offs, end = list(args[:-1]), args[-1]
            if end is None:  # a contour of off-curve points only
                end = ((offs[-1][0] + offs[0][0]) / 2, (offs[-1][1] + offs[0][1]) / 2)
                start = end
                points = [end]
            current = points[-1]
            for i, c in enumerate(offs):
                to = end if i == len(offs) - 1 else ((c[0] + offs[i + 1][0]) / 2, (c[1] + offs[i + 1][1]) / 2)
                points.extend(quad(current, c, to))
                current = to
        elif op == 'curveTo':
            points.extend(cubic(points[-1], *args))
        elif op in ('closePath', 'endPath'):
            if points and points[-1] != start:
                points.append(start)
            result.append(points)
            points = []
    return result


def main():
    path, ppem = sys.argv[1], float(sys.argv[2])
    font = TTFont(path, fontNumber=0)
    scale = ppem / font['head'].unitsPerEm
    cmap = font.getBestCmap()
    glyphs = font.getGlyphSet()
    out = []
    for code in map(int, sys.argv[3:]):
        out.append(f'G {code}')
        if code not in cmap:
            continue
        pen = DecomposingRecordingPen(glyphs)  # composite glyphs drawn through their components
        glyphs[cmap[code]].draw(pen)
        for contour in contours(pen.value):
            out.append('C')
            out.extend(f'{x * scale:.6f} {y * scale:.6f}' for x, y in contour)
    print('\n'.join(out))


if __name__ == '__main__':
    main()
