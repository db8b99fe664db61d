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

import pytest

import harness
from chooser_checks import DIALOG_TITLE, START_FOLDER, HomeTree, Session, proc_stat

# Trials of each hurried sequence: the fault showed only now and then.
TRIALS = 3
# Milliseconds between the typed-ahead Returns, as a hurried user presses them.
TYPE_AHEAD_DELAY_MS = "5"


@pytest.fixture
def tree(workdir) -> HomeTree:
    return HomeTree(workdir)


def counting_player(log: str) -> str:
    """Setup command that makes /usr/bin/rirovazizar append its argument to `log`."""
    script = f'#!/bin/sh\nprintf "%s\\n" "$1" >> {shlex.quote(log)}\n'
    return (f"printf %s {shlex.quote(script)} > /usr/bin/rirovazizar && "
            "chmod 0755 /usr/bin/rirovazizar")


@pytest.fixture
def counted(launch, xwatch, xserver, workdir, tree):
    """The launcher on the test's tree, its player counting its starts in a log."""
    log = workdir / "player-starts"

    def run() -> Session:
        session = Session(launch, xwatch, xserver.name, workdir, tree, None,
                          setup=counting_player(str(log)))
        session.starts_log = log
        return session
    return run


def group_members(pgid: int) -> list[int]:
    """Processes of the process group that are still running (not defunct)."""
    members = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            state, _ = proc_stat(int(entry))
            if state != "Z" and os.getpgid(int(entry)) == pgid:
                members.append(int(entry))
        except (FileNotFoundError, ProcessLookupError, ValueError):
            continue
    return members


def player_starts(session: Session) -> list[bytes]:
    """Every argument the player was started with, once every player it started has ended
    (players keep the launcher's process group)."""
    harness.wait_until(lambda: not group_members(session.launched.pid),
                       what="the players started by the launcher to end")
    log = session.starts_log
    return log.read_bytes().splitlines() if log.exists() else []


def choosers_mapped(session: Session) -> int:
    return sum(1 for m in session.xwatch.toplevel_maps() if m.title == DIALOG_TITLE)


@pytest.mark.parametrize("trial", range(TRIALS))
def test_returns_after_accepting_start_one_player_and_end(counted, tree, xwatch, trial):
    chosen = tree.file("clip.swf")
    tree.file("other.swf")
    session = counted()
    chooser = session.open_dialog()
    chooser.wait_folder(START_FOLDER)
    chooser.select_row(chosen)

    # Three Returns at once, the keyboard focus on the main window: the first accepts the
    # selected file; the others are still queued when the player has been started.
    harness.press_keys(xwatch, session.display, session.main.xid,
                       "--delay", "0", "Return", "Return", "Return")

    assert session.wait_end() == 0, session.why()
    assert player_starts(session) == [chosen], "exactly one player, with the chosen file"
    assert choosers_mapped(session) == 1, \
        f"no chooser may open after the player started: {xwatch.describe_maps()}"


@pytest.mark.parametrize("trial", range(TRIALS))
def test_returns_typed_ahead_of_the_chooser_choose_nothing(counted, tree, xwatch, trial):
    tree.file("first.swf")
    tree.file("second.swf")
    session = counted()

    # The first Return opens the chooser; the next ones are pressed before it is on the
    # screen. The launcher is held stopped while they are typed, so that all of them are
    # queued before it even sees the first one, however fast it builds the chooser.
    xwatch.focus(session.main.xid)
    os.kill(session.launched.pid, signal.SIGSTOP)
    try:
        harness.xdotool(session.display, "key", "--delay", TYPE_AHEAD_DELAY_MS,
                        "Return", "Return", "Return", "Return")
    finally:
        os.kill(session.launched.pid, signal.SIGCONT)
    window = xwatch.wait_map(DIALOG_TITLE, alive=session.launched.alive, why=session.why)
    # Escape, pressed once the chooser is up, is handled after every key queued before it.
    harness.press_keys(xwatch, session.display, window.xid, "Escape")
    xwatch.wait_gone([window.xid])

    assert session.launched.alive(), \
        f"the launcher must go on after keys nobody meant for the chooser: {session.why()}"
    assert choosers_mapped(session) == 1, f"one chooser only: {xwatch.describe_maps()}"
    xwatch.send_delete(session.main.xid)
    assert session.wait_end() == 0, session.why()
    assert player_starts(session) == [], "no player may start with a file nobody chose"
