"""Reads SWF files with yaswfp and prints, per file, the tags it could not read.

Usage: judge_yaswfp.py [--tags] file.swf ...
Prints "FILE <name>", then "FAIL <tag>" for every FailingObject (inside sprites too), or "ERROR <text>"
when the parser stops altogether. With --tags, "TAG <name>" for every tag of the file's top level too.
"""
import os
import sys

from yaswfp import swfparser


def failing(tags):
    for tag in tags:
        if type(tag).__name__ == "FailingObject":
            yield tag.name
        inner = getattr(tag, "ControlTags", None)
        if inner:
            yield from failing(inner)


paths = sys.argv[1:]
tags = paths[:1] == ["--tags"]
if tags:
    paths = paths[1:]
for path in paths:
    print("FILE " + os.path.basename(path))
    try:
        parsed = swfparser.parsefile(path)
        if tags:
            for tag in parsed.tags:
                print("TAG " + tag.name)
        for name in failing(parsed.tags):
            print("FAIL " + name)
    except Exception as error:  # noqa: BLE001 - any stop of the parser is a finding
        print("ERROR %s: %s" % (type(error).__name__, error))
