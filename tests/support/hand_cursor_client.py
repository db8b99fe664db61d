"""A client that creates the hand cursor the way any Xlib program asks for it, with
XCreateFontCursor(shape) (so the same cursor theme and size apply as in the launcher), defines
it on a 64 x 64 window at the screen's top-left corner, prints the window's id and keeps the
window until its standard input closes.

Usage: python3 hand_cursor_client.py SHAPE   (DISPLAY names the X server)
Run as a program of its own: the cursor must come from a fresh Xlib client with the
environment under test, not from the tests' own connection."""

import ctypes
import sys

# Size of the window, in pixels, and its background (white).
WINDOW_SIZE = 64
BACKGROUND = 0xFFFFFF


def main() -> None:
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XCreateSimpleWindow.restype = ctypes.c_ulong
    x11.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                        ctypes.c_int, ctypes.c_uint, ctypes.c_uint,
                                        ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
    x11.XCreateFontCursor.restype = ctypes.c_ulong
    x11.XCreateFontCursor.argtypes = [ctypes.c_void_p, ctypes.c_uint]
    x11.XDefineCursor.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong]
    x11.XMapRaised.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    dpy = x11.XOpenDisplay(None)
    if not dpy:
        sys.exit("cannot open the display")
    win = x11.XCreateSimpleWindow(dpy, x11.XDefaultRootWindow(dpy), 0, 0, WINDOW_SIZE,
                                  WINDOW_SIZE, 0, 0, BACKGROUND)
    x11.XDefineCursor(dpy, win, x11.XCreateFontCursor(dpy, int(sys.argv[1])))
    x11.XMapRaised(dpy, win)
    x11.XSync(dpy, 0)
    print(win, flush=True)
    sys.stdin.read()


if __name__ == "__main__":
    main()
