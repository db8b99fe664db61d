"""End-to-end tests of what a blind user hears: Orca, the screen reader, beside the launcher
under a window manager (with none, no window becomes the active one, and the screen reader
presents a window when it does). One Orca, on a private session bus and AT-SPI bus, serves the
whole module; each test starts the launcher on the same X server and reads what Orca said from
its debug output, whole (an utterance may span lines).

The launcher's messages are the only way it tells a person why it does not do what was asked:
the refusal, a typed name that names no file and a player that cannot start are each spoken in
full when their box appears, and the main window's title when the window appears.
"""

from __future__ import annotations

import time

import pytest

from support import failure_record, sandbox
from support.home_tree import HomeTree
from support.message_box import (CANNOT_START_MESSAGE, NO_PLAYER_REASON, NO_SUCH_FILE_TEXT,
                                 REFUSAL_TEXT)
from support.screen_reader import ScreenReader, missing_tools
from support.window_manager import WindowManager, missing
from support.xinput import DIALOG_PROTECTION_MS, LOOK_MARGIN_MS, xdotool
from support.xserver import XServer

# The window manager the screen reader's desktop runs.
MANAGER = "openbox"
# The main window's title and its button, as the user hears them.
MAIN_TITLE_SPOKEN = "Tulmar RirovAzizar"
OPEN_BUTTON_SPOKEN = "Открыть файл .swf"
# The chooser's title.
CHOOSER_TITLE_SPOKEN = "Укажите файл формата .swf"
# Seconds a person takes to read a new dialog before answering it.
LOOK_SECONDS = (DIALOG_PROTECTION_MS + LOOK_MARGIN_MS) / 1000


@pytest.fixture(scope="module")
def desktop(real_system_untouched):
    """An X server with a window manager and Orca listening, for the whole module."""
    lacking = missing_tools() + ([MANAGER] if missing(MANAGER) else [])
    if lacking:
        pytest.skip(f"the screen reader's desktop needs {', '.join(lacking)}")
    folder = sandbox.make_workdir("tulmar-screen-reader-")
    server = XServer(folder)
    manager = reader = None
    try:
        manager = WindowManager(MANAGER, server.name, str(folder / "wm-home"))
        reader = ScreenReader(server.name, folder)
        yield server, reader
    finally:
        for part in (reader, manager, server):
            if part is not None:
                part.stop()
        sandbox.remove_workdir(folder)


@pytest.fixture
def xserver(desktop):
    """The module's X server in place of one per test."""
    return desktop[0]


@pytest.fixture
def reader(desktop) -> ScreenReader:
    return desktop[1]


@pytest.fixture
def heard(request, reader, launch, probe, tree):
    """heard(marker=..., player=...): starts the launcher so that it speaks to the screen
    reader, on the test's tree as /home; returns it and the mark of the utterances before it.
    When the test fails, Orca's whole debug output is kept with its other records."""
    def start(**kwargs):
        since = reader.mark()
        reader.launching()
        launched = launch(env=reader.launcher_env(probe), setup=tree.setup_command(), **kwargs)
        return launched, since
    yield start
    report = getattr(request.node, "report_call", None)
    if report is not None and report.failed:
        kept = failure_record.failures_dir() / f"{request.node.name}-orca-debug.txt"
        kept.parent.mkdir(parents=True, exist_ok=True)
        kept.write_text(reader.output())


def first_index(said: list[str], text: str) -> int:
    return next(i for i, utterance in enumerate(said) if text in utterance)


def test_the_refusal_is_spoken_when_its_box_appears(heard, reader, xserver):
    launched, since = heard(marker="absent")
    said = reader.wait_said(REFUSAL_TEXT, since, what="the refusal to be spoken")
    assert launched.alive(), launched.diagnostics()
    time.sleep(LOOK_SECONDS)
    xdotool(xserver.name, "key", "Return")
    assert launched.wait_exit() == 0, f"{launched.diagnostics()}; Orca said {said!r}"


def test_the_main_window_is_presented_by_its_title_then_its_button(heard, reader):
    launched, since = heard(marker="empty")
    said = reader.wait_said(OPEN_BUTTON_SPOKEN, since, what="the open button to be spoken")
    # The button alone can reach Orca when the window's activation did not (see the skip).
    reader.skip_unless_a_window_was_delivered("the window's title")
    assert any(MAIN_TITLE_SPOKEN in utterance for utterance in said), \
        f"the window's title was not presented: Orca said {said!r}"
    assert first_index(said, MAIN_TITLE_SPOKEN) < first_index(said, OPEN_BUTTON_SPOKEN), said


def test_the_chooser_messages_are_spoken_in_full(heard, reader, xserver, tree: HomeTree):
    """A typed name that names no file, then a file whose player cannot start."""
    tree.file("clip.swf")
    launched, since = heard(marker="empty", player=None)
    display = xserver.name
    reader.wait_said(OPEN_BUTTON_SPOKEN, since, what="the main window to be presented")

    mark = reader.mark()
    xdotool(display, "key", "Return")
    reader.wait_said(CHOOSER_TITLE_SPOKEN, mark, what="the chooser to be presented")
    time.sleep(LOOK_SECONDS)

    missing_name = "/home/nothing.swf"
    mark = reader.mark()
    xdotool(display, "key", "ctrl+l")
    xdotool(display, "type", "--delay", "15", missing_name)
    xdotool(display, "key", "Return")
    said = reader.wait_said(NO_SUCH_FILE_TEXT, mark, what="the missing name's message")
    whole = f"{NO_SUCH_FILE_TEXT}\n{missing_name}"
    assert any(whole in utterance for utterance in said), \
        f"the message was not spoken whole ({whole!r}): Orca said {said!r}"

    time.sleep(LOOK_SECONDS)
    xdotool(display, "key", "Return")  # read: dismissed, back in the chooser
    time.sleep(LOOK_SECONDS)
    mark = reader.mark()
    xdotool(display, "key", "ctrl+l")
    xdotool(display, "type", "--delay", "15", "/home/clip.swf")
    xdotool(display, "key", "Return")
    message = CANNOT_START_MESSAGE.format(player=sandbox.PLAYER_PATH, reason=NO_PLAYER_REASON)
    said = reader.wait_said(message, mark, what="the message that the player cannot start")
    assert launched.alive(), launched.diagnostics()
    time.sleep(LOOK_SECONDS)
    xdotool(display, "key", "Return")
    assert launched.wait_exit() == 1, f"{launched.diagnostics()}; Orca said {said!r}"
