"""End-to-end tests of hurried input around the open button: Return pressed several times in a
row, or typed ahead before the file chooser is on the screen.

Whatever keys are still queued, one run of the launcher opens at most one chooser at a time,
starts at most one player, starts none with a file that nobody chose, and ends once a player
has started. The player here is a shell script that appends its argument to a log, one line
per start, so that every start is counted.
"""

from __future__ import annotations

import os
import shlex
import signal
from pathlib import Path

import pytest

from support.file_dialog import DIALOG_TITLE, START_FOLDER
from support.procs import group_members
from support.session import Session
from support.waiting import wait_until
from support.xinput import press_keys, xdotool

# Trials of each hurried sequence: the fault showed only now and then.
TRIALS = 3
# Milliseconds between the typed-ahead Returns, as a hurried user presses them.
TYPE_AHEAD_DELAY_MS = "5"


def counting_player(log: str) -> str:
    """Setup command that makes /usr/bin/rirovazizar append its argument to `log`."""
    script = f'#!/bin/sh\nprintf "%s\\n" "$1" >> {shlex.quote(log)}\n'
    return (f"printf %s {shlex.quote(script)} > /usr/bin/rirovazizar && "
            "chmod 0755 /usr/bin/rirovazizar")


@pytest.fixture
def starts_log(workdir) -> Path:
    """Where the counting player appends its argument at each start."""
    return workdir / "player-starts"


@pytest.fixture
def counted(start, starts_log):
    """The launcher on the test's tree, its player counting its starts in a log."""
    def run() -> Session:
        return start(player=False, setup=counting_player(str(starts_log)))
    return run


def player_starts(session: Session, log: Path) -> list[bytes]:
    """Every argument the player was started with, once every player it started has ended
    (players keep the launcher's process group)."""
    wait_until(lambda: not group_members(session.launched.pid),
               what="the players started by the launcher to end")
    return log.read_bytes().splitlines() if log.exists() else []


def choosers_mapped(session: Session) -> int:
    return sum(1 for m in session.xwatch.toplevel_maps() if m.title == DIALOG_TITLE)


@pytest.mark.parametrize("trial", range(TRIALS))
def test_returns_after_accepting_start_one_player_and_end(counted, starts_log, tree, xwatch,
                                                          trial):
    chosen = tree.file("clip.swf")
    tree.file("other.swf")
    session = counted()
    chooser = session.main.open_dialog()
    chooser.wait_folder(START_FOLDER)
    chooser.select_row(chosen)

    # Three Returns at once, the keyboard focus on the main window: the first accepts the
    # selected file; the others are still queued when the player has been started.
    session.main.press_keys("--delay", "0", "Return", "Return", "Return")

    assert session.wait_end() == 0, session.why()
    assert player_starts(session, starts_log) == [chosen], \
        "exactly one player, with the chosen file"
    assert choosers_mapped(session) == 1, \
        f"no chooser may open after the player started: {xwatch.describe_maps()}"


@pytest.mark.parametrize("trial", range(TRIALS))
def test_returns_typed_ahead_of_the_chooser_choose_nothing(counted, starts_log, tree, xwatch,
                                                           trial):
    tree.file("first.swf")
    tree.file("second.swf")
    session = counted()

    # The first Return opens the chooser; the next ones are pressed before it is on the
    # screen. The launcher is held stopped while they are typed, so that all of them are
    # queued before it even sees the first one, however fast it builds the chooser.
    xwatch.focus(session.main.xid)
    os.kill(session.launched.pid, signal.SIGSTOP)
    try:
        xdotool(session.display, "key", "--delay", TYPE_AHEAD_DELAY_MS,
                "Return", "Return", "Return", "Return")
    finally:
        os.kill(session.launched.pid, signal.SIGCONT)
    window = xwatch.wait_map(DIALOG_TITLE, alive=session.launched.alive, why=session.why)
    # Escape, pressed once the chooser is up, is handled after every key queued before it.
    press_keys(xwatch, session.display, window.xid, "Escape")
    xwatch.wait_gone([window.xid])

    assert session.launched.alive(), \
        f"the launcher must go on after keys nobody meant for the chooser: {session.why()}"
    assert choosers_mapped(session) == 1, f"one chooser only: {xwatch.describe_maps()}"
    session.main.close()
    assert session.wait_end() == 0, session.why()
    assert player_starts(session, starts_log) == [], \
        "no player may start with a file nobody chose"
