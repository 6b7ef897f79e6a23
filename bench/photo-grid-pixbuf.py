#!/usr/bin/python3
# The photo grid's first screen done with gdk-pixbuf alone, as a small viewer would: list the folder,
# keep the files gdk-pixbuf takes for pictures (their header through gdk_pixbuf_get_file_info), order
# them by modification time and name, and make the first screen's thumbnails (each picture scaled to
# cover 100 pixels, the middle cut out). Prints the milliseconds from the listing to the last thumbnail,
# the interpreter's start and the imports not counted.
#
#   photo-grid-pixbuf.py FOLDER TILES

import os
import sys
import time

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

SIDE = 100


def thumbnail(path):
    info, width, height = GdkPixbuf.Pixbuf.get_file_info(path)
    if not info:
        return None
    scale = SIDE / min(width, height)
    picture = GdkPixbuf.Pixbuf.new_from_file_at_scale(
        path, max(SIDE, round(width * scale)), max(SIDE, round(height * scale)), True)
    picture = picture.apply_embedded_orientation()
    x = (picture.get_width() - SIDE) // 2
    y = (picture.get_height() - SIDE) // 2
    return picture.new_subpixbuf(max(x, 0), max(y, 0), min(SIDE, picture.get_width()), min(SIDE, picture.get_height()))


def main():
    folder, tiles = sys.argv[1], int(sys.argv[2])
    start = time.monotonic()
    photos = []
    with os.scandir(folder) as entries:
        for entry in entries:
            if entry.name.startswith(".") or not entry.is_file(follow_symlinks=False):
                continue
            info, width, height = GdkPixbuf.Pixbuf.get_file_info(entry.path)
            if info and width > 0 and height > 0:
                photos.append((entry.stat().st_mtime_ns, entry.name, entry.path))
    photos.sort()
    made = 0
    for _, _, path in photos[:tiles]:
        try:
            if thumbnail(path):
                made += 1
        except Exception:
            pass
    print("ms %.1f" % ((time.monotonic() - start) * 1000))
    print("listed %d" % len(photos))
    print("thumbnails %d" % made)


main()
