"""A message box (GtkMessageDialog) of the launcher or of the component library, as the tests
read and answer it (page object): its words, icon and buttons from the widget probe's record of
it as mapped; answered through XTEST once a person could have read it (look_at); and the
launcher's own words, once for every test."""

from __future__ import annotations

from typing import Callable, Optional

from .probe_log import ProbeLog, label_texts, widget_by_id, widgets_outside_buttons
from .waiting import HarnessError
from .xinput import click_widget, look_at, press_keys
from .xwatch import MappedWindow, XWatch

# The refusal without the marker file, exactly as the box shows it ("ОС" in Cyrillic letters).
REFUSAL_TEXT = "Требуется ОС Tulmar Linux SE!"
# The first line of the message about a name that names no file; the name follows.
NO_SUCH_FILE_TEXT = "Файл не существует:"
# The sentence of the message about a player that cannot start.
CANNOT_START_MESSAGE = "Не удалось запустить проигрыватель {player}: {reason}."
# Its reason when there is no player.
NO_PLAYER_REASON = "файл не найден"
# The two lines that the component library's error box adds under every message.
ERROR_BOX_BUTTONS_HELP = ("\n\nPress OK to ignore and risk data corruption.\n"
                          "Press Abort to kill the program.")
# The toolkit's stock item of the OK button.
OK_BUTTON = "gtk-ok"


class MessageBox:
    """One message box on the screen. `record` is the probe's record of it as mapped; None for
    a program run without the probe, whose box can then only be answered."""

    def __init__(self, xwatch: XWatch, display: str, window: MappedWindow,
                 record: Optional[dict] = None):
        self.xwatch = xwatch
        self.display = display
        self.window = window
        self._record = record

    @classmethod
    def wait(cls, xwatch: XWatch, display: str, probe: ProbeLog, title: Optional[str] = None,
             alive: Optional[Callable[[], bool]] = None,
             why: Optional[Callable[[], str]] = None) -> "MessageBox":
        """Waits for the next top-level window (titled `title`, if given) to map and for the
        probe's record of it, which must be a message box."""
        window = xwatch.wait_map(title, alive=alive, why=why)
        record = probe.wait_map(xid=window.xid)
        if record["type"] != "GtkMessageDialog":
            raise AssertionError(f"not a message box: a {record['type']} titled "
                                 f"{record.get('title')!r}")
        return cls(xwatch, display, window, record)

    # -- what it shows --

    @property
    def xid(self) -> int:
        return self.window.xid

    @property
    def record(self) -> dict:
        if self._record is None:
            raise HarnessError("the box was shown by a program without the widget probe")
        return self._record

    @property
    def title(self) -> Optional[str]:
        return self.record["title"]

    @property
    def message_type(self) -> Optional[str]:
        """"error", "info", ...: the kind of message, which decides its icon."""
        return self.record["tree"].get("message_type")

    def texts(self) -> list[str]:
        """Its visible texts outside its buttons, in tree order."""
        own = widgets_outside_buttons(self.record["tree"])
        return [w["text"] for w in own if "text" in w and w["visible"] and w["text"] != ""]

    def text_widgets(self) -> list[dict]:
        """The widget records of those texts (for how the text is set: markup, label)."""
        own = widgets_outside_buttons(self.record["tree"])
        return [w for w in own if "text" in w and w["visible"] and w["text"] != ""]

    def text(self) -> str:
        """The texts of its labels, one a line."""
        return "\n".join(label_texts(self.record["tree"]))

    def first_text(self) -> str:
        """The text of its first label: the message and its secondary text."""
        return label_texts(self.record["tree"])[0]

    def icons(self) -> list[Optional[str]]:
        """The stock items of its visible images outside its buttons."""
        own = widgets_outside_buttons(self.record["tree"])
        return [w.get("stock_id") for w in own if w["type"] == "GtkImage" and w["visible"]]

    def buttons(self) -> list[dict]:
        """Its visible action buttons (the probe's summaries: button_label, has_default...)."""
        return [b for b in self.record["tree"]["action_buttons"] if b["visible"]]

    def button_labels(self) -> list[str]:
        return [b["button_label"] for b in self.buttons()]

    def button(self, label: str) -> dict:
        """The summary of the one visible action button labelled `label` (a stock item or a
        text)."""
        found = [b for b in self.buttons() if b["button_label"] == label]
        assert len(found) == 1, f"expected one {label!r} button: {self.buttons()}"
        return found[0]

    # -- answering it, once read --

    def look(self) -> None:
        """Waits until a person could have read it (look_at): drawn, and on the screen for
        longer than the launcher's protection of a new dialog."""
        look_at(self.xwatch, self.xid)

    def press(self, *keys: str) -> None:
        """Looks at it, then types the keys (xdotool key names) into it."""
        self.look()
        press_keys(self.xwatch, self.display, self.xid, *keys)

    def click(self, label: str) -> None:
        """Looks at it, then clicks the action button labelled `label`."""
        self.look()
        widget = widget_by_id(self.record["tree"], self.button(label)["id"])
        click_widget(self.display, self.xid, widget)

    def close(self) -> None:
        """Asks it to close, as a window manager does (WM_DELETE_WINDOW)."""
        self.xwatch.send_delete(self.xid)

    def wait_gone(self) -> None:
        self.xwatch.wait_gone([self.xid])

    def dismiss(self) -> None:
        """Presses Return (its default button) once read, and waits until it is gone."""
        self.press("Return")
        self.wait_gone()
