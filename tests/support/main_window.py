"""The launcher's main window, as the tests drive it (page object): its X window, the probe's
record of it, the open button, opening the file chooser, closing through the window manager."""

from __future__ import annotations

from .file_dialog import DIALOG_TITLE, FileDialog
from .probe_log import find_widgets, only_widget, window_record
from .sandbox import Launched
from .waiting import HarnessError, wait_until
from .xinput import click_widget, look_at, press_keys
from .xwatch import MappedWindow, XWatch

# Title of the launcher's main window.
MAIN_TITLE = "Tulmar RirovAzizar"
# Keys that press the focused open button, by the names the tests give the ways to open.
OPEN_KEYS = {"return": "Return", "space": "space"}
# The way to open the chooser with the pointer.
OPEN_BY_CLICK = "click"


class MainWindow:
    """The main window of a running launcher; constructing it waits until it is mapped."""

    def __init__(self, launched: Launched, xwatch: XWatch, display: str):
        self.launched = launched
        self.xwatch = xwatch
        self.display = display
        self.window: MappedWindow = xwatch.wait_map(MAIN_TITLE, alive=launched.alive,
                                                    why=launched.diagnostics)
        self._record: dict | None = None

    @property
    def xid(self) -> int:
        return self.window.xid

    @property
    def record(self) -> dict:
        """The probe's record of the window's mapping: its widget tree as first shown."""
        if self._record is None:
            self._record = self.launched.probe.wait_map(xid=self.xid)
        return self._record

    def why(self) -> str:
        return self.launched.diagnostics()

    def state(self) -> dict:
        """The window's record from a fresh dump of the program's toplevels."""
        return window_record(self.launched.dump(), self.xid)

    def open_button(self) -> dict:
        buttons = find_widgets(self.record["tree"],
                               lambda w: w["type"] == "GtkButton" and w["visible"])
        assert len(buttons) == 1, f"the main window must hold one button: {buttons}"
        return buttons[0]

    def wait_focus_on_button(self) -> dict:
        """Polls the probe's dumps until the window's focus widget is its button; returns that
        dump's record of the window."""
        last: dict = {}

        def focused():
            nonlocal last
            last = self.state()
            button = only_widget(last["tree"], "GtkButton")
            return last if last["focus_widget"] == button["id"] and button["is_focus"] else None

        try:
            return wait_until(focused, what="the keyboard focus on the open button")
        except HarnessError:
            raise AssertionError(f"the open button does not have the focus; the window's focus "
                                 f"widget is {last.get('focus_widget_type')!r}") from None

    # -- input --

    def press_keys(self, *keys: str) -> None:
        press_keys(self.xwatch, self.display, self.xid, *keys)

    def click_open_button(self) -> None:
        click_widget(self.display, self.xid, self.open_button())

    def close(self) -> None:
        """Asks the window to close, as a window manager does (WM_DELETE_WINDOW)."""
        self.xwatch.send_delete(self.xid)

    # -- the file chooser --

    def wait_dialog(self) -> FileDialog:
        """Waits for the file chooser to map and for the probe's record of it, then looks at it
        as a person does before answering it (look_at)."""
        window = self.xwatch.wait_map(DIALOG_TITLE, alive=self.launched.alive, why=self.why)
        record = self.launched.probe.wait_map(xid=window.xid)
        look_at(self.xwatch, window.xid)
        return FileDialog(self, window, record)

    def open_dialog(self, how: str = "return") -> FileDialog:
        """Presses the open button (Return, Space or a click) and waits for the chooser."""
        if how == OPEN_BY_CLICK:
            self.click_open_button()
        else:
            self.press_keys(OPEN_KEYS[how])
        return self.wait_dialog()
