"""What a screen reader is told of the launcher's windows: the real program runs under Xvfb in a
private mount namespace with the toolkit's accessibility module (GAIL) and the a11y_probe GTK
module, which writes the accessible tree of each window as it is mapped.

The open button is a push button named by its caption; the credit line, which the window paints
and which has no widget, is a label named by its caption as drawn, placed at its box; the refusal
box is an alert holding its message and its OK button."""

from __future__ import annotations

import json
import xml.etree.ElementTree as ET
from pathlib import Path
from typing import Callable, Iterable, Optional

import pytest

from support.layout_table import layouts
from support.main_window import MAIN_TITLE
from support.paths import REPO_DIR
from support.sandbox import Launched
from support.waiting import wait_until

# The main window's definition, which holds the captions that the tests expect.
FORM_DEFINITION = REPO_DIR / "src/unit1.form.xml"
# The refusal message of the system gate.
REFUSAL = "Требуется ОС Tulmar Linux SE!"
# The screen resolutions at which the credit line's box (from the shared layout table) is checked.
LABEL_DPIS = (96, 144)


def stored_caption(component: str) -> str:
    """The Caption that the window definition stores for a component."""
    root = ET.parse(FORM_DEFINITION).getroot()
    for node in root.iter("object"):
        if node.get("name") == component:
            for prop in node.findall("property"):
                if prop.get("name") == "Caption":
                    return prop.text
    raise AssertionError(f"{component} has no stored Caption")


def shown_caption(caption: str) -> str:
    """A caption as drawn: a single '&' marks the next character and is not drawn, '&&' is '&'."""
    out, i = "", 0
    while i < len(caption):
        if caption[i] == "&":
            i += 1
            if i < len(caption):
                out += caption[i]
        else:
            out += caption[i]
        i += 1
    return out


def nodes(tree: dict) -> Iterable[dict]:
    yield tree
    for child in tree["children"]:
        if child is not None:
            yield from nodes(child)


def find(tree: dict, predicate: Callable[[dict], bool]) -> list[dict]:
    return [n for n in nodes(tree) if predicate(n)]


def only(tree: dict, role: str) -> dict:
    """The one object of a role in the tree."""
    found = find(tree, lambda n: n["role"] == role)
    assert len(found) == 1, (f"{len(found)} objects with the role {role!r}: "
                             f"{[n['name'] for n in found]}")
    return found[0]


def parent_of(tree: dict, target: dict) -> Optional[dict]:
    for n in nodes(tree):
        if any(child is target for child in n["children"]):
            return n
    return None


class A11yLog:
    """The JSON lines that a11y_probe appends, one per window mapped."""

    def __init__(self, path: Path):
        self.path = path

    def wait_window(self, title: Optional[str]) -> dict:
        def found():
            for line in self.path.read_text(encoding="utf-8").splitlines():
                record = json.loads(line)
                if title is None or record["title"] == title:
                    return record
            return None
        return wait_until(found, what=f"the accessible tree of window {title!r}")


@pytest.fixture
def start(launch, a11y_probe, workdir):
    """Starts the launcher with GAIL and a11y_probe; returns (launched, log)."""
    runs = 0

    def run(marker: str) -> tuple[Launched, A11yLog]:
        nonlocal runs
        out = workdir / f"a11y-{runs}.jsonl"
        runs += 1
        out.touch()
        out.chmod(0o666)
        launched = launch(marker=marker, env={"GTK_MODULES": f"gail:{a11y_probe}",
                                              "A11Y_PROBE_OUT": str(out)})
        return launched, A11yLog(out)

    return run


def assert_consistent(tree: dict) -> None:
    """Every object says it is the child it was reached as, at the index it was reached at."""
    for n in nodes(tree):
        for i, child in enumerate(n["children"]):
            assert child is not None, f"child {i} of {n['role']} {n['name']!r} is missing"
            assert child["parent_is_walker"], child
            assert child["index"] == i, child


@pytest.mark.parametrize("dpi", LABEL_DPIS)
def test_button_and_credit_line_are_named_by_their_texts(start, xserver, xwatch, dpi):
    xserver.set_dpi(dpi)
    launched, log = start("empty")
    window = xwatch.wait_map(MAIN_TITLE, alive=launched.alive, why=launched.diagnostics)
    tree = log.wait_window(MAIN_TITLE)["tree"]
    assert (tree["role"], tree["name"]) == ("frame", MAIN_TITLE)
    assert_consistent(tree)

    button = only(tree, "push button")
    assert button["name"] == stored_caption("BitBtn1")
    assert {"focusable", "focused", "showing"} <= set(button["states"])

    label = only(tree, "label")
    assert label["name"] == shown_caption(stored_caption("Label1"))
    assert label["widget"] is None, "the credit line is painted; it has no widget"
    assert {"visible", "showing"} <= set(label["states"])
    assert "focusable" not in label["states"]
    box = layouts()[dpi].label
    assert label["extents"] == list(box)
    x, y, _, _ = xwatch.geometry(window.xid)
    left, top, width, height = box
    assert label["screen"] == [x + left, y + top, width, height]

    # Both sit side by side in the client area, the credit line read after the button.
    parent = parent_of(tree, label)
    assert parent is parent_of(tree, button)
    assert parent["children"].index(label) > parent["children"].index(button)


def test_refusal_box_is_an_alert_with_its_message_and_ok_button(start, xwatch):
    launched, log = start("absent")
    xwatch.wait_map(None, alive=launched.alive, why=launched.diagnostics)
    tree = log.wait_window(None)["tree"]
    assert tree["role"] == "alert"
    assert_consistent(tree)
    assert find(tree, lambda n: n["role"] == "label" and n["name"] == REFUSAL)
    buttons = find(tree, lambda n: n["role"] == "push button")
    assert [b["name"] for b in buttons] == ["OK"]
    assert "showing" in buttons[0]["states"]
