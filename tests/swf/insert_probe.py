#!/usr/bin/env python3
"""Puts ready-made SWF tags before the first ShowFrame of a movie, so that they run in its first frame.

Usage: insert_probe.py MOVIE.swf PROBE.bin OUT.swf

PROBE.bin holds whole tags (tag headers included), for instance a DoAction whose actions trace what the
test wants to know about the movie's clips. The movie may be uncompressed (FWS) or zlib-compressed
(CWS); the result keeps its signature and version, and its header gets the new length. Exits with 1 and
a message on standard error when the movie is not an SWF file, is cut short, or has no ShowFrame.
"""
import struct
import sys
import zlib


def fail(message):
    sys.stderr.write("insert_probe: " + message + "\n")
    sys.exit(1)


def first_show_frame(body):
    """The offset of the first top-level ShowFrame tag in the body (after the header fields)."""
    if len(body) < 1:
        fail("the movie is cut short")
    bits = body[0] >> 3
    pos = (5 + 4 * bits + 7) // 8 + 4  # the stage rectangle, frame rate and frame count
    while pos + 2 <= len(body):
        (word,) = struct.unpack_from("<H", body, pos)
        code, length, header = word >> 6, word & 0x3F, 2
        if length == 0x3F:
            if pos + 6 > len(body):
                fail("the movie is cut short")
            (length,) = struct.unpack_from("<I", body, pos + 2)
            header = 6
        if code == 1:
            return pos
        if code == 0:
            fail("the movie has no ShowFrame")
        pos += header + length
    fail("the movie is cut short")


def main(argv):
    if len(argv) != 4:
        fail("usage: insert_probe.py MOVIE.swf PROBE.bin OUT.swf")
    with open(argv[1], "rb") as f:
        movie = f.read()
    with open(argv[2], "rb") as f:
        probe = f.read()
    if len(movie) < 8 or movie[:3] not in (b"FWS", b"CWS"):
        fail("not an SWF file")
    compressed = movie[:3] == b"CWS"
    try:
        body = zlib.decompress(movie[8:]) if compressed else movie[8:]
    except zlib.error:
        fail("the compressed body cannot be read")
    at = first_show_frame(body)
    body = body[:at] + probe + body[at:]
    header = movie[:4] + struct.pack("<I", 8 + len(body))
    with open(argv[3], "wb") as f:
        f.write(header + (zlib.compress(body) if compressed else body))


if __name__ == "__main__":
    main(sys.argv)
