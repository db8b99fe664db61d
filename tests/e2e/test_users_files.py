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

import os
import shlex
import stat
import time
from dataclasses import dataclass
from pathlib import Path
from typing import Callable

import pytest

from support.file_dialog import START_FOLDER, FileDialog
from support.home_tree import HomeTree
from support.session import Session

# The toolkit's files in the home, as the user's own.
CHOOSER_SETTINGS = ".config/gtk-2.0/gtkfilechooser.ini"
RECENT_LIST = ".local/share/recently-used.xbel"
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
# The user's recently used list: one file opened with another program.
USERS_RECENT_LIST = b"""<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0"
      xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info"
>
  <bookmark href="file:///home/user/notes.txt" added="2026-12-01T10:00:00Z" \
modified="2026-12-01T10:00:00Z" visited="2026-12-01T10:00:00Z">
    <info>
      <metadata owner="http://freedesktop.org">
        <mime:mime-type type="text/plain"/>
        <bookmark:applications>
          <bookmark:application name="gedit" exec="&apos;gedit %u&apos;" \
modified="2026-12-01T10:00:00Z" count="1"/>
        </bookmark:applications>
      </metadata>
    </info>
  </bookmark>
</xbel>
"""
# The folders of a desktop's home (the recent manager writes its list only where
# ~/.local/share exists).
DESKTOP_FOLDERS = (".config", ".local/share", ".cache")
# fontconfig's cache, which the font library keeps up to date under any program.
FONTCONFIG_CACHE = ".cache/fontconfig"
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
    """The home the launcher starts with: the desktop's folders, and these files in them."""
    files: dict[str, bytes]
    shows_hidden: bool


HOMES = {
    "users-own-files": Home({CHOOSER_SETTINGS: USERS_CHOOSER_SETTINGS,
                             RECENT_LIST: USERS_RECENT_LIST}, shows_hidden=True),
    "without-them": Home({}, shows_hidden=False),
}


def make_home(folder: Path, home: Home) -> Path:
    """The home as a folder of the test's, copied into the launcher's HOME at its start."""
    folder.mkdir(mode=0o700)
    for inner in DESKTOP_FOLDERS:
        (folder / inner).mkdir(mode=0o700, parents=True)
    for inner, content in home.files.items():
        path = folder / inner
        path.parent.mkdir(mode=0o700, parents=True, exist_ok=True)
        path.write_bytes(content)
        path.chmod(0o600)
    return folder


def entries(home: Path, identity: bool) -> dict[str, dict]:
    """Every entry below home but fontconfig's cache: its mode, a file's bytes, a link's
    target; with identity, also a file's inode and modification time, which a file written
    again with the same bytes does not keep. (A folder's own times are left out: what is made
    or removed in it is an entry of its own, and fontconfig may make its cache in ~/.cache.)"""
    found = {}
    for folder, dirs, files in os.walk(home):
        for name in dirs + files:
            path = os.path.join(folder, name)
            inner = os.path.relpath(path, home)
            if inner == FONTCONFIG_CACHE or inner.startswith(FONTCONFIG_CACHE + "/"):
                continue
            info = os.lstat(path)
            facts: dict = {"mode": stat.filemode(info.st_mode)}
            if stat.S_ISREG(info.st_mode):
                facts["content"] = Path(path).read_bytes()
            elif stat.S_ISLNK(info.st_mode):
                facts["target"] = os.readlink(path)
            if identity and not stat.S_ISDIR(info.st_mode):
                facts.update(inode=info.st_ino, mtime_ns=info.st_mtime_ns)
            found[inner] = facts
    return found


def differences(before: dict[str, dict], after: dict[str, dict]) -> list[str]:
    found = [f"created {p}" for p in sorted(after.keys() - before.keys())]
    found += [f"removed {p}" for p in sorted(before.keys() - after.keys())]
    for path in sorted(before.keys() & after.keys()):
        changed = [k for k in before[path] if before[path][k] != after[path].get(k)]
        if changed:
            found.append(f"changed {path} ({', '.join(changed)})"
                         + (f": now {after[path]['content']!r}" if "content" in changed else ""))
    return found


class HomeWatch:
    """The launcher's home as it started, to be found the same later."""

    def __init__(self, template: Path, session: Session):
        self.template = template
        self.home = session.launched.home
        self.at_start = entries(self.home, identity=True)
        assert differences(entries(template, False), entries(self.home, False)) == [], \
            "the home must start as the desktop's"

    def expect_unchanged(self, when: str) -> None:
        changed = differences(self.at_start, entries(self.home, identity=True))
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
def test_the_launcher_leaves_the_users_home_as_it_found_it(start, tree: HomeTree, workdir,
                                                          ending: str, home_case: str):
    home = HOMES[home_case]
    template = make_home(workdir / "desktop-home", home)
    chosen = tree.file(CHOSEN)
    hidden = tree.file(HIDDEN)
    end, with_player = ENDINGS[ending]
    session = start(player=with_player,
                    setup=f'cp -a {shlex.quote(str(template))}/. "$HOME"/')
    watch = HomeWatch(template, session)

    chooser = session.main.open_dialog()
    chooser.wait_folder(START_FOLDER)
    rows = chooser.list_rows(2 if home.shows_hidden else 1)
    assert (hidden in rows) == home.shows_hidden, \
        f"the user's setting of hidden files must apply: the chooser lists {rows!r}"
    end(session, chooser, chosen, watch)
    watch.expect_unchanged("by the time it ended")
