"""End-to-end tests of what the launcher leaves in the user's home: nothing. The launcher keeps
no state, and the files its toolkit keeps there are the user's, read by the user's other GTK+ 2
programs: the file chooser's settings and the recently used list.

Each test starts the launcher with a home as a desktop has it (~/.config, ~/.local/share,
~/.cache), with or without the user's own chooser settings and recently used list, takes the
chooser to one of its endings, and then finds the home as it was: the same entries, each file
the same bytes and the very same file (inode and modification time), fontconfig's cache aside.
The user's own settings still apply: with "ShowHidden=true" the chooser lists a hidden file.
"""

from __future__ import annotations

import time
from dataclasses import dataclass
from typing import Callable

import pytest

from support.desktop_home import CHOOSER_SETTINGS, RECENT_LIST, USERS_RECENT_LIST
from support.file_dialog import START_FOLDER, FileDialog
from support.home_tree import HomeTree
from support.session import Session

# The user's chooser settings, as the toolkit writes them, but for hidden files shown and the
# chooser opened in the working folder instead of the recently used files.
USERS_CHOOSER_SETTINGS = b"""[Filechooser Settings]
LocationMode=path-bar
ShowHidden=true
ShowSizeColumn=true
SortColumn=name
SortOrder=ascending
StartupMode=cwd
"""
# The recent manager writes the list this long after an entry was added (it coalesces changes:
# gtk_recent_manager_changed in the toolkit's gtkrecentmanager.c, a 250 ms timeout).
RECENT_SAVE_DELAY = 0.25
# Time beyond it: the entry is added once the file's type has been read on a worker thread,
# which the machine may be too busy to run at once.
RECENT_SAVE_MARGIN = 1.0
# Files of the fixture tree under /home: one to choose, and a hidden one that only a chooser
# showing hidden files lists.
CHOSEN = "clip.swf"
HIDDEN = ".hidden.swf"


@dataclass
class Home:
    """The files of the home the launcher starts with, in the desktop's folders."""
    files: dict[str, bytes]
    shows_hidden: bool


HOMES = {
    "users-own-files": Home({CHOOSER_SETTINGS: USERS_CHOOSER_SETTINGS,
                             RECENT_LIST: USERS_RECENT_LIST}, shows_hidden=True),
    "without-them": Home({}, shows_hidden=False),
}


class HomeWatch:
    """The launcher's home as it started, to be found the same later (the launch fixture checks
    it once more when the test ends)."""

    def __init__(self, session: Session):
        self.launched = session.launched

    def expect_unchanged(self, when: str) -> None:
        changed = self.launched.home_changes()
        assert changed == [], f"the launcher changed the user's home {when}: {changed}"


# ---- the chooser's endings -------------------------------------------------------------------


def accept_from_list(session: Session, chooser: FileDialog, chosen: bytes,
                     watch: HomeWatch) -> None:
    chooser.accept_return_on_row(chosen)
    assert session.handed_on() == chosen


def accept_typed(session: Session, chooser: FileDialog, chosen: bytes,
                 watch: HomeWatch) -> None:
    """A path typed into the location entry (Ctrl+L): the chooser's location mode changes."""
    chooser.accept_typed(chosen)
    assert session.handed_on() == chosen


def player_cannot_start(session: Session, chooser: FileDialog, chosen: bytes,
                        watch: HomeWatch) -> None:
    """The launcher outlives the recent manager's delayed write: its message is up until the
    user answers it."""
    chooser.accept_return_on_row(chosen)
    box = chooser.wait_message()
    time.sleep(RECENT_SAVE_DELAY + RECENT_SAVE_MARGIN)
    # A round trip through the launcher's main loop: a write due by now has been made.
    session.launched.dump()
    watch.expect_unchanged("while its message was up")
    box.press("Return")
    assert session.wait_end() == 1, session.why()


def decline(session: Session, chooser: FileDialog, chosen: bytes, watch: HomeWatch) -> None:
    chooser.keys("Escape")
    chooser.wait_closed()
    session.main.close()
    assert session.wait_end() == 0, session.why()


ENDINGS: dict[str, tuple[Callable[[Session, FileDialog, bytes, HomeWatch], None], bool]] = {
    # name: (how the chooser ends, whether the player is there)
    "accepted-from-list": (accept_from_list, True),
    "typed-path-accepted": (accept_typed, True),
    "player-cannot-start": (player_cannot_start, False),
    "declined": (decline, True),
}


@pytest.mark.parametrize("home_case", list(HOMES))
@pytest.mark.parametrize("ending", list(ENDINGS))
def test_the_launcher_leaves_the_users_home_as_it_found_it(start, tree: HomeTree,
                                                          ending: str, home_case: str):
    home = HOMES[home_case]
    chosen = tree.file(CHOSEN)
    hidden = tree.file(HIDDEN)
    end, with_player = ENDINGS[ending]
    session = start(player=with_player, home_files=home.files)
    watch = HomeWatch(session)

    chooser = session.main.open_dialog()
    chooser.wait_folder(START_FOLDER)
    rows = chooser.list_rows(2 if home.shows_hidden else 1)
    assert (hidden in rows) == home.shows_hidden, \
        f"the user's setting of hidden files must apply: the chooser lists {rows!r}"
    end(session, chooser, chosen, watch)
    watch.expect_unchanged("by the time it ended")
