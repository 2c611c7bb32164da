#!/usr/bin/env python3
"""Reference text drawn by cairo, and the edge-band comparison of two pictures.

draw OUT.png WIDTH HEIGHT SIZE_PX X BASELINE TEXT FAMILY [FAMILY...]
    Black text on white at an em of SIZE_PX pixels, unhinted with unrounded advances, its first pen
    position at (X, BASELINE). Each character takes the first family whose font file has it (files from
    fc-match, coverage from fontTools), as our per-character fallback does.
compare A.png B.png
    Prints the share of pixels that differ by more than 10% outside 2 pixels of any edge in either
    picture (an edge: a pixel of partial ink, or one whose neighbour differs by more than 10%).
"""
import subprocess
import sys

import numpy
from PIL import Image


def draw(args):
    import cairo
    from fontTools.ttLib import TTFont
    out, width, height, size, x, baseline, text = args[:7]
    families = args[7:]
    width, height, size, x, baseline = int(width), int(height), float(size), float(x), float(baseline)
    covers = []
    for family in families:
        path = subprocess.run(['fc-match', '-f', '%{file}', family], capture_output=True, text=True).stdout
        covers.append(set(TTFont(path, fontNumber=0).getBestCmap()))
    surface = cairo.ImageSurface(cairo.FORMAT_RGB24, width, height)
    ctx = cairo.Context(surface)
    ctx.set_source_rgb(1, 1, 1)
    ctx.paint()
    ctx.set_source_rgb(0, 0, 0)
    options = cairo.FontOptions()
    options.set_hint_style(cairo.HINT_STYLE_NONE)
    options.set_hint_metrics(cairo.HINT_METRICS_OFF)
    options.set_antialias(cairo.ANTIALIAS_GRAY)
    ctx.set_font_options(options)
    ctx.set_font_size(size)
    pen = x
    for ch in text:
        family = families[0]
        for name, cover in zip(families, covers):
            if ord(ch) in cover:
                family = name
                break
        ctx.select_font_face(family, cairo.FONT_SLANT_NORMAL, cairo.FONT_WEIGHT_NORMAL)
        ctx.move_to(pen, baseline)
        ctx.show_text(ch)
        pen += ctx.text_extents(ch).x_advance
    surface.write_to_png(out)


def grey(path):
    return numpy.asarray(Image.open(path).convert('L'), dtype=numpy.int32)


def edges(g):
    e = (g > 13) & (g < 242)
    for dy, dx in ((0, 1), (1, 0)):
        d = numpy.abs(g[dy:, dx:] - g[:g.shape[0] - dy, :g.shape[1] - dx]) > 25
        e[dy:, dx:] |= d
        e[:g.shape[0] - dy, :g.shape[1] - dx] |= d
    return e


def dilate(mask, r):
    out = mask.copy()
    h, w = mask.shape
    for dy in range(-r, r + 1):
        for dx in range(-r, r + 1):
            shifted = numpy.zeros_like(mask)
            shifted[max(dy, 0):h + min(dy, 0), max(dx, 0):w + min(dx, 0)] = \
                mask[max(-dy, 0):h + min(-dy, 0), max(-dx, 0):w + min(-dx, 0)]
            out |= shifted
    return out


def compare(args):
    a, b = grey(args[0]), grey(args[1])
    h, w = min(a.shape[0], b.shape[0]), min(a.shape[1], b.shape[1])
    a, b = a[:h, :w], b[:h, :w]
    band = dilate(edges(a) | edges(b), 2)
    differ = (numpy.abs(a - b) > 25) & ~band
    print(f'{differ.sum() / (h * w):.6f} {int(band.sum())} {int((a < 128).sum())} {int((b < 128).sum())}')


if __name__ == '__main__':
    {'draw': draw, 'compare': compare}[sys.argv[1]](sys.argv[2:])
