"""The widget probe's output: the JSON lines that the widget_probe GTK module, loaded into a
program under test, appends to its file (a record per window mapped, and dumps of every
toplevel on SIGUSR1), and helpers over the widget trees in those records."""

from __future__ import annotations

import json
import os
import signal
from pathlib import Path
from typing import Callable, Iterable, Optional

from .waiting import WAIT_TIMEOUT, HarnessError, wait_until


def fs_bytes(text: Optional[str]) -> Optional[bytes]:
    """A file name from the probe back as the bytes the file system uses."""
    return None if text is None else text.encode("utf-8", "surrogateescape")


class ProbeLog:
    """Reads the JSON lines that widget_probe appends to its output file."""

    def __init__(self, path: Path):
        self.path = path

    def records(self) -> list[dict]:
        try:
            text = self.path.read_text(encoding="utf-8", errors="surrogateescape")
        except FileNotFoundError:
            return []
        lines = text.split("\n")
        return [json.loads(line) for line in lines[:-1] if line.strip()]

    def maps(self) -> list[dict]:
        return [r for r in self.records() if r["event"] == "map"]

    def wait_for(self, predicate: Callable[[dict], bool], timeout: float = WAIT_TIMEOUT,
                 what: str = "a probe record") -> dict:
        def found():
            for record in self.records():
                if predicate(record):
                    return record
            return None
        return wait_until(found, timeout, what)

    def wait_map(self, xid: Optional[int] = None, title: Optional[str] = None,
                 timeout: float = WAIT_TIMEOUT) -> dict:
        """The probe's record of the mapping of a window (by X id or title)."""
        return self.wait_for(lambda r: r["event"] == "map"
                             and (xid is None or r.get("xid") == xid)
                             and (title is None or r.get("title") == title),
                             timeout, f"the probe's map record of {xid or title!r}")

    def dump(self, pid: int, timeout: float = WAIT_TIMEOUT) -> list[dict]:
        """Asks the program (SIGUSR1) for a fresh description of all of its toplevels."""
        last = max((r["seq"] for r in self.records() if r["event"] == "dump-end"), default=0)
        os.kill(pid, signal.SIGUSR1)
        self.wait_for(lambda r: r["event"] == "dump-end" and r["seq"] > last, timeout,
                      "the probe's dump")
        seq = last + 1
        return [r for r in self.records() if r["event"] == "dump" and r["seq"] == seq]


def window_record(dump: list[dict], xid: int) -> dict:
    """The one record of window xid in a dump."""
    found = [r for r in dump if r.get("xid") == xid]
    if len(found) != 1:
        raise HarnessError(f"the probe's dump has {len(found)} records of window 0x{xid:x}")
    return found[0]


def walk(tree: dict) -> Iterable[dict]:
    """Every widget of a probe tree, depth first, the root included."""
    yield tree
    for child in tree.get("children", []):
        yield from walk(child)


def find_widgets(tree: dict, predicate: Callable[[dict], bool]) -> list[dict]:
    return [w for w in walk(tree) if predicate(w)]


def only_widget(tree: dict, type_name: str) -> dict:
    """The one widget of a type in the tree."""
    found = find_widgets(tree, lambda w: w["type"] == type_name)
    assert len(found) == 1, f"expected one {type_name} in the window, found {len(found)}"
    return found[0]


def widget_by_id(tree: dict, widget_id) -> dict:
    """The widget with the probe's id in the tree."""
    return find_widgets(tree, lambda w: w["id"] == widget_id)[0]


def widgets_outside_buttons(tree: dict) -> Iterable[dict]:
    """Widgets of a tree that are neither buttons nor inside one (a button's own caption and
    image are left out)."""
    if "use_stock" in tree:
        return
    yield tree
    for child in tree.get("children", []):
        yield from widgets_outside_buttons(child)


def label_texts(tree: dict) -> list[str]:
    """The non-empty texts of the labels in the tree, in tree order."""
    return [w["text"] for w in find_widgets(tree, lambda w: w["type"] == "GtkLabel"
                                            and w.get("text"))]
