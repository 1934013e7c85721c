#!/usr/bin/python3
"""read_image.py FILE: reads an image file with Pillow, an image reader independent of the
library's writer, and prints its format, mode, width and height on the first line, its colour
table (768 bytes in hexadecimal, or "-" when it has none) on the second, and its pixels as RGB,
top row first, in hexadecimal on the third."""
import sys

from PIL import Image

with Image.open(sys.argv[1]) as image:
    image.load()
    palette = image.getpalette() if image.mode == "P" else None
    print(image.format, image.mode, image.width, image.height)
    print(bytes(palette[:768]).hex() if palette else "-")
    print(image.convert("RGB").tobytes().hex())
