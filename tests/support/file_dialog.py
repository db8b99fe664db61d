"""The launcher's file chooser, as the tests drive it (page object): keys, pointer and typing
through XTEST, its state read through the widget probe's dumps; the ways a file is accepted;
and waiting for the message that the launcher shows over the chooser."""

from __future__ import annotations

import os
from typing import TYPE_CHECKING, Callable, Optional

from .home_tree import Name, as_bytes
from .message_box import MessageBox
from .probe_log import find_widgets, fs_bytes, widget_by_id, window_record
from .waiting import WAIT_TIMEOUT, HarnessError, wait_until
from .xinput import bind_characters, click_widget, press_keys, type_text, xdotool
from .xwatch import MappedWindow

if TYPE_CHECKING:
    from .main_window import MainWindow

# Title of the launcher's file chooser.
DIALOG_TITLE = "Укажите файл формата .swf"
# Folder that the first opening shows, as the toolkit reports a current folder (no final "/").
START_FOLDER = "/home"
# Least difference (sum over R, G, B) between a selected row's colour and the empty list's.
SELECTION_CONTRAST = 120
# Most rows a listing walks before it gives up (the fixtures hold far fewer).
MAX_ROWS = 40
# Pixels from the right end of the name column where the scan for a selected row looks.
NAME_COLUMN_SCAN_INSET = 8
# Pixels from the left end of the name column where rows are clicked (on the icon and name).
NAME_COLUMN_CLICK_INSET = 30
# Pixels above the list's bottom edge where the empty list's colour is read.
EMPTY_LIST_INSET = 3
# Milliseconds between the two clicks of a double-click (the toolkit allows 250).
DOUBLE_CLICK_DELAY_MS = 80
# Rows above the one double-clicked that the row measurement highlights.
MEASURED_ROWS = 2


class FileDialog:
    """One opening of the launcher's file chooser, over the main window `owner`."""

    def __init__(self, owner: "MainWindow", window: MappedWindow, record: dict):
        self.owner = owner
        self.window = window
        self.record = record

    # -- reading its state --

    def dump_record(self) -> dict:
        """The chooser's window record from a fresh dump of the program's toplevels."""
        return window_record(self.owner.launched.dump(), self.window.xid)

    def state(self) -> dict:
        """The chooser widget's state (action, current folder, filename, filters...). Two dumps
        are taken and the second is used, so that input sent before the call has been handled."""
        self.dump_record()
        return chooser_widget(self.dump_record())

    def filename(self) -> Optional[bytes]:
        return fs_bytes(self.state()["filename"])

    def wait_state(self, predicate: Callable[[dict], bool], what: str) -> dict:
        last: dict = {}

        def check():
            nonlocal last
            last = self.state()
            return last if predicate(last) else None

        try:
            return wait_until(check, WAIT_TIMEOUT, what)
        except HarnessError as failure:
            raise HarnessError(f"{failure}; last state: current folder "
                               f"{last.get('current_folder')!r}, filename "
                               f"{last.get('filename')!r}") from None

    def wait_folder(self, folder: Name, empty: bool = False) -> dict:
        """Waits until the chooser shows folder and has loaded it: a row of it is selected, or,
        for an empty folder, nothing is. The toolkit selects the first row by itself only when
        the folder finishes loading after the chooser is mapped, so while no row of the folder
        is selected, Home is pressed (it selects the first row once there are rows)."""
        wanted = as_bytes(folder)

        def shown(state: dict) -> bool:
            return fs_bytes(state["current_folder"]) == wanted

        if empty:
            return self.wait_state(lambda s: shown(s) and s["filename"] is None,
                                   f"the chooser to show the empty folder {wanted!r}")
        self.wait_state(shown, f"the chooser to show {wanted!r}")

        def loaded():
            state = self.state()
            name = fs_bytes(state["filename"])
            if shown(state) and name is not None and os.path.dirname(name) == wanted:
                return state
            self.keys("Home")
            return None

        return wait_until(loaded, WAIT_TIMEOUT, f"a row of {wanted!r} to be selected")

    def wait_filename_change(self, before: Optional[bytes], what: str) -> Optional[bytes]:
        state = self.wait_state(lambda s: fs_bytes(s["filename"]) != before, what)
        return fs_bytes(state["filename"])

    def wait_filename(self, wanted: bytes, what: str) -> dict:
        """Waits until the chooser reports `wanted` as its file name."""
        return self.wait_state(lambda s: fs_bytes(s["filename"]) == wanted, what)

    # -- input --

    def keys(self, *keys: str) -> None:
        press_keys(self.owner.xwatch, self.owner.display, self.window.xid, *keys)

    def type_location(self, text: Name, reported: Optional[Name] = None) -> None:
        """Opens the location entry (Ctrl+L), types text (a path, or a name in the current
        folder) and waits until the chooser reports `reported` (default: text) as its file
        name, so that the typing is complete; Return is left to the caller."""
        wanted = as_bytes(reported if reported is not None else text)
        typed = as_bytes(text).decode("utf-8")
        bind_characters(self.owner.xwatch, typed)
        self.keys("ctrl+l")
        type_text(self.owner.display, typed)
        self.wait_filename(wanted, f"the location entry to hold {text!r}")

    def location(self) -> dict:
        """The location entry's record (entry_text, cursor_position, selection_bound), from the
        second of two dumps, so that input sent before the call has been handled."""
        self.dump_record()
        found = find_widgets(self.dump_record()["tree"],
                             lambda w: w["type"] == "GtkFileChooserEntry" and w["visible"])
        if not found:
            raise HarnessError("the chooser shows no location entry")
        return found[0]

    def wait_location(self, predicate: Callable[[dict], bool], what: str) -> dict:
        """Waits until the location entry's record satisfies predicate."""
        last: dict = {}

        def check():
            nonlocal last
            last = self.location()
            return last if predicate(last) else None

        try:
            return wait_until(check, WAIT_TIMEOUT, what)
        except HarnessError as failure:
            raise HarnessError(f"{failure}; last entry: {last}") from None

    def type_in_location(self, text: str) -> dict:
        """Opens the location entry (Ctrl+L) and types text, then waits until the entry holds it
        (with whatever the completion may have appended after it); Return is left to the
        caller. Unlike type_location, waits on the entry itself, not on the chooser's file."""
        bind_characters(self.owner.xwatch, text)
        self.keys("ctrl+l")
        type_text(self.owner.display, text)
        return self.wait_location(lambda e: e["entry_text"].startswith(text),
                                  f"the location entry to hold {text!r}")

    def list_rows(self, expected: int) -> list[bytes]:
        """Walks the file list from its first row with Home and Down and returns the path of each
        row. Up to `expected` rows each Down must change the selection; one more Down then shows
        whether the list holds more rows than that."""
        self.keys("Home")
        rows = [self.filename()]
        while len(rows) < expected:
            self.keys("Down")
            try:
                rows.append(self.wait_filename_change(rows[-1], "the next row"))
            except HarnessError:
                return rows
        while len(rows) < MAX_ROWS:
            self.keys("Down")
            current = self.filename()
            if current == rows[-1]:
                return rows
            rows.append(current)
        return rows

    def select_row(self, path: Name) -> int:
        """Selects the row of path with Home and Down; returns its index in the list."""
        wanted = as_bytes(path)
        self.keys("Home")
        current = self.filename()
        index = 0
        while current != wanted:
            if index >= MAX_ROWS:
                raise HarnessError(f"no row {wanted!r} in the list")
            self.keys("Down")
            current = self.wait_filename_change(current, f"the row after {current!r}")
            index += 1
        return index

    def enter_folder(self, path: Name, empty: bool = False) -> None:
        """Selects the row of a folder and activates it with Return."""
        self.select_row(path)
        self.keys("Return")
        self.wait_folder(path, empty)

    def navigate_to_folder_of(self, path: bytes) -> None:
        """Opens, one activation at a time, each folder between /home and path's folder."""
        parts = path.split(b"/")[2:-1]
        for depth in range(1, len(parts) + 1):
            self.enter_folder(b"/home/" + b"/".join(parts[:depth]))

    def click_action_button(self, stock_id: str) -> None:
        record = self.dump_record()
        button = action_button(record, stock_id)
        click_widget(self.owner.display, self.window.xid, button)

    # -- rows on the screen --

    def file_list(self, record: dict) -> dict:
        """The file list: the tree view with the most column headers (name, size, date)."""
        views = find_widgets(record["tree"], lambda w: w["type"] == "GtkTreeView")
        return max(views, key=lambda v: len(column_headers(v)))

    def row_band(self) -> tuple[int, int]:
        """Top and bottom (window coordinates) of the selected row of the file list, found as the
        run of pixels in the name column whose colour stands out from the empty list's."""
        record = self.dump_record()
        view = self.file_list(record)
        headers = column_headers(view)
        name_header = min(headers, key=lambda h: h["win_x"])
        top = view["win_y"] + max(h["h"] for h in headers)
        bottom = view["win_y"] + view["h"]
        x = name_header["win_x"] + name_header["w"] - NAME_COLUMN_SCAN_INSET
        shot = self.owner.xwatch.screenshot(self.window.xid)
        empty = shot.pixel(x, bottom - EMPTY_LIST_INSET)
        marked = [y for y in range(top, bottom)
                  if sum(abs(a - b) for a, b in zip(shot.pixel(x, y), empty)) >= SELECTION_CONTRAST]
        if not marked:
            raise HarnessError("no selected row found in the file list")
        start = marked[0]
        end = start
        while end + 1 in marked:
            end += 1
        return start, end

    def double_click_row(self, index: int) -> None:
        """Double-clicks row `index` of the file list. The rows' place and height are measured
        from the highlighted first and second rows; the selection is left on the first row, so
        that only the clicks select the row that is activated."""
        self.keys("Home")
        first = self.filename()
        top0, bottom0 = self.row_band()
        self.keys("Down")
        self.wait_filename_change(first, "the second row")
        top1, _ = self.row_band()
        self.keys("Home")
        self.wait_filename(first, "the first row again")
        height = top1 - top0
        if height <= 0:
            raise HarnessError(f"rows measured at {top0} and {top1}")
        view = self.file_list(self.dump_record())
        name_header = min(column_headers(view), key=lambda h: h["win_x"])
        x = name_header["win_x"] + NAME_COLUMN_CLICK_INSET
        y = (top0 + bottom0) // 2 + index * height
        xdotool(self.owner.display, "mousemove", "--window", str(self.window.xid),
                "--sync", str(x), str(y), "click", "--repeat", "2", "--delay",
                str(DOUBLE_CLICK_DELAY_MS), "1")

    # -- accepting a file (the ways through the list first open the folders on the way) --

    def accept_typed(self, chosen: bytes) -> None:
        """Types the whole path into the location entry and presses Return."""
        self.type_location(chosen)
        self.keys("Return")

    def accept_typed_name(self, chosen: bytes) -> None:
        """Opens the file's folder, types only its name and presses Return."""
        self.navigate_to_folder_of(chosen)
        self.type_location(os.path.basename(chosen), reported=chosen)
        self.keys("Return")

    def accept_return_on_row(self, chosen: bytes) -> None:
        self.navigate_to_folder_of(chosen)
        self.select_row(chosen)
        self.keys("Return")

    def accept_open_button(self, chosen: bytes) -> None:
        self.navigate_to_folder_of(chosen)
        self.select_row(chosen)
        self.click_action_button("gtk-open")

    def accept_double_click(self, chosen: bytes) -> None:
        self.navigate_to_folder_of(chosen)
        index = self.select_row(chosen)
        assert index >= MEASURED_ROWS, \
            "the fixture must put the row below the two rows used for measuring"
        self.double_click_row(index)

    # -- closing --

    def wait_closed(self) -> None:
        self.owner.xwatch.wait_gone([self.window.xid])

    def wait_message(self) -> MessageBox:
        """The message box that the launcher maps over the chooser (the next window to map),
        looked at as a person does before answering it."""
        owner = self.owner
        message = MessageBox.wait(owner.xwatch, owner.display, owner.launched.probe,
                                  alive=owner.launched.alive, why=owner.why)
        message.look()
        return message


# The ways a file is accepted in the chooser, by the names the tests' tables use.
ACCEPTANCES: dict[str, Callable[[FileDialog, bytes], None]] = {
    "typed": FileDialog.accept_typed,
    "typed-name": FileDialog.accept_typed_name,
    "return-on-row": FileDialog.accept_return_on_row,
    "open-button": FileDialog.accept_open_button,
    "double-click": FileDialog.accept_double_click,
}


def chooser_widget(record: dict) -> dict:
    found = find_widgets(record["tree"], lambda w: w["type"] == "GtkFileChooserDialog")
    if not found:
        raise HarnessError(f"no file chooser in window {record.get('title')!r}")
    return found[0]


def column_headers(view: dict) -> list[dict]:
    return [c for c in view.get("children", [])
            if c["type"] == "GtkButton" and c["visible"] and c.get("win_x") is not None]


def action_button(record: dict, stock_id: str) -> dict:
    """The widget record of the dialog's action button with the given stock item."""
    buttons = [b for b in chooser_widget(record)["action_buttons"]
               if b["visible"] and b["button_label"] == stock_id]
    assert len(buttons) == 1, f"expected one visible {stock_id} button: {buttons}"
    return widget_by_id(record["tree"], buttons[0]["id"])


def visible_action_buttons(record: dict) -> list[dict]:
    """The dialog's visible action buttons, left to right as they are shown."""
    chooser = chooser_widget(record)
    placed = []
    for button in chooser["action_buttons"]:
        if not button["visible"]:
            continue
        widget = widget_by_id(record["tree"], button["id"])
        placed.append((widget["win_x"], button))
    return [b for _, b in sorted(placed, key=lambda p: p[0])]
