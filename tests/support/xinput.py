"""Keyboard and pointer input through XTEST (xdotool), and keys for characters that the test
server's keyboard map lacks."""

from __future__ import annotations

import os
import subprocess
import time

from .waiting import WAIT_TIMEOUT, HarnessError, wait_until
from .xwatch import XWatch

# Keysyms of Unicode characters: this base ORed with the code point.
UNICODE_KEYSYM_BASE = 0x01000000
# Last character of printable ASCII, which the test server's keyboard map holds already.
ASCII_LAST = 0x7E
# Milliseconds between two typed characters.
TYPING_DELAY_MS = 15
# The pointer button that clicks (the left one).
LEFT_BUTTON = 1
# How long the launcher keeps a new dialog (the file chooser, every message box) from taking
# activation keys (Return, Enter, Space) and clicks after it was first drawn, in milliseconds:
# the program's kInputProtectionMs. The tests answer a new dialog as a person does, after
# looking at it for longer (look_at).
DIALOG_PROTECTION_MS = 400
# How much longer than the protection a person looks at a new dialog before answering it, in
# milliseconds: more than the few milliseconds between the program's reading of the server's
# clock at its first paint and the paint reaching the screen, where the tests see it.
LOOK_MARGIN_MS = 100


def xdotool(display_name: str, *args: str) -> str:
    result = subprocess.run(["xdotool", *args], env={**os.environ, "DISPLAY": display_name},
                            capture_output=True, text=True, timeout=WAIT_TIMEOUT)
    if result.returncode != 0:
        raise HarnessError(f"xdotool {' '.join(args)} failed: {result.stderr.strip()}")
    return result.stdout


def look_at(watch: XWatch, xid: int) -> None:
    """Acts as a person who answers a new dialog: waits until it has been drawn, then looks at
    it until DIALOG_PROTECTION_MS and LOOK_MARGIN_MS have passed since it was first seen so.
    Later calls for the same window return at once."""
    seen = watch.wait_drawn(xid)
    left = seen + (DIALOG_PROTECTION_MS + LOOK_MARGIN_MS) / 1000 - time.monotonic()
    if left > 0:
        time.sleep(left)


def press_keys(watch: XWatch, display_name: str, xid: int, *keys: str) -> None:
    """Focuses the window, then types the keys (xdotool key names) through XTEST."""
    watch.focus(xid)
    xdotool(display_name, "key", *keys)


def type_text(display_name: str, text: str, delay_ms: int = TYPING_DELAY_MS) -> None:
    """Types text into the window that has the keyboard focus, one character at a time."""
    xdotool(display_name, "type", "--delay", str(delay_ms), text)


def click_at(display_name: str, xid: int, x: int, y: int, button: int = LEFT_BUTTON) -> None:
    """Moves the pointer to (x, y) inside the window and clicks."""
    xdotool(display_name, "mousemove", "--window", str(xid), "--sync", str(x), str(y),
            "click", str(button))


def click_widget(display_name: str, xid: int, widget: dict) -> None:
    """Clicks the middle of a widget described by the probe."""
    if widget.get("win_x") is None:
        raise HarnessError(f"widget {widget.get('type')} has no position: not realized")
    click_at(display_name, xid, widget["win_x"] + widget["w"] // 2,
             widget["win_y"] + widget["h"] // 2)


def move_pointer(xwatch: XWatch, xid: int, x: int, y: int) -> None:
    """Moves the pointer (XTEST) to (x, y) in window xid; returns once the server has it
    there."""
    left, top, _, _ = xwatch.geometry(xid)
    target = (left + x, top + y)
    xdotool(xwatch.d.get_display_name(), "mousemove", str(target[0]), str(target[1]))

    def arrived():
        pointer = xwatch.root.query_pointer()
        return (pointer.root_x, pointer.root_y) == target

    wait_until(arrived, what=f"the pointer at {target}")


def bind_characters(xwatch: XWatch, text: str) -> None:
    """Gives every character of text beyond ASCII a key of its own in the X server's keyboard
    map (a Unicode keysym on a key that holds none). xdotool then types it with that key; left
    to itself it would re-map a spare key for each such character while typing, and the program
    can lose a character that way when two re-mappings follow closely."""
    d = xwatch.d
    first = d.display.info.min_keycode
    mapping = d.get_keyboard_mapping(first, d.display.info.max_keycode - first + 1)
    present = {sym for syms in mapping for sym in syms}
    # The lowest key code is left alone: keyboard extensions treat it as no key at all.
    free = [first + i for i, syms in enumerate(mapping)
            if i > 0 and all(sym == 0 for sym in syms)]
    wanted = sorted({UNICODE_KEYSYM_BASE | ord(c) for c in text if ord(c) > ASCII_LAST} - present)
    if len(wanted) > len(free):
        raise HarnessError(f"{len(wanted)} characters to bind, {len(free)} free keys")
    for keycode, keysym in zip(free, wanted):
        d.change_keyboard_mapping(keycode, [(keysym, keysym)])
    d.sync()
