"""A label's caption laid out ahead, while its window is being mapped, draws the same pixels as
one laid out at the paint, whatever font options the desktop sets (tests/fixtures/label_paint.cpp paints
each case both ways on the display and compares)."""

from __future__ import annotations

import os
import subprocess

import pytest

from support.waiting import WAIT_TIMEOUT

# The font settings a desktop may give through X resources, which the toolkit's drawing on a
# window takes as its font options.
FONT_SETTINGS = {
    "none set": "",
    "no antialiasing": "Xft.antialias: 0\n",
    "subpixel order and slight hinting": "Xft.rgba: rgb\nXft.hintstyle: hintslight\n",
    "no hinting": "Xft.hinting: 0\nXft.hintstyle: hintnone\n",
    "full hinting, grey": "Xft.antialias: 1\nXft.rgba: none\nXft.hintstyle: hintfull\n",
}
CASES = ("credit line", "accelerator and ampersand", "the canvas's own font", "large monospace",
         "caption changed after prepare")


@pytest.mark.parametrize("resources", FONT_SETTINGS.values(), ids=FONT_SETTINGS.keys())
def test_labels_laid_out_ahead_draw_the_same_pixels(label_paint_program, xserver, resources):
    if resources:
        xserver.merge_resources(resources)
    result = subprocess.run([str(label_paint_program)], env={**os.environ, **xserver.env()},
                            stdin=subprocess.DEVNULL, capture_output=True, text=True,
                            timeout=WAIT_TIMEOUT)
    lines = result.stdout.splitlines()
    assert lines == [f"{name}: same" for name in CASES], result.stdout + result.stderr
    assert result.returncode == 0, result.stderr
