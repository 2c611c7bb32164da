"""Compares screenshots of movies with references under ImageMagick's compare with a fuzz of 10%:
pixels may differ only on edges of the reference, never inside a region.

Usage: render_reference.py catalogue <screenshot.png> <pressed: 0 or 1> <reference out.png> <jpeg fixture>
         draws what the catalogue movie shows on its last frame (shapes, gradients, morph stages and
         glyphs with cairo, bitmaps with PIL), then compares;
       render_reference.py compare <reference.png> <screenshot.png>
Prints "AE <count>" and "INSIDE <count>"; the exit status is 0 when no pixel inside a region differs.
"""
import subprocess
import sys

import cairo
from PIL import Image, ImageChops, ImageFilter

W, H = 400, 300
TWIPS = 20.0


def rgb(r, g, b, a=255):
    return (r / 255.0, g / 255.0, b / 255.0, a / 255.0)


def draw_catalogue(pressed, reference_path, jpeg_path):
    surface = cairo.ImageSurface(cairo.FORMAT_ARGB32, W, H)
    cr = cairo.Context(surface)
    cr.set_source_rgb(1, 1, 1)
    cr.paint()

    def quad_to(cr, qx, qy, x, y):
        # A quadratic curve as the cubic cairo draws.
        x0, y0 = cr.get_current_point()
        cr.curve_to(x0 + 2 / 3 * (qx - x0), y0 + 2 / 3 * (qy - y0), x + 2 / 3 * (qx - x), y + 2 / 3 * (qy - y), x, y)

    def fill_and_stroke(cr, fill, line=None, width=0):
        cr.set_source_rgba(*fill)
        if line is None:
            cr.fill()
            return
        cr.fill_preserve()
        cr.set_source_rgba(*line)
        cr.set_line_width(width)
        cr.set_line_join(cairo.LINE_JOIN_ROUND)
        cr.set_line_cap(cairo.LINE_CAP_ROUND)
        cr.stroke()

    # Depth 1: line and curves.
    cr.move_to(20, 20)
    cr.line_to(80, 20)
    quad_to(cr, 100, 20, 100, 40)
    cr.line_to(100, 80)
    cr.line_to(20, 80)
    quad_to(cr, 10, 50, 20, 20)
    cr.close_path()
    fill_and_stroke(cr, rgb(255, 0, 0, 200), rgb(0, 0, 255), 2)

    # Depths 2 and 3: linear and radial gradients over the gradient square of -16384..16384 twips.
    stops = [(0, (255, 255, 0)), (128 / 255.0, (255, 0, 0)), (1, (0, 0, 255))]
    linear = cairo.LinearGradient(120, 0, 200, 0)
    radial = cairo.RadialGradient(260, 50, 0, 260, 50, 40)
    for gradient in (linear, radial):
        for offset, colour in stops:
            gradient.add_color_stop_rgb(offset, *[c / 255.0 for c in colour])
    for gradient, left in ((linear, 120), (radial, 220)):
        cr.rectangle(left, 20, 80, 60)
        cr.set_source(gradient)
        cr.fill()

    # Depth 7 and 8: texts of triangle and square glyphs (1024 units an em), 30 pixels high.
    def glyph(cr, x, y, triangle, scale):
        if triangle:
            cr.move_to(x, y)
            cr.line_to(x + 512 * scale, y - 800 * scale)
            cr.line_to(x + 1024 * scale, y)
        else:
            cr.rectangle(x + 100 * scale, y - 800 * scale, 800 * scale, 800 * scale)
        cr.close_path()


    scale = 600 / 1024.0 / TWIPS
    for origin in (20, 100):
        glyph(cr, origin, 220, True, scale)
        glyph(cr, origin + 30, 220, False, scale)
        cr.set_source_rgb(0, 0, 0)
        cr.fill()

    # Depth 9: the edit text "DCCD" in green: 2-pixel gutter, baseline at the font's ascent.
    baseline = 190 + 2 + 800 * scale
    for i, code in enumerate("DCCD"):
        glyph(cr, 180 + 2 + 30 * i, baseline, code == "C", scale)
    cr.set_source_rgb(0, 128 / 255.0, 0)
    cr.fill()

    # Depths 10 to 12: the morph at ratios 0, 32768 and 65535.
    for top, ratio in ((20, 0.0), (100, 32768 / 65535.0), (180, 1.0)):
        size = 40 + 20 * ratio
        colour = rgb(255 * (1 - ratio), 0, 255 * ratio)
        line = rgb(128 * ratio, 128 * ratio, 128 * ratio)
        cr.rectangle(320, top, size, size)
        fill_and_stroke(cr, colour, line, 1 + 2 * ratio)

    # Depth 20: the button sprite, grey until pressed, then green.
    cr.rectangle(320, 240, 60, 40)
    cr.set_source_rgba(*(rgb(0, 200, 0) if pressed else rgb(128, 128, 128)))
    cr.fill()

    surface.write_to_png(reference_path)
    image = Image.open(reference_path).convert("RGB")

    # Depths 4 to 6: bitmaps, drawn with PIL.
    lossless2 = Image.new("RGBA", (2, 2))
    lossless2.putdata([(255, 0, 0, 255), (0, 255, 0, 255), (0, 0, 255, 255), (0, 0, 0, 128)])
    layer = Image.new("RGBA", (W, H), (0, 0, 0, 0))
    layer.paste(lossless2.resize((40, 40), Image.NEAREST), (20, 100))
    mapped = Image.new("RGB", (4, 2))
    table = [(255, 0, 0), (0, 160, 0), (0, 0, 255)]
    mapped.putdata([table[i] for i in (0, 1, 2, 0, 2, 1, 0, 1)])
    layer.paste(mapped.resize((80, 40), Image.NEAREST).convert("RGBA"), (80, 100))
    jpeg = Image.open(jpeg_path).convert("RGB")
    alpha = Image.new("L", (16, 16), 255)
    alpha.paste(0, (0, 0, 16, 8))
    jpeg.putalpha(alpha)
    layer.paste(jpeg.resize((80, 80), Image.BILINEAR), (180, 100))
    image = Image.alpha_composite(image.convert("RGBA"), layer).convert("RGB")
    image.save(reference_path)
    return image


def compare(image, reference_path, shot_path):
    shot = Image.open(shot_path).convert("RGB")
    if shot.size != image.size:
        print("SIZE %dx%d" % shot.size)
        return 1
    diff_path = reference_path.replace(".png", "_diff.png")
    result = subprocess.run(["compare", "-metric", "AE", "-fuzz", "10%", "-highlight-color", "red",
                             "-lowlight-color", "white", "-compose", "src", reference_path, shot_path, diff_path],
                            capture_output=True, text=True)
    print("AE " + result.stderr.strip().split()[0])
    mask = Image.open(diff_path).convert("RGB")
    # Differing pixels are red, the others white.
    differs = [p[1] < 128 for p in mask.getdata()]
    # Edges: pixels whose 5 x 5 neighbourhood in the reference is not of one colour (within the fuzz).
    spread = ImageChops.difference(image.filter(ImageFilter.MaxFilter(5)), image.filter(ImageFilter.MinFilter(5)))
    edges = [max(p) > 25 for p in spread.getdata()]
    width = image.size[0]
    inside = [(i % width, i // width) for i, d in enumerate(differs) if d and not edges[i]]
    print("INSIDE %d" % len(inside))
    for x, y in inside[:20]:
        print("  at %d,%d reference %s shot %s" % (x, y, image.getpixel((x, y)), shot.getpixel((x, y))))
    return 0 if not inside else 1


if sys.argv[1] == "catalogue":
    reference = draw_catalogue(sys.argv[3] == "1", sys.argv[4], sys.argv[5])
    sys.exit(compare(reference, sys.argv[4], sys.argv[2]))
sys.exit(compare(Image.open(sys.argv[2]).convert("RGB"), sys.argv[2], sys.argv[3]))
