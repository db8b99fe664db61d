"""End-to-end tests of what the file chooser lets through: a link whose target climbs out of a
linked folder, a typed name that names no file, and names in legacy encodings under the filter.

Each test runs the real launcher on its own Xvfb (no window manager), in a private mount
namespace where /usr/bin/rirovazizar is the stand-in player and /home is a small fixture tree of
the test's own. The chooser is driven through XTEST and read through the widget probe; what the
player received is read from its record, and the file it names from the fixture tree.
"""

from __future__ import annotations

from typing import Callable

import pytest

import harness
from chooser_checks import (PLAYER_PATH, START_FOLDER, Chooser, HomeTree, MessageOver, Session,
                            stacking_order)

# Contents of the file that a link through a linked folder opens, and of the file of the same
# name beside the link, which folding the link's ".." as text would give instead.
DEEP_CONTENT = b"FWS deep"
BESIDE_CONTENT = b"FWS beside"
# A typed path that names no file.
MISSING = b"/home/nothing-here.swf"
# What the message over the chooser says (its first line; the path follows).
NO_SUCH_FILE_TEXT = "Файл не существует:"
# "клип" in windows-1251 and in KOI8-R: names that are not UTF-8.
CP1251_CLIP = b"\xea\xeb\xe8\xef"
KOI8_CLIP = b"\xcb\xcc\xc9\xd0"


@pytest.fixture
def tree(workdir) -> HomeTree:
    return HomeTree(workdir)


@pytest.fixture
def start(launch, xwatch, xserver, workdir, tree, fake_player):
    """start(): the launcher on the test's tree with the stand-in player, main window up."""
    def run() -> Session:
        return Session(launch, xwatch, xserver.name, workdir, tree, fake_player)
    return run


def open_chooser(session: Session) -> Chooser:
    chooser = session.open_dialog()
    chooser.wait_folder(START_FOLDER)
    return chooser


def handed_on(session: Session) -> bytes:
    """Waits for the launcher to end with status 0 and returns the player's one argument."""
    assert session.wait_end() == 0, session.why()
    argv = session.player.wait_done().argv()
    assert len(argv) == 2 and argv[0] == PLAYER_PATH.encode(), \
        f"the player must get its own path and one argument: {argv!r}"
    return argv[1]


def accept_return_on_row(chooser: Chooser, chosen: bytes) -> None:
    chooser.select_row(chosen)
    chooser.keys("Return")


def accept_open_button(chooser: Chooser, chosen: bytes) -> None:
    chooser.select_row(chosen)
    chooser.click_action_button("gtk-open")


def accept_double_click(chooser: Chooser, chosen: bytes) -> None:
    index = chooser.select_row(chosen)
    assert index >= 2, "the fixture must put the row below the two rows used for measuring"
    chooser.double_click_row(index)


ACCEPTANCES: dict[str, Callable[[Chooser, bytes], None]] = {
    "return-on-row": accept_return_on_row,
    "open-button": accept_open_button,
    "double-click": accept_double_click,
}


# ---- a link through a linked folder ----------------------------------------------------------


def test_link_through_a_linked_folder_hands_on_the_file_chosen(start, tree):
    # d -> srv/deep/dir, so l.swf -> d/../x.swf opens srv/deep/x.swf; the x.swf beside l.swf is
    # another file, the one that folding "d/.." as text would name.
    tree.folder("srv/deep/dir")
    tree.file("srv/deep/x.swf", DEEP_CONTENT)
    beside = tree.file("x.swf", BESIDE_CONTENT)
    tree.link("d", "srv/deep/dir")
    chosen = tree.link("l.swf", "d/../x.swf")
    assert tree.content(chosen) == DEEP_CONTENT and tree.content(beside) == BESIDE_CONTENT

    session = start()
    accept_return_on_row(open_chooser(session), chosen)

    argument = handed_on(session)
    assert tree.content(argument) == DEEP_CONTENT, \
        f"the player got {argument!r}, which is not the file chosen"
    assert argument == chosen, "a path that does not resolve to the same file goes as chosen"


# ---- a name that names no file ----------------------------------------------------------------


def accept_typed(chooser: Chooser, typed: bytes) -> None:
    chooser.type_location(typed)
    chooser.keys("Return")


def dangling_link(tree: HomeTree) -> bytes:
    """A link whose target is gone: listed, but it names no file either."""
    return tree.link("gone.swf", "/home/removed.swf")


# A name of no file: how the tree makes it, and how it is accepted.
NAMES_OF_NO_FILE = {
    "typed-path": (lambda tree: MISSING, accept_typed),
    "dangling-link-in-list": (dangling_link, accept_return_on_row),
}


def refused_with_a_message(session: Session, chooser: Chooser, name: bytes) -> MessageOver:
    """The message over the chooser about `name`, with the chooser still open below it."""
    message = MessageOver(chooser)
    xwatch = session.xwatch
    record = message.record
    assert record["type"] == "GtkMessageDialog" and record["tree"]["message_type"] == "error"
    assert record["modal"] is True, "the message must be modal"
    assert record["transient_for_xid"] == chooser.window.xid
    assert xwatch.transient_for(message.window.xid) == chooser.window.xid, \
        "the message must stay above the chooser"
    order = stacking_order(xwatch)
    assert order.index(message.window.xid) > order.index(chooser.window.xid)
    text = message.text()
    assert NO_SUCH_FILE_TEXT in text and name.decode() in text, text
    assert xwatch.is_mapped(chooser.window.xid), "the chooser must stay open"
    assert session.launched.alive(), f"the launcher must go on; {session.why()}"
    assert not session.player.started(), "a name of no file must not reach the player"
    return message


@pytest.mark.parametrize("how", list(NAMES_OF_NO_FILE))
def test_name_of_no_file_is_refused_and_the_chooser_stays(start, tree, xwatch, how):
    tree.file("a1.swf")
    tree.file("a2.swf")
    make, accept = NAMES_OF_NO_FILE[how]
    name = make(tree)
    session = start()
    chooser = open_chooser(session)
    accept(chooser, name)

    refused_with_a_message(session, chooser, name).dismiss()
    assert xwatch.is_mapped(chooser.window.xid), "dismissing the message must leave the chooser"
    assert session.launched.alive(), session.why()
    assert harness.fs_bytes(chooser.state()["filename"]) == name, \
        "the chooser must keep the name, so that it can be mended"

    chooser.keys("Escape")
    chooser.wait_closed()
    assert session.launched.alive(), f"declining must not end the launcher; {session.why()}"
    assert xwatch.is_mapped(session.main.xid), "the main window must stay"
    xwatch.send_delete(session.main.xid)
    assert session.wait_end() == 0, session.why()
    assert not session.player.started(), "no player may start"


def test_mended_name_is_then_handed_on(start, tree):
    wanted = tree.file("clip.swf")
    session = start()
    chooser = open_chooser(session)
    accept_typed(chooser, MISSING)
    refused_with_a_message(session, chooser, MISSING).dismiss()

    # Mend the name in the location entry, which still holds it: select it all and type anew.
    chooser.keys("ctrl+a")
    harness.xdotool(session.display, "type", "--delay", "15", wanted.decode())
    chooser.wait_state(lambda s: harness.fs_bytes(s["filename"]) == wanted,
                       f"the location entry to hold {wanted!r}")
    chooser.keys("Return")
    assert handed_on(session) == wanted


def test_typed_folder_opens_the_folder_without_a_message(start, tree, xwatch):
    # Two names with nothing in common: with one file alone the location entry would complete
    # the folder's path to that file's before the Open button acts.
    tree.file("music/a.swf")
    tree.file("music/b.swf")
    session = start()
    chooser = open_chooser(session)
    chooser.type_location(b"/home/music")
    chooser.keys("Return")

    chooser.wait_state(lambda s: harness.fs_bytes(s["current_folder"]) == b"/home/music",
                       "the chooser to open the typed folder")
    session.launched.dump()  # every event so far has been handled
    assert [m.xid for m in xwatch.toplevel_maps()] == [session.main.xid, chooser.window.xid], \
        f"no message may appear: {xwatch.describe_maps()}"
    assert session.launched.alive() and not session.player.started()


# ---- names in legacy encodings ----------------------------------------------------------------


def test_legacy_names_are_listed_by_their_bytes(start, tree):
    tree.folder("sub")
    listed = {
        tree.file(CP1251_CLIP + b".swf"),
        tree.file(KOI8_CLIP + b".swf"),
        tree.file("клип.swf"),
        tree.file("clip.swf"),
    }
    for name in (CP1251_CLIP + b".SWF", CP1251_CLIP + b".txt", KOI8_CLIP + b".swf.bak",
                 b"notes.txt"):
        tree.file(name)
    session = start()
    chooser = open_chooser(session)
    expected = {b"/home/sub", *listed}
    rows = chooser.list_rows(len(expected))
    assert len(rows) == len(set(rows))
    assert set(rows) == expected, \
        f"the list must hold the folder and the *.swf files by their bytes; rows: {rows}"


@pytest.mark.parametrize("name,accept", [
    (CP1251_CLIP + b".swf", "double-click"),
    (CP1251_CLIP + b".swf", "open-button"),
    (KOI8_CLIP + b".swf", "double-click"),
], ids=["windows-1251-double-click", "windows-1251-open-button", "koi8-r-double-click"])
def test_legacy_name_reaches_the_player_byte_for_byte(start, tree, name, accept):
    tree.file("a1.swf")
    tree.file("a2.swf")
    content = b"FWS " + name
    chosen = tree.file(name, content)
    session = start()
    ACCEPTANCES[accept](open_chooser(session), chosen)

    argument = handed_on(session)
    assert argument == chosen
    assert tree.content(argument) == content
