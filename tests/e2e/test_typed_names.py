"""End-to-end tests of names typed into the file chooser's location entry: every typed name
that names nothing is refused with the launcher's one message (also a name ending in "/", or in a
missing folder, which the toolkit alone would take for a folder to open and say nothing or
something else), and a typed folder is opened, not the one file in it that the entry's inline
completion offers, unless the user has accepted that completion.

Each test runs the real launcher on its own Xvfb (no window manager), in a private mount
namespace where /usr/bin/rirovazizar is the stand-in player and /home is a small fixture tree of
the test's own. Keys go in through XTEST; the chooser and its location entry are read through the
widget probe. The tests act on the chooser as a person does, after it has been on the screen
for a while.
"""

from __future__ import annotations

import time

import pytest

from support.file_dialog import START_FOLDER, FileDialog
from support.home_tree import HomeTree
from support.message_box import NO_SUCH_FILE_TEXT
from support.probe_log import fs_bytes
from support.session import Session
from support.waiting import wait_until
from support.xinput import type_text

# Seconds a person looks at a new chooser before answering it.
LOOKING_TIME = 1.0
# The folder that holds one file, and that file.
FOLDER = "/home/ivan/"
ONLY_FILE = "/home/ivan/clip.swf"


def open_and_look(session: Session) -> FileDialog:
    """Opens the chooser, waits until it shows /home, and until it has been on the screen as
    long as a person looks at it before answering."""
    chooser = session.main.open_dialog()
    chooser.wait_folder(START_FOLDER)
    left = LOOKING_TIME - (time.monotonic() - chooser.window.time)
    if left > 0:
        time.sleep(left)
    return chooser


def fixture_tree(tree: HomeTree) -> None:
    tree.file("x.swf")
    tree.file("ivan/clip.swf")
    tree.link("loop.swf", "loop.swf")
    tree.link("gone.swf", "/home/removed.swf")


def assert_refused(session: Session, chooser: FileDialog, shown: str) -> None:
    """The launcher's message about `shown` is over the chooser, which stays open; nothing has
    reached the player. The message is then dismissed and the chooser declined."""
    message = chooser.wait_message()
    record = message.record
    text = message.text()
    assert message.message_type == "error", record["type"]
    assert record["transient_for_xid"] == chooser.window.xid, "the message must be over the chooser"
    assert NO_SUCH_FILE_TEXT in text and shown in text.splitlines(), \
        f"the message must name {shown!r}: {text!r}"
    assert session.xwatch.is_mapped(chooser.window.xid), "the chooser must stay open"
    assert session.launched.alive() and not session.player.started(), session.why()
    message.dismiss()
    chooser.keys("Escape")
    chooser.wait_closed()
    assert session.launched.alive(), f"declining must not end the launcher; {session.why()}"
    assert not session.player.started(), "no player may start"


# ---- names of nothing --------------------------------------------------------------------------

# Typed text, and the path the message names.
NAMES_OF_NOTHING = [
    pytest.param("/home/x.swf/", "/home/x.swf/", id="file-followed-by-slash"),
    pytest.param("/home/nothing/", "/home/nothing/", id="missing-folder"),
    pytest.param("/home/nothing/a.swf", "/home/nothing/a.swf", id="file-in-missing-folder"),
    pytest.param("/home/ivan/missing.swf", "/home/ivan/missing.swf", id="missing-file"),
    pytest.param("/home/x.swf/a.swf", "/home/x.swf/a.swf", id="name-under-a-file"),
    pytest.param("/home/nothing/deeper/", "/home/nothing/deeper/", id="missing-folders"),
    pytest.param("nothing.swf", "/home/nothing.swf", id="relative-name"),
    pytest.param("/home/loop.swf", "/home/loop.swf", id="link-into-a-loop"),
    pytest.param("/home/gone.swf", "/home/gone.swf", id="link-to-nothing"),
]


@pytest.mark.parametrize("typed, shown", NAMES_OF_NOTHING)
def test_typed_name_of_nothing_gets_the_one_message(start, tree, typed, shown):
    fixture_tree(tree)
    session = start()
    chooser = open_and_look(session)
    chooser.type_in_location(typed)
    entry = chooser.location()
    assert entry["entry_text"] == typed, f"nothing may be completed after {typed!r}: {entry}"
    chooser.keys("Return")
    assert_refused(session, chooser, shown)


# ---- a typed folder and the completion -----------------------------------------------------------


def completed(entry: dict) -> bool:
    """The entry holds the folder with the completion appended and selected after it."""
    return entry["entry_text"] == ONLY_FILE and \
        entry["selection_bound"] == len(FOLDER) and entry["cursor_position"] == len(ONLY_FILE)


@pytest.mark.parametrize("delay", [0.05, 1.0], ids=["return-after-50ms", "return-after-1s"])
def test_typed_folder_is_opened_not_its_only_file(start, tree, xwatch, delay):
    fixture_tree(tree)
    session = start()
    chooser = open_and_look(session)
    chooser.type_in_location(FOLDER)
    typed_at = time.monotonic()
    if delay >= LOOKING_TIME:
        # The case that the toolkit gets wrong every time: the completion is on the screen.
        chooser.wait_location(completed, "the completion to append the folder's only file")
    left = delay - (time.monotonic() - typed_at)
    if left > 0:
        time.sleep(left)
    chooser.keys("Return")

    chooser.wait_state(lambda s: fs_bytes(s["current_folder"]) == FOLDER.rstrip("/").encode(),
                       "the chooser to open the typed folder")
    session.launched.dump()  # every event so far has been handled
    assert not session.player.started(), \
        f"a file nobody chose reached the player: {session.player.wait_done().argv()!r}"
    assert session.launched.alive(), session.why()
    assert [m.xid for m in xwatch.toplevel_maps()] == [session.main.xid, chooser.window.xid], \
        f"no message may appear: {xwatch.describe_maps()}"


def test_partial_name_with_a_completion_not_accepted_is_the_name_typed(start, tree):
    fixture_tree(tree)
    session = start()
    chooser = open_and_look(session)
    chooser.type_in_location("/home/ivan/cl")
    chooser.wait_location(lambda e: e["entry_text"] == ONLY_FILE,
                          "the completion to append the rest of the name")
    chooser.keys("Return")
    assert_refused(session, chooser, "/home/ivan/cl")


def accept_with(keys: str):
    def accept(chooser: FileDialog) -> None:
        chooser.keys(keys)
    return accept


def type_on(chooser: FileDialog) -> None:
    """Types the rest of the name over the completion, as a person who ignores it does."""
    type_text(chooser.owner.display, "clip.swf")


# The ways a person accepts the completion.
ACCEPTANCES = {
    "tab": accept_with("Tab"),
    "end": accept_with("End"),
    "right-arrow": accept_with("Right"),
    "typing-on": type_on,
}


@pytest.mark.parametrize("how", list(ACCEPTANCES))
def test_accepted_completion_is_taken(start, tree, how):
    fixture_tree(tree)
    session = start()
    chooser = open_and_look(session)
    chooser.type_in_location(FOLDER)
    chooser.wait_location(completed, "the completion to append the folder's only file")
    ACCEPTANCES[how](chooser)
    chooser.wait_location(lambda e: e["entry_text"] == ONLY_FILE and
                          e["cursor_position"] == e["selection_bound"] == len(ONLY_FILE),
                          "the completion to be accepted")
    chooser.keys("Return")
    assert session.handed_on() == ONLY_FILE.encode()
