#!/usr/bin/env python3
"""Checks the include direction of app_source/ and that only platform/ talks to the OS.

The layers, bottom up (a file includes headers of its own layer and of lower layers only):

     0  platform/          the only door to the OS and to SDL, FreeType, fontconfig, curl, POSIX
     1  orvo_core_error/   error and message output
     2  core/
     3  object/, values/   units, values and objects are one family
     4  script/
     5  raster/            canvas code: bitmaps and pixels (every file of raster/ outside raster/image/)
     6  vector/
     7  elements/
     8  raster/image/,     the Bitmap element and the image-file classes, and the painting element:
        raster/formats/,   they stand on the element base, so they sit just above elements/
        vector/paint/,     (elements/ never includes them)
        elements/text/     the text element and the installed fonts, built on the painting
        elements/buttons/  the buttons, whose backgrounds are paintings and pictures bitmaps
     9  page/              with page/fields/, the text fields built on the page unit
    10  timeline/
    11  swf/
    12  codegen/
    13  export/
    14  3d/, media/
    15  shell/             start-up, main loop, windows

A lower layer reaches a higher one only through a hook or a table of rows that the higher layer
installs at start-up. Every folder of app_source/ must appear in the table below, so a new folder is
placed deliberately.

Outside platform/, no file of app_source/ includes a POSIX, Linux, SDL, FreeType, fontconfig or
curl header (the C and C++ standard headers, zlib and the other format libraries are fine).

An include "name.h" is looked up beside the including file first, then from app_source/, the way
the compiler finds it. Exits with 1 and lists each offending include, or prints nothing and exits 0.
"""
import os
import re
import sys

LAYERS = {
    'platform': 0, 'orvo_core_error': 1, 'core': 2, 'object': 3, 'values': 3, 'script': 4,
    'raster': 5, 'vector': 6, 'elements': 7, 'raster/image': 8, 'page': 9, 'timeline': 10,
    'swf': 11, 'codegen': 12, 'export': 13, '3d': 14, 'media': 14, 'shell': 15,
}

# System headers that only platform/ may include: POSIX, Linux and glibc system interfaces, and
# the SDL, FreeType, fontconfig and curl libraries. A name ending in '/' stands for a folder.
PLATFORM_ONLY = (
    'aio.h', 'arpa/', 'asm/', 'cpio.h', 'dirent.h', 'dlfcn.h', 'execinfo.h', 'fcntl.h',
    'fmtmsg.h', 'fnmatch.h', 'ftw.h', 'glob.h', 'grp.h', 'iconv.h', 'langinfo.h', 'libgen.h',
    'link.h', 'linux/', 'malloc.h', 'mntent.h', 'monetary.h', 'mqueue.h', 'ndbm.h', 'net/',
    'netdb.h', 'netinet/', 'nl_types.h', 'poll.h', 'pthread.h', 'pwd.h', 'regex.h', 'sched.h',
    'search.h', 'semaphore.h', 'signal.h', 'spawn.h', 'strings.h', 'stropts.h', 'sys/',
    'syslog.h', 'tar.h', 'termios.h', 'ulimit.h', 'unistd.h', 'utime.h', 'utmp.h', 'utmpx.h',
    'wordexp.h', 'X11/', 'SDL', 'SDL2/', 'ft2build.h', 'freetype/', 'fontconfig/', 'curl/',
)

INCLUDE = re.compile(r'\s*#\s*include\s*([<"])([^>"]+)[>"]')


def layer_of(rel):
    """The layer of a path relative to app_source/, or None when its folder has no place."""
    parts = rel.split('/')
    if len(parts) < 2:
        return None
    if parts[0] == 'raster' and len(parts) > 2 and parts[1] in ('image', 'formats'):
        return LAYERS['raster/image']
    if parts[0] == 'vector' and len(parts) > 2 and parts[1] == 'paint':
        return LAYERS['raster/image']
    if parts[0] == 'elements' and len(parts) > 2 and parts[1] in ('text', 'buttons'):
        return LAYERS['raster/image']
    return LAYERS.get(parts[0])


def platform_only(name):
    for entry in PLATFORM_ONLY:
        if entry.endswith('/'):
            if name.startswith(entry):
                return True
        elif entry == 'SDL':
            if name.startswith('SDL') and name.endswith('.h'):
                return True
        elif name == entry:
            return True
    return False


def check(root):
    problems = []
    for folder, dirs, files in os.walk(root):
        dirs.sort()
        for file in sorted(files):
            path = os.path.join(folder, file)
            rel = os.path.relpath(path, root).replace(os.sep, '/')
            if not file.endswith(('.h', '.hpp', '.cpp', '.cc', '.c', '.inc')):
                continue
            own = layer_of(rel)
            if own is None:
                problems.append(f'{rel}: folder {rel.split("/")[0]}/ has no place in the layers')
                continue
            with open(path, encoding='utf-8', errors='replace') as text:
                for number, line in enumerate(text, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    kind, name = match.groups()
                    if kind == '<':
                        if own != LAYERS['platform'] and platform_only(name):
                            problems.append(f'{rel}:{number}: <{name}> is only for platform/')
                        continue
                    beside = os.path.normpath(os.path.join(folder, name))
                    target = os.path.relpath(beside if os.path.exists(beside)
                                             else os.path.join(root, name), root).replace(os.sep, '/')
                    theirs = layer_of(target)
                    if theirs is None or theirs <= own:
                        continue
                    problems.append(f'{rel}:{number}: includes "{name}" from a higher layer')
    return problems


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    root = os.path.join(here, '..', 'app_source')
    problems = check(os.path.normpath(root))
    for problem in problems:
        print(problem)
    if problems:
        print(f'check-layers: {len(problems)} include(s) break the layers (see scripts/check-layers.py)')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
