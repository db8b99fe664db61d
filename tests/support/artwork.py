"""The launcher's artwork decoded independently of it, for comparing pixels: the banner, the
button glyph with the colours of its states (normal, pointer over it, pressed), and the window
icon as _NET_WM_ICON holds it."""

from __future__ import annotations

import io
import struct
from typing import Callable, Optional

from PIL import Image

from .paths import ARTWORK_DIR
from .xwatch import Screenshot

# The banner picture (progressive JPEG, 400 x 150).
BANNER_PATH = ARTWORK_DIR / "banner.jpg"
# The button glyph (32-bit bottom-up bitmap with straight alpha, 24 x 24).
GLYPH_PATH = ARTWORK_DIR / "glyph.bmp"
# The window icon (icon container with one 256 x 256 PNG).
ICON_PATH = ARTWORK_DIR / "icon.ico"
# Pixel size of the banner picture; it is never scaled.
BANNER_SIZE = (400, 150)
# Pixel size of the glyph; it is never scaled.
GLYPH_SIZE = 24
# Pixel size of the icon's one image.
ICON_SIZE = (256, 256)
# Largest per-channel difference allowed between the drawn banner and our own decoding of it.
BANNER_TOLERANCE = 3
# Largest per-channel difference allowed for a glyph pixel that is partly transparent (blending
# rounds differently from one drawing path to another).
BLEND_TOLERANCE = 2
# Channel masks of a bitmap without bit fields: red, green, blue, alpha.
DEFAULT_BMP_MASKS = (0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)
# Compression value of a bitmap whose channels are given by bit fields (BI_BITFIELDS).
BI_BITFIELDS = 3
# The glyph's colours while the pointer is over the button: c * scale + offset.
LIGHTEN_SCALE, LIGHTEN_OFFSET = 0.734375, 68
# The glyph's colours while the button is pressed: c * scale.
DARKEN_SCALE = 0.8125
# Alpha of a fully opaque and of a fully transparent pixel.
OPAQUE, TRANSPARENT = 255, 0


def banner_pixels() -> Image.Image:
    """The banner picture decoded independently of the launcher, as RGB."""
    with Image.open(BANNER_PATH) as picture:
        assert picture.size == BANNER_SIZE, picture.size
        return picture.convert("RGB")


def glyph_pixels() -> dict[tuple[int, int], tuple[int, int, int, int]]:
    """The glyph's straight-alpha pixels, (x, y) from the top-left -> (r, g, b, a)."""
    data = GLYPH_PATH.read_bytes()
    assert data[:2] == b"BM", "the glyph is not a Windows bitmap"
    offset = struct.unpack_from("<I", data, 10)[0]
    width, height, _planes, bits, compression = struct.unpack_from("<iiHHI", data, 18)
    assert (width, abs(height), bits) == (GLYPH_SIZE, GLYPH_SIZE, 32), (width, height, bits)
    masks = struct.unpack_from("<IIII", data, 54) if compression == BI_BITFIELDS else \
        DEFAULT_BMP_MASKS

    def channel(value: int, mask: int) -> int:
        shift = (mask & -mask).bit_length() - 1
        return (value & mask) >> shift

    pixels = {}
    for row in range(GLYPH_SIZE):
        y = GLYPH_SIZE - 1 - row if height > 0 else row  # positive height: bottom-up rows
        for x in range(GLYPH_SIZE):
            value = struct.unpack_from("<I", data, offset + (row * GLYPH_SIZE + x) * 4)[0]
            pixels[(x, y)] = tuple(channel(value, m) for m in masks)
    return pixels


def icon_argb() -> list[int]:
    """The window icon's one image as the ARGB cardinals of _NET_WM_ICON."""
    data = ICON_PATH.read_bytes()
    _reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    assert (kind, count) == (1, 1), f"the icon container holds {count} images of kind {kind}"
    size, offset = struct.unpack_from("<II", data, 6 + 8)
    with Image.open(io.BytesIO(data[offset:offset + size])) as png:
        rgba = png.convert("RGBA")
    assert rgba.size == ICON_SIZE, rgba.size
    return [(a << 24) | (r << 16) | (g << 8) | b for r, g, b, a in rgba.getdata()]


# ---- the glyph's state colours ---------------------------------------------------------------


def nearest(value: float) -> int:
    """Rounded to the nearest integer, ties to even."""
    return round(value)


def lightened(c: int) -> int:
    """A glyph channel while the pointer is over the button."""
    return nearest(c * LIGHTEN_SCALE + LIGHTEN_OFFSET)


def darkened(c: int) -> int:
    """A glyph channel while the button is pressed."""
    return nearest(c * DARKEN_SCALE)


def unchanged(c: int) -> int:
    return c


def glyph_faults(shot: Screenshot, origin: tuple[int, int],
                 transform: Callable[[int], int]) -> list[str]:
    """Differences between the drawn glyph at origin and the stored glyph with its colours
    transformed and blended over the button face through the unchanged alpha. Fully opaque
    pixels must match exactly; the face colour is read where the glyph is fully transparent."""
    glyph = glyph_pixels()
    faults = []
    faces = {shot.pixel(origin[0] + x, origin[1] + y) for (x, y), p in glyph.items()
             if p[3] == TRANSPARENT}
    face = faces.pop() if len(faces) == 1 else None
    for (x, y), (r, g, b, a) in sorted(glyph.items()):
        if a == TRANSPARENT:
            continue
        got = shot.pixel(origin[0] + x, origin[1] + y)
        colour = tuple(transform(c) for c in (r, g, b))
        if a == OPAQUE:
            if got != colour:
                faults.append(f"({x},{y}) stored {(r, g, b)} expected {colour} drawn {got}")
        elif face is not None:
            blend = tuple((c * a + f * (OPAQUE - a)) / OPAQUE for c, f in zip(colour, face))
            if any(abs(gc - bc) > BLEND_TOLERANCE for gc, bc in zip(got, blend)):
                faults.append(f"({x},{y}) alpha {a}: expected about "
                              f"{tuple(round(v) for v in blend)} drawn {got}")
    return faults


def find_glyph(shot: Screenshot, area, transform: Callable[[int], int]
               ) -> Optional[tuple[int, int]]:
    """The top-left corner at which every fully opaque glyph pixel, with its colours
    transformed, is drawn exactly, searched inside area (a layout_table.Rect); None when there
    is none."""
    opaque = [((x, y), tuple(transform(c) for c in p[:3]))
              for (x, y), p in sorted(glyph_pixels().items()) if p[3] == OPAQUE]
    for top in range(area.y, area.bottom - GLYPH_SIZE + 1):
        for left in range(area.x, area.right - GLYPH_SIZE + 1):
            if all(shot.pixel(left + x, top + y) == colour for (x, y), colour in opaque):
                return left, top
    return None
