"""Pointer shapes read back from the X server through XFixes: the shape shown now, the shape
over a window, and the hand cursor as Xlib makes it for a client (with or without a cursor
theme) for comparison with the launcher's."""

from __future__ import annotations

import select
import subprocess
import sys
from pathlib import Path
from typing import Callable, NamedTuple

from Xlib import X

from .waiting import WAIT_TIMEOUT, HarnessError, wait_until
from .xinput import move_pointer
from .xwatch import XWatch

# Shape number of the hand pointer in the X cursor font (XC_hand2).
XC_HAND2 = 60
# The client that shows the hand cursor as Xlib makes it.
HAND_CLIENT = Path(__file__).resolve().with_name("hand_cursor_client.py")
# Size of the windows whose pointer shape is read, and the point inside where it is read.
PROBE_WINDOW_SIZE = 64
PROBE_POINT = (32, 32)
# Foreground (black) and background (white) of a glyph cursor, in X colour units.
GLYPH_FOREGROUND = (0, 0, 0)
GLYPH_BACKGROUND = (65535, 65535, 65535)


class CursorImage(NamedTuple):
    width: int
    height: int
    xhot: int
    yhot: int
    pixels: tuple


def cursor_image(xwatch: XWatch) -> CursorImage:
    """The pointer shape the server shows now (XFixes GetCursorImage)."""
    if not getattr(xwatch, "_xfixes_ready", False):
        xwatch.d.xfixes_query_version()
        xwatch._xfixes_ready = True  # pylint: disable=protected-access
    reply = xwatch.d.xfixes_get_cursor_image(None)
    return CursorImage(reply.width, reply.height, reply.xhot, reply.yhot,
                       tuple(reply.cursor_image))


def wait_cursor(xwatch: XWatch, wanted: Callable[[CursorImage], bool],
                what: str) -> CursorImage:
    """Polls the pointer shape until wanted accepts it (the server changes the shape shortly
    after the pointer has moved)."""
    last = cursor_image(xwatch)

    def seen():
        nonlocal last
        last = cursor_image(xwatch)
        return last if wanted(last) else None

    try:
        return wait_until(seen, what=what)
    except HarnessError:
        raise AssertionError(f"{what}: the pointer stays {last.width}x{last.height} "
                             f"with hot spot ({last.xhot},{last.yhot})") from None


def shape_in_window(xwatch: XWatch, xid: int) -> CursorImage:
    """The pointer shape defined on a small window at the screen's top-left corner: the
    pointer goes first to the bare root window, then into the window, until the shape
    changes."""
    screen = xwatch.d.screen()
    xwatch.pump()
    move_pointer(xwatch, screen.root.id, screen.width_in_pixels - 1,
                 screen.height_in_pixels - 1)
    root_shape = cursor_image(xwatch)
    move_pointer(xwatch, xid, *PROBE_POINT)
    return wait_cursor(xwatch, lambda shape: shape != root_shape,
                       f"the pointer shape of window 0x{xid:x}")


def xlib_hand_cursor(xwatch: XWatch, env: dict) -> CursorImage:
    """The hand cursor as Xlib's XCreateFontCursor(XC_hand2) makes it for a client with the
    environment env on this display."""
    client = subprocess.Popen([sys.executable, str(HAND_CLIENT), str(XC_HAND2)],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE,
                              env={**env, "DISPLAY": xwatch.d.get_display_name()})
    try:
        ready, _, _ = select.select([client.stdout], [], [], WAIT_TIMEOUT)
        line = client.stdout.readline() if ready else b""
        if not line.strip():
            raise HarnessError("the hand-cursor client did not start: "
                               + client.stderr.read().decode(errors="replace"))
        xid = int(line)
        wait_until(lambda: xwatch.is_mapped(xid), what="the hand-cursor window")
        return shape_in_window(xwatch, xid)
    finally:
        client.stdin.close()
        client.wait(timeout=WAIT_TIMEOUT)


def font_glyph_hand_cursor(xwatch: XWatch) -> CursorImage:
    """The hand2 shape taken straight from the server's cursor font (black on white), without
    any cursor theme."""
    d = xwatch.d
    screen = d.screen()
    window = screen.root.create_window(0, 0, PROBE_WINDOW_SIZE, PROBE_WINDOW_SIZE, 0,
                                       screen.root_depth, X.InputOutput, X.CopyFromParent,
                                       background_pixel=screen.white_pixel,
                                       override_redirect=True)
    font = d.open_font("cursor")
    cursor = font.create_glyph_cursor(font, XC_HAND2, XC_HAND2 + 1, GLYPH_FOREGROUND,
                                      GLYPH_BACKGROUND)
    window.change_attributes(cursor=cursor)
    window.map()
    d.sync()
    try:
        wait_until(lambda: xwatch.is_mapped(window.id), what="the glyph-cursor window")
        return shape_in_window(xwatch, window.id)
    finally:
        window.destroy()
        cursor.free()
        font.close()
        d.sync()
