"""End-to-end tests of what the file chooser lets through: a link whose target climbs out of a
linked folder, a typed name that names no file, and names in legacy encodings under the filter.

Each test runs the real launcher on its own Xvfb (no window manager), in a private mount
namespace where /usr/bin/rirovazizar is the stand-in player and /home is a small fixture tree of
the test's own. The chooser is driven through XTEST and read through the widget probe; what the
player received is read from its record, and the file it names from the fixture tree.
"""

from __future__ import annotations

import pytest

from support.file_dialog import ACCEPTANCES, START_FOLDER, FileDialog
from support.home_tree import HomeTree
from support.message_box import NO_SUCH_FILE_TEXT, MessageBox
from support.probe_log import fs_bytes
from support.session import Session
from support.xinput import type_text

# Contents of the file that a link through a linked folder opens, and of the file of the same
# name beside the link, which folding the link's ".." as text would give instead.
DEEP_CONTENT = b"FWS deep"
BESIDE_CONTENT = b"FWS beside"
# A typed path that names no file.
MISSING = b"/home/nothing-here.swf"
# "клип" in windows-1251 and in KOI8-R: names that are not UTF-8.
CP1251_CLIP = b"\xea\xeb\xe8\xef"
KOI8_CLIP = b"\xcb\xcc\xc9\xd0"


def open_chooser(session: Session) -> FileDialog:
    chooser = session.main.open_dialog()
    chooser.wait_folder(START_FOLDER)
    return chooser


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
    open_chooser(session).accept_return_on_row(chosen)

    argument = session.handed_on()
    assert tree.content(argument) == DEEP_CONTENT, \
        f"the player got {argument!r}, which is not the file chosen"
    assert argument == chosen, "a path that does not resolve to the same file goes as chosen"


# ---- a name that names no file ----------------------------------------------------------------


def dangling_link(tree: HomeTree) -> bytes:
    """A link whose target is gone: listed, but it names no file either."""
    return tree.link("gone.swf", "/home/removed.swf")


# A name of no file: how the tree makes it, and how it is accepted.
NAMES_OF_NO_FILE = {
    "typed-path": (lambda tree: MISSING, "typed"),
    "dangling-link-in-list": (dangling_link, "return-on-row"),
}


def refused_with_a_message(session: Session, chooser: FileDialog, name: bytes) -> MessageBox:
    """The message over the chooser about `name`, with the chooser still open below it."""
    message = chooser.wait_message()
    xwatch = session.xwatch
    record = message.record
    assert message.message_type == "error"
    assert record["modal"] is True, "the message must be modal"
    assert record["transient_for_xid"] == chooser.window.xid
    assert xwatch.transient_for(message.window.xid) == chooser.window.xid, \
        "the message must stay above the chooser"
    order = xwatch.stacking_order()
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
    ACCEPTANCES[accept](chooser, name)

    refused_with_a_message(session, chooser, name).dismiss()
    assert xwatch.is_mapped(chooser.window.xid), "dismissing the message must leave the chooser"
    assert session.launched.alive(), session.why()
    assert fs_bytes(chooser.state()["filename"]) == name, \
        "the chooser must keep the name, so that it can be mended"

    chooser.keys("Escape")
    chooser.wait_closed()
    assert session.launched.alive(), f"declining must not end the launcher; {session.why()}"
    assert xwatch.is_mapped(session.main.xid), "the main window must stay"
    session.main.close()
    assert session.wait_end() == 0, session.why()
    assert not session.player.started(), "no player may start"


def test_mended_name_is_then_handed_on(start, tree):
    wanted = tree.file("clip.swf")
    session = start()
    chooser = open_chooser(session)
    chooser.accept_typed(MISSING)
    refused_with_a_message(session, chooser, MISSING).dismiss()

    # Mend the name in the location entry, which still holds it: select it all and type anew.
    chooser.keys("ctrl+a")
    type_text(session.display, wanted.decode())
    chooser.wait_filename(wanted, f"the location entry to hold {wanted!r}")
    chooser.keys("Return")
    assert session.handed_on() == wanted


def test_typed_folder_opens_the_folder_without_a_message(start, tree, xwatch):
    # Two names with nothing in common: with one file alone the location entry would complete
    # the folder's path to that file's before the Open button acts.
    tree.file("music/a.swf")
    tree.file("music/b.swf")
    session = start()
    chooser = open_chooser(session)
    chooser.type_location(b"/home/music")
    chooser.keys("Return")

    chooser.wait_state(lambda s: fs_bytes(s["current_folder"]) == b"/home/music",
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

    argument = session.handed_on()
    assert argument == chosen
    assert tree.content(argument) == content
