"""The system gate's two outcomes as the tests that start the launcher over and over use them:
the marker case, the window that shows (the main window, or the untitled refusal box) and how
a user closes it."""

from __future__ import annotations

from typing import Callable, NamedTuple, Optional

from .main_window import MAIN_TITLE
from .message_box import MessageBox
from .xwatch import MappedWindow, XWatch


def close_main_window(xwatch: XWatch, display: str, window: MappedWindow) -> None:
    """The window manager's close request (WM_DELETE_WINDOW)."""
    xwatch.send_delete(window.xid)


def dismiss_refusal(xwatch: XWatch, display: str, window: MappedWindow) -> None:
    """Return on the box's default button, OK, once a person could have read the box."""
    MessageBox(xwatch, display, window).press("Return")


class GateOutcome(NamedTuple):
    marker: str             # the marker case of the namespace
    title: Optional[str]    # the window that shows (None: the untitled refusal box)
    close: Callable[[XWatch, str, MappedWindow], None]


# A normal start, and a refusal for want of the marker file.
START_UP = GateOutcome("empty", MAIN_TITLE, close_main_window)
REFUSAL = GateOutcome("absent", None, dismiss_refusal)
