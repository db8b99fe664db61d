"""Helpers of the main-window tests: the expected layouts, X servers with other screens, the
launcher's artwork decoded for pixel comparisons, the button glyph's state colours, pointer
shapes read back through XFixes, and waits on probe dumps and screenshots.

Every wait polls with a deadline (harness.wait_until); none sleeps for a fixed time.
"""

from __future__ import annotations

import io
import select
import struct
import subprocess
import sys
from dataclasses import dataclass
from pathlib import Path
from typing import Callable, Iterable, NamedTuple

from PIL import Image
from Xlib import Xatom

import harness

# The repository's artwork folder: the pictures the launcher carries inside itself.
ARTWORK_DIR = Path(__file__).resolve().parents[2] / "artwork"
# The banner picture (progressive JPEG, 400 x 150).
BANNER_PATH = ARTWORK_DIR / "banner.jpg"
# The button glyph (32-bit bottom-up bitmap with straight alpha, 24 x 24).
GLYPH_PATH = ARTWORK_DIR / "glyph.bmp"
# The window icon (icon container with one 256 x 256 PNG).
ICON_PATH = ARTWORK_DIR / "icon.ico"
# Shape number of the hand pointer in the X cursor font (XC_hand2).
XC_HAND2 = 60
# Pixel size of the banner picture; it is never scaled.
BANNER_SIZE = (400, 150)
# Pixel size of the glyph; it is never scaled.
GLYPH_SIZE = 24
# Largest per-channel difference allowed between the drawn banner and our own decoding of it.
BANNER_TOLERANCE = 3
# Largest per-channel difference allowed for a glyph pixel that is partly transparent (blending
# rounds differently from one drawing path to another).
BLEND_TOLERANCE = 2


# ---- geometry ------------------------------------------------------------------------------------


class Rect(NamedTuple):
    """A rectangle in window coordinates; right and bottom are exclusive."""
    x: int
    y: int
    w: int
    h: int

    @property
    def right(self) -> int:
        return self.x + self.w

    @property
    def bottom(self) -> int:
        return self.y + self.h

    def contains(self, x: int, y: int) -> bool:
        return self.x <= x < self.right and self.y <= y < self.bottom

    def points(self) -> Iterable[tuple[int, int]]:
        for y in range(self.y, self.bottom):
            for x in range(self.x, self.right):
                yield x, y

    def centre(self) -> tuple[int, int]:
        return self.x + self.w // 2, self.y + self.h // 2


@dataclass(frozen=True)
class Layout:
    """Where the main window's parts are at one screen resolution."""
    client: tuple[int, int]  # width, height of the client area (= the X window)
    image: Rect              # the banner control
    button: Rect             # the open button
    label: Rect              # the credit line's box
    label_font: int          # the credit line's character height in pixels

    def picture(self) -> Rect:
        """The part of the banner control that the unscaled picture covers."""
        return Rect(self.image.x, self.image.y, min(self.image.w, BANNER_SIZE[0]),
                    min(self.image.h, BANNER_SIZE[1]))

    def in_a_control(self, x: int, y: int) -> bool:
        return any(r.contains(x, y) for r in (self.image, self.button, self.label))


def centred_position(screen: tuple[int, int], window: tuple[int, int]) -> tuple[int, int]:
    """Left and top of a window centred on a monitor, halves truncated toward zero."""
    return (int((screen[0] - window[0]) / 2), int((screen[1] - window[1]) / 2))


# ---- the launcher's main window ------------------------------------------------------------------


def wait_main_window(xwatch: harness.XWatch, launched: harness.Launched) -> harness.MappedWindow:
    return xwatch.wait_map(harness.MAIN_TITLE, alive=launched.alive, why=launched.diagnostics)


def main_record(dump: list[dict], xid: int) -> dict:
    found = [r for r in dump if r.get("xid") == xid]
    assert len(found) == 1, f"the probe's dump has {len(found)} records of window 0x{xid:x}"
    return found[0]


def only_widget(tree: dict, type_name: str) -> dict:
    found = harness.find_widgets(tree, lambda w: w["type"] == type_name)
    assert len(found) == 1, f"expected one {type_name} in the window, found {len(found)}"
    return found[0]


def wait_focus_on_button(launched: harness.Launched, xid: int) -> dict:
    """Polls the probe's dumps until the window's focus widget is its button; returns that
    dump's record of the window."""
    last: dict = {}

    def focused():
        nonlocal last
        last = main_record(launched.dump(), xid)
        button = only_widget(last["tree"], "GtkButton")
        return last if last["focus_widget"] == button["id"] and button["is_focus"] else None

    try:
        return harness.wait_until(focused, what="the keyboard focus on the open button")
    except harness.HarnessError:
        raise AssertionError(f"the open button does not have the focus; the window's focus "
                             f"widget is {last.get('focus_widget_type')!r}") from None


def atoms_property(xwatch: harness.XWatch, xid: int, name: str) -> list[int] | None:
    """A window property that holds a list of atoms (or None when it is not set)."""
    prop = xwatch.d.create_resource_object("window", xid).get_full_property(
        xwatch.d.intern_atom(name), Xatom.ATOM)
    return [int(v) for v in prop.value] if prop is not None else None


def move_pointer(xwatch: harness.XWatch, xid: int, x: int, y: int) -> None:
    """Moves the pointer (XTEST) to (x, y) in window xid; returns once the server has it
    there."""
    left, top, _, _ = xwatch.geometry(xid)
    target = (left + x, top + y)
    harness.xdotool(xwatch.d.get_display_name(), "mousemove", str(target[0]), str(target[1]))

    def arrived():
        pointer = xwatch.root.query_pointer()
        return (pointer.root_x, pointer.root_y) == target

    harness.wait_until(arrived, what=f"the pointer at {target}")


def screenshot_when(xwatch: harness.XWatch, xid: int,
                    check: Callable[[harness.Screenshot], list[str]],
                    what: str) -> harness.Screenshot:
    """Takes screenshots until check finds no faults in one; fails with the last faults."""
    faults: list[str] = []

    def good():
        nonlocal faults
        shot = xwatch.screenshot(xid)
        faults = check(shot)
        return shot if not faults else None

    try:
        return harness.wait_until(good, what=what)
    except harness.HarnessError:
        shown = "; ".join(faults[:12])
        raise AssertionError(f"{what}: {len(faults)} faults, e.g. {shown}") from None


# ---- artwork -------------------------------------------------------------------------------------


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
    masks = struct.unpack_from("<IIII", data, 54) if compression == 3 else \
        (0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000)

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
    assert rgba.size == (256, 256), rgba.size
    return [(a << 24) | (r << 16) | (g << 8) | b for r, g, b, a in rgba.getdata()]


def nearest(value: float) -> int:
    """Rounded to the nearest integer, ties to even."""
    return round(value)


def lightened(c: int) -> int:
    """A glyph channel while the pointer is over the button."""
    return nearest(c * 0.734375 + 68)


def darkened(c: int) -> int:
    """A glyph channel while the button is pressed."""
    return nearest(c * 0.8125)


def unchanged(c: int) -> int:
    return c


def glyph_faults(shot: harness.Screenshot, origin: tuple[int, int],
                 transform: Callable[[int], int]) -> list[str]:
    """Differences between the drawn glyph at origin and the stored glyph with its colours
    transformed and blended over the button face through the unchanged alpha. Fully opaque
    pixels must match exactly; the face colour is read where the glyph is fully transparent."""
    glyph = glyph_pixels()
    faults = []
    faces = {shot.pixel(origin[0] + x, origin[1] + y) for (x, y), p in glyph.items() if p[3] == 0}
    face = faces.pop() if len(faces) == 1 else None
    for (x, y), (r, g, b, a) in sorted(glyph.items()):
        if a == 0:
            continue
        got = shot.pixel(origin[0] + x, origin[1] + y)
        colour = tuple(transform(c) for c in (r, g, b))
        if a == 255:
            if got != colour:
                faults.append(f"({x},{y}) stored {(r, g, b)} expected {colour} drawn {got}")
        elif face is not None:
            blend = tuple((c * a + f * (255 - a)) / 255 for c, f in zip(colour, face))
            if any(abs(gc - bc) > BLEND_TOLERANCE for gc, bc in zip(got, blend)):
                faults.append(f"({x},{y}) alpha {a}: expected about "
                              f"{tuple(round(v) for v in blend)} drawn {got}")
    return faults


def find_glyph(shot: harness.Screenshot, area: Rect,
               transform: Callable[[int], int]) -> tuple[int, int] | None:
    """The top-left corner at which every fully opaque glyph pixel, with its colours
    transformed, is drawn exactly, searched inside area; None when there is none."""
    opaque = [((x, y), tuple(transform(c) for c in p[:3]))
              for (x, y), p in sorted(glyph_pixels().items()) if p[3] == 255]
    for top in range(area.y, area.bottom - GLYPH_SIZE + 1):
        for left in range(area.x, area.right - GLYPH_SIZE + 1):
            if all(shot.pixel(left + x, top + y) == colour for (x, y), colour in opaque):
                return left, top
    return None


# ---- pointer shapes ------------------------------------------------------------------------------


class CursorImage(NamedTuple):
    width: int
    height: int
    xhot: int
    yhot: int
    pixels: tuple


def cursor_image(xwatch: harness.XWatch) -> CursorImage:
    """The pointer shape the server shows now (XFixes GetCursorImage)."""
    if not getattr(xwatch, "_xfixes_ready", False):
        xwatch.d.xfixes_query_version()
        xwatch._xfixes_ready = True  # pylint: disable=protected-access
    reply = xwatch.d.xfixes_get_cursor_image(None)
    return CursorImage(reply.width, reply.height, reply.xhot, reply.yhot,
                       tuple(reply.cursor_image))


# A client that creates the hand cursor the way any Xlib program asks for it, with
# XCreateFontCursor(XC_hand2) (so the same cursor theme and size apply as in the launcher),
# defines it on a 64 x 64 window at the screen's top-left corner, prints the window's id and
# keeps the window until its standard input closes.
HAND_CLIENT = r'''
import ctypes, sys
x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XCreateSimpleWindow.restype = ctypes.c_ulong
x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                    ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong,
                                    ctypes.c_ulong]
x11.XCreateFontCursor.restype = ctypes.c_ulong
x11.XCreateFontCursor.argtypes = [ctypes.c_void_p, ctypes.c_uint]
x11.XDefineCursor.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
x11.XMapRaised.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
dpy = x11.XOpenDisplay(None)
if not dpy:
    sys.exit("cannot open the display")
win = x11.XCreateSimpleWindow(dpy, x11.XDefaultRootWindow(dpy), 0, 0, 64, 64, 0, 0, 0xffffff)
x11.XDefineCursor(dpy, win, x11.XCreateFontCursor(dpy, int(sys.argv[1])))
x11.XMapRaised(dpy, win)
x11.XSync(dpy, 0)
print(win, flush=True)
sys.stdin.read()
'''


def wait_cursor(xwatch: harness.XWatch, wanted: Callable[[CursorImage], bool],
                what: str) -> CursorImage:
    """Polls the pointer shape until wanted accepts it (the server changes the shape shortly
    after the pointer has moved)."""
    last = cursor_image(xwatch)

    def seen():
        nonlocal last
        last = cursor_image(xwatch)
        return last if wanted(last) else None

    try:
        return harness.wait_until(seen, what=what)
    except harness.HarnessError:
        raise AssertionError(f"{what}: the pointer stays {last.width}x{last.height} "
                             f"with hot spot ({last.xhot},{last.yhot})") from None


def shape_in_window(xwatch: harness.XWatch, xid: int) -> CursorImage:
    """The pointer shape defined on a 64 x 64 window at the screen's top-left corner: the
    pointer goes first to the bare root window, then into the window, until the shape
    changes."""
    screen = xwatch.d.screen()
    xwatch.pump()
    move_pointer(xwatch, screen.root.id, screen.width_in_pixels - 1,
                 screen.height_in_pixels - 1)
    root_shape = cursor_image(xwatch)
    move_pointer(xwatch, xid, 32, 32)
    return wait_cursor(xwatch, lambda shape: shape != root_shape,
                       f"the pointer shape of window 0x{xid:x}")


def xlib_hand_cursor(xwatch: harness.XWatch, env: dict) -> CursorImage:
    """The hand cursor as Xlib's XCreateFontCursor(XC_hand2) makes it for a client with the
    environment env on this display."""
    client = subprocess.Popen([sys.executable, "-c", HAND_CLIENT, str(XC_HAND2)],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE,
                              env={**env, "DISPLAY": xwatch.d.get_display_name()})
    try:
        ready, _, _ = select.select([client.stdout], [], [], harness.WAIT_TIMEOUT)
        line = client.stdout.readline() if ready else b""
        if not line.strip():
            raise harness.HarnessError("the hand-cursor client did not start: "
                                       + client.stderr.read().decode(errors="replace"))
        xid = int(line)
        harness.wait_until(lambda: xwatch.is_mapped(xid), what="the hand-cursor window")
        return shape_in_window(xwatch, xid)
    finally:
        client.stdin.close()
        client.wait(timeout=harness.WAIT_TIMEOUT)


def font_glyph_hand_cursor(xwatch: harness.XWatch) -> CursorImage:
    """The hand2 shape taken straight from the server's cursor font (black on white), without
    any cursor theme."""
    from Xlib import X
    d = xwatch.d
    screen = d.screen()
    window = screen.root.create_window(0, 0, 64, 64, 0, screen.root_depth, X.InputOutput,
                                       X.CopyFromParent, background_pixel=screen.white_pixel,
                                       override_redirect=True)
    font = d.open_font("cursor")
    cursor = font.create_glyph_cursor(font, XC_HAND2, XC_HAND2 + 1, (0, 0, 0),
                                      (65535, 65535, 65535))
    window.change_attributes(cursor=cursor)
    window.map()
    d.sync()
    try:
        harness.wait_until(lambda: xwatch.is_mapped(window.id), what="the glyph-cursor window")
        return shape_in_window(xwatch, window.id)
    finally:
        window.destroy()
        cursor.free()
        font.close()
        d.sync()


def wait_until_not_mapped(xwatch: harness.XWatch, xid: int) -> None:
    def gone():
        xwatch.pump()
        return not xwatch.is_mapped(xid)
    harness.wait_until(gone, what=f"window 0x{xid:x} to close")

