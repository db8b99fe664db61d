"""End-to-end tests of the open button: the file chooser, declining it, and handing the accepted
file to the external player.

Each test runs the real launcher on its own Xvfb (no window manager), in a private mount
namespace where /usr/bin/rirovazizar is the stand-in player (or missing) and /home is a small
fixture tree of the test's own (a bind mount of a folder in the test's work folder). The chooser
is driven through XTEST (keys, pointer, typing) and read through the widget probe; the player
records the arguments and the process state it was started with.
"""

from __future__ import annotations

import os
import shlex
import signal
from dataclasses import dataclass
from typing import Callable

import pytest

from support.artwork import icon_argb
from support.file_dialog import (ACCEPTANCES, DIALOG_TITLE, START_FOLDER, FileDialog,
                                 visible_action_buttons)
from support.home_tree import HomeTree
from support.main_window import MAIN_TITLE
from support.message_box import CANNOT_START_MESSAGE, NO_PLAYER_REASON, MessageBox
from support.probe_log import fs_bytes
from support.procs import (NULL_DEVICE, adopting_orphans, file_id, is_running, proc_stat,
                           reap_adopted, signal_bit, zombies_of)
from support.sandbox import PLAYER_PATH, Launched, start_launcher
from support.session import Session
from support.xinput import look_at
from support.window_manager import on_desktops
from support.xserver import CENTRE_TOLERANCE, SCREEN_CENTRE
# The toolkit's stock items of the chooser's buttons, left to right.
DIALOG_BUTTONS = ["gtk-cancel", "gtk-open"]
# Names of the filter entries the chooser offers, and the active one.
FILTER_NAMES = ["swf"]
ACTIVE_FILTER = "swf"
# Files a shell would create if it ran a command hidden in a file name.
INJECTED_MARKERS = ("pwned-by-substitution", "pwned-by-backquotes", "pwned-by-semicolon")
# A descriptor that the launcher inherits without close-on-exec and must not pass on.
INHERITED_FD = 7
# SIGHUP in a /proc status signal mask: ignored in the launcher by its starter.
SIGHUP_BIT = signal_bit(signal.SIGHUP)
# SIGINT and SIGQUIT in a signal mask: the only signals a player may find ignored.
SIGINT_SIGQUIT_BITS = signal_bit(signal.SIGINT) | signal_bit(signal.SIGQUIT)
# The descriptors a started player holds: standard input, output and error.
STANDARD_FDS = [0, 1, 2]


@pytest.fixture
def launch_reading_a_file(binary, probe, xserver, workdir):
    """Like launch, but the launcher's standard input is a file of the test's instead of the
    null device, so that a player reading the null device cannot have inherited it. The
    launcher also holds that file open as descriptor INHERITED_FD (not close-on-exec) and
    ignores SIGHUP, which a player that merely inherited the launcher's state would show."""
    source = workdir / "launcher-stdin"
    source.write_text("not the null device\n")
    wrapper = workdir / "launcher-reading-a-file"
    quoted = shlex.quote(str(source))
    wrapper.write_text(f"#!/bin/sh\ntrap '' HUP\nexec {shlex.quote(str(binary))} \"$@\" "
                       f"< {quoted} {INHERITED_FD}< {quoted}\n")
    wrapper.chmod(0o755)
    started: list[Launched] = []

    def run(**kwargs) -> Launched:
        launched = start_launcher(wrapper, probe, display=xserver.name, workdir=workdir,
                                  **kwargs)
        started.append(launched)
        return launched

    yield run
    for launched in started:
        launched.kill()


def expect_handed_on(session: Session, expected: bytes) -> None:
    """The launcher ended with status 0, its windows are gone, and the player got exactly
    `expected` as its one argument."""
    assert session.handed_on() == expected, \
        f"the player must get the one chosen path; {session.why()}"


# ---- the chooser as it opens ------------------------------------------------------------------


# The user's home folder not there, as the launcher run by "nobody" finds it: HOME unset (the
# passwd entry's /nonexistent is used), or HOME naming a folder that does not exist.
MISSING_HOMES = {"home-unset": None, "home-missing": "/nonexistent-home"}


@pytest.mark.parametrize("home", list(MISSING_HOMES))
def test_the_chooser_opens_in_home_with_no_box_over_it_without_a_home_folder(
        launch, xwatch, xserver, workdir, tree, fake_player, home):
    """The toolkit reports a home folder it cannot read in a box of its own over the chooser;
    the user's first Return, meant for the chooser, would go to that box."""
    chosen = tree.file("clip.swf")

    def as_nobody_without_home(**kwargs):
        env = {**kwargs.pop("env"), "HOME": MISSING_HOMES[home]}
        return launch(user="nobody", env=env, **kwargs)

    session = Session(as_nobody_without_home, xwatch, xserver.name, workdir, tree, fake_player)
    chooser = session.main.open_dialog()
    chooser.wait_folder(START_FOLDER)
    look_at(xwatch, chooser.window.xid)
    chooser.select_row(chosen)
    assert [m.title for m in xwatch.toplevel_maps()] == [MAIN_TITLE, DIALOG_TITLE], \
        f"a window came up over the chooser: {xwatch.describe_maps()}"
    chooser.keys("Return")
    expect_handed_on(session, chosen)


@pytest.mark.parametrize("how", ["return", "space", "click"])
def test_open_button_shows_the_swf_chooser_in_home(start, tree, xwatch, how):
    tree.folder("music")
    tree.file("clip.swf")
    session = start()
    chooser = session.main.open_dialog(how)
    record = chooser.record

    assert xwatch.title(chooser.window.xid) == DIALOG_TITLE
    assert record["title"] == DIALOG_TITLE
    assert record["modal"] is True, "the chooser must be modal"
    assert record["transient_for_xid"] == session.main.xid, \
        "the chooser must stay above the main window"
    assert xwatch.transient_for(chooser.window.xid) == session.main.xid
    # The window manager shows the chooser with the main window's icon.
    icons = xwatch.net_wm_icon(chooser.window.xid)
    assert [(w, h) for w, h, _ in icons] == [(256, 256)] and icons[0][2] == icon_argb(), \
        "the chooser must carry the main window's icon"
    # Its old-style icon is the main window's pixmap and mask, made once on the server.
    main_icon = xwatch.wm_hints_icon_ids(session.main.xid)
    assert main_icon is not None and main_icon[1] != 0, "the main window has no icon and mask"
    assert xwatch.wm_hints_icon_ids(chooser.window.xid) == main_icon, \
        "the chooser's WM_HINTS must name the main window's icon pixmap and mask"

    state = chooser.wait_folder(START_FOLDER)
    assert state["action"] == "open"
    assert state["select_multiple"] is False
    assert state["show_hidden"] is False
    assert state["filters"] == FILTER_NAMES
    assert state["active_filter"] == ACTIVE_FILTER
    assert [b["button_label"] for b in visible_action_buttons(chooser.dump_record())] == \
        DIALOG_BUTTONS
    for button in visible_action_buttons(chooser.dump_record()):
        assert button["use_stock"] is True and button["sensitive"] is True, button

    x, y, w, h = xwatch.placed_geometry(chooser.window.xid)
    assert abs(x + w / 2 - SCREEN_CENTRE[0]) <= CENTRE_TOLERANCE and \
        abs(y + h / 2 - SCREEN_CENTRE[1]) <= CENTRE_TOLERANCE, \
        f"the chooser must be centred on the screen: at {(x, y, w, h)}"

    # Modal: a click on the main window's button while the chooser is open does nothing.
    session.main.click_open_button()
    session.launched.dump()  # the click has been handled by the time a second dump is written
    choosers = [r for r in session.launched.dump()
                if r["title"] == DIALOG_TITLE and r["tree"]["mapped"]]
    assert len(choosers) == 1, "a second chooser opened although the first one is modal"
    assert [m.title for m in xwatch.toplevel_maps()] == [MAIN_TITLE, DIALOG_TITLE]
    assert session.launched.alive()


def test_list_shows_folders_and_lower_case_swf_files_only(start, tree):
    tree.folder("sub")
    tree.folder("folder.txt")
    listed = [tree.file("clip.swf"), tree.file("more.swf")]
    for name in ("UPPER.SWF", "Mixed.Swf", "notes.txt", "swf", "clip.swf.bak", ".hidden.swf"):
        tree.file(name)
    session = start()
    chooser = session.main.open_dialog()
    chooser.wait_folder(START_FOLDER)
    expected = {b"/home/sub", b"/home/folder.txt", *listed}
    rows = chooser.list_rows(len(expected))
    assert len(rows) == len(set(rows))
    assert set(rows) == expected, \
        f"the list must hold the folders and *.swf files (case-sensitive) only; rows: {rows}"


# ---- accepting a file hands it to the player -----------------------------------------------------


@dataclass
class HandOff:
    """One case: build makes the files and returns the path to choose and the argument the
    player must get; accept names the way the file is accepted (a key of ACCEPTANCES)."""
    case_id: str
    build: Callable[[HomeTree], tuple[bytes, bytes]]
    accept: str


def as_chosen(path: bytes) -> tuple[bytes, bytes]:
    return path, path


def plain_in_list(tree: HomeTree) -> tuple[bytes, bytes]:
    tree.file("list/a1.swf")
    tree.file("list/a2.swf")
    tree.file("list/b3.swf")
    return as_chosen(tree.file("list/clip.swf"))


def blanks(tree: HomeTree) -> tuple[bytes, bytes]:
    return as_chosen(tree.file("my clips/my  clip .swf"))


def shell_characters(tree: HomeTree) -> tuple[bytes, bytes]:
    return as_chosen(tree.file("sh'ell \"dir\"/it's \"q\"; $x `y` & | * ? ( ) \\ .swf"))


def hidden_commands(tree: HomeTree) -> tuple[bytes, bytes]:
    names = "$(touch {0}) `touch {1}`; touch {2}; #.swf".format(*INJECTED_MARKERS)
    return as_chosen(tree.file("cmd/" + names))


def glob_pattern(tree: HomeTree) -> tuple[bytes, bytes]:
    tree.file("glob/a.swf")
    tree.file("glob/b.swf")
    return as_chosen(tree.file("glob/*.swf"))


def cyrillic(tree: HomeTree) -> tuple[bytes, bytes]:
    return as_chosen(tree.file("Клипы/Мой клип.swf"))


def newline_in_name(tree: HomeTree) -> tuple[bytes, bytes]:
    tree.file("nl/a.swf")
    return as_chosen(tree.file(b"nl/line\nbreak.swf"))


def not_utf8_folder(tree: HomeTree) -> tuple[bytes, bytes]:
    return as_chosen(tree.file(b"d\xe9j\xe0 vu/clip.swf"))


def upper_case_extension(tree: HomeTree) -> tuple[bytes, bytes]:
    tree.file("other.swf")
    return as_chosen(tree.file("UPPER.SWF"))


def other_extension(tree: HomeTree) -> tuple[bytes, bytes]:
    tree.file("notes.swf")
    return as_chosen(tree.file("notes.txt"))


def store_target(tree: HomeTree) -> bytes:
    tree.folder("store/deep")
    return tree.file("store/target.swf")


def absolute_link(tree: HomeTree) -> tuple[bytes, bytes]:
    target = store_target(tree)
    return tree.link("links/abs.swf", target), target


def relative_link_with_dots(tree: HomeTree) -> tuple[bytes, bytes]:
    target = store_target(tree)
    return tree.link("links/rel.swf", "../store/./deep/../target.swf"), target


def relative_links_across_folders(tree: HomeTree) -> tuple[bytes, bytes]:
    target = store_target(tree)
    tree.link("hop2/next.swf", "../store/target.swf")
    return tree.link("hop1/first.swf", "../hop2/next.swf"), target


def link_to_folder_on_the_way(tree: HomeTree) -> tuple[bytes, bytes]:
    target = store_target(tree)
    tree.link("via", "/home/store")
    return b"/home/via/target.swf", target


def link_in_list(tree: HomeTree) -> tuple[bytes, bytes]:
    target = store_target(tree)
    tree.file("linked/a1.swf")
    tree.file("linked/a2.swf")
    return tree.link("linked/clip.swf", target), target


def link_chain(length: int) -> Callable[[HomeTree], tuple[bytes, bytes]]:
    """length links, each naming the next by a relative name, the last the target."""
    def build(tree: HomeTree) -> tuple[bytes, bytes]:
        target = store_target(tree)
        folder = f"chain{length}"
        for i in range(1, length):
            tree.link(f"{folder}/l{i:02}.swf", f"l{i + 1:02}.swf")
        tree.link(f"{folder}/l{length:02}.swf", target)
        first = f"/home/{folder}/l01.swf".encode()
        # Up to 11 links are followed; a longer chain counts as a loop and is passed on as chosen.
        return first, target if length <= 11 else first
    return build


HAND_OFFS = [
    HandOff("listed-file-by-return", plain_in_list, "return-on-row"),
    HandOff("listed-file-by-open-button", plain_in_list, "open-button"),
    HandOff("listed-file-by-double-click", plain_in_list, "double-click"),
    HandOff("listed-file-typed", plain_in_list, "typed"),
    HandOff("blanks-in-folder-and-name", blanks, "typed"),
    HandOff("shell-characters", shell_characters, "typed"),
    HandOff("commands-hidden-in-name", hidden_commands, "typed"),
    HandOff("glob-pattern-as-name", glob_pattern, "typed"),
    HandOff("cyrillic", cyrillic, "typed"),
    HandOff("line-break-in-name", newline_in_name, "return-on-row"),
    HandOff("folder-name-not-utf8", not_utf8_folder, "open-button"),
    HandOff("upper-case-SWF-typed-by-name", upper_case_extension, "typed-name"),
    HandOff("other-extension-typed-by-name", other_extension, "typed-name"),
    HandOff("absolute-link", absolute_link, "typed"),
    HandOff("relative-link-with-dot-parts", relative_link_with_dots, "typed"),
    HandOff("relative-links-across-folders", relative_links_across_folders, "typed"),
    HandOff("linked-folder-on-the-way", link_to_folder_on_the_way, "typed"),
    HandOff("link-double-clicked-in-list", link_in_list, "double-click"),
    HandOff("chain-of-11-links", link_chain(11), "typed"),
    HandOff("chain-of-12-links", link_chain(12), "typed"),
]


@pytest.mark.parametrize("case", HAND_OFFS, ids=[c.case_id for c in HAND_OFFS])
def test_accepted_file_reaches_the_player_byte_exact(start, tree, xwatch, case):
    chosen, expected = case.build(tree)
    before = tree.snapshot()
    session = start()
    chooser = session.main.open_dialog()
    chooser.wait_folder(START_FOLDER)
    ACCEPTANCES[case.accept](chooser, chosen)

    expect_handed_on(session, expected)
    assert session.windows_mapped() == [session.main.xid, chooser.window.xid], \
        f"only the main window and the chooser may map: {xwatch.describe_maps()}"
    # No command hidden in a name ran, and no pattern was expanded into more files.
    assert tree.snapshot() == before
    for marker in INJECTED_MARKERS:
        assert not (session.launched.home / marker).exists(), f"a shell ran {marker}"


# ---- declining -----------------------------------------------------------------------------------


def decline_by_escape(chooser: FileDialog) -> None:
    chooser.keys("Escape")


def decline_by_cancel(chooser: FileDialog) -> None:
    chooser.click_action_button("gtk-cancel")


def decline_by_window_manager(chooser: FileDialog) -> None:
    chooser.owner.xwatch.send_delete(chooser.window.xid)


DECLINES = {
    "escape": decline_by_escape,
    "cancel-button": decline_by_cancel,
    "wm-delete-window": decline_by_window_manager,
}


def music_file(tree: HomeTree) -> tuple[bytes, bytes]:
    """A file that is neither the first row of its folder nor in the start folder."""
    tree.file("music/a.swf")
    tree.file("music/m.swf")
    chosen = tree.file("music/z.swf")
    return chosen, chosen


def linked_music_file(tree: HomeTree) -> tuple[bytes, bytes]:
    """A link in one folder to a file (not the first row) in another."""
    tree.file("store/a.swf")
    target = tree.file("store/z.swf")
    tree.file("music/a.swf")
    return tree.link("music/z-link.swf", target), target


# How the chooser is declined, and which selection it is declined with.
DECLINE_CASES = [
    ("escape", music_file),
    ("cancel-button", music_file),
    ("wm-delete-window", music_file),
    ("escape", linked_music_file),
]


@on_desktops("how,selection", DECLINE_CASES, [f"{h}-{s.__name__}" for h, s in DECLINE_CASES],
             under_managers=["escape-music_file", "wm-delete-window-music_file"])
def test_declining_keeps_the_window_and_remembers_the_selection(start, tree, xwatch, how,
                                                                selection, manager):
    selected, remembered = selection(tree)
    tree.file("first.swf")
    session = start()
    chooser = session.main.open_dialog()
    chooser.wait_folder(START_FOLDER)
    chooser.navigate_to_folder_of(selected)
    chooser.select_row(selected)
    DECLINES[how](chooser)

    chooser.wait_closed()
    assert session.launched.alive(), f"declining must not end the launcher; {session.why()}"
    assert xwatch.is_mapped(session.main.xid), "the main window must stay"
    main = session.main.state()
    assert main["focus_widget"] == session.main.open_button()["id"], \
        "the keyboard focus must return to the open button"
    assert not session.player.started(), "declining must not start the player"

    again = session.main.open_dialog()
    assert again.window.xid != chooser.window.xid, "each opening must build a new chooser"
    folder = os.path.dirname(remembered)
    state = again.wait_state(
        lambda s: fs_bytes(s["current_folder"]) == folder
        and fs_bytes(s["filename"]) == remembered,
        f"the chooser to reopen in {folder!r} with {remembered!r} selected")
    assert state["filters"] == FILTER_NAMES and state["active_filter"] == ACTIVE_FILTER

    # The remembered selection is an ordinary selection: Return accepts it.
    again.keys("Return")
    expect_handed_on(session, remembered)


def test_declining_with_nothing_selected_keeps_the_previous_folder(start, tree, xwatch):
    tree.file("first.swf")
    tree.folder("music/empty")
    tree.file("music/a.swf")
    remembered = tree.file("music/z.swf")
    session = start()
    chooser = session.main.open_dialog()
    chooser.wait_folder(START_FOLDER)
    chooser.navigate_to_folder_of(remembered)
    chooser.select_row(remembered)
    decline_by_escape(chooser)
    chooser.wait_closed()

    # Second opening: into a folder where nothing can be selected, then declined.
    second = session.main.open_dialog()
    second.wait_filename(remembered, f"the chooser to reopen with {remembered!r} selected")
    second.enter_folder(b"/home/music/empty", empty=True)
    decline_by_escape(second)
    second.wait_closed()

    # Third opening: the folder of the last selection, not the start folder.
    third = session.main.open_dialog()
    third.wait_folder(b"/home/music")
    decline_by_escape(third)
    third.wait_closed()
    session.main.close()
    assert session.wait_end() == 0, session.why()
    assert not session.player.started(), "declining must not start the player"


def test_declining_twice_then_closing_the_window_starts_nothing(start, tree, xwatch):
    tree.file("clip.swf")
    session = start()
    for how in ("escape", "cancel-button"):
        chooser = session.main.open_dialog()
        chooser.wait_folder(START_FOLDER)
        DECLINES[how](chooser)
        chooser.wait_closed()
        assert session.launched.alive()
    session.main.close()
    assert session.wait_end() == 0, session.why()
    assert not session.player.started(), "the player must not start without an accepted file"


# ---- the player: cannot start, or running on its own --------------------------------------------


@dataclass
class NoPlayer:
    """How /usr/bin/rirovazizar looks in the namespace when no player can run there, and what
    the launcher must say: the reason in its message box and the system's on standard error."""
    setup: str
    reason: str
    system_reason: str


NO_PLAYER_SETUPS = {
    "missing": NoPlayer("", NO_PLAYER_REASON, "No such file or directory"),
    "not-executable": NoPlayer("printf 'not a program\\n' > /usr/bin/rirovazizar; "
                               "chmod 0644 /usr/bin/rirovazizar",
                               "нет права на запуск файла", "Permission denied"),
    "a-folder": NoPlayer("mkdir /usr/bin/rirovazizar",
                         "это папка, а не программа", "Permission denied"),
    # A shell would run it as a script; the kernel refuses it, and so must the launcher.
    "no-interpreter-line": NoPlayer("printf 'echo started\\n' > /usr/bin/rirovazizar; "
                                    "chmod 0755 /usr/bin/rirovazizar",
                                    "неизвестный формат исполняемого файла", "Exec format error"),
}
# The line on standard error, completed likewise with the system's reason.
CANNOT_START_LINE = "tulmarflashplayer: cannot start {player}: {reason}"


@pytest.mark.parametrize("case", list(NO_PLAYER_SETUPS))
def test_launcher_reports_a_player_that_cannot_start(start, tree, xwatch, xserver, case):
    expected = NO_PLAYER_SETUPS[case]
    chosen = tree.file("clip.swf")
    session = start(player=False, setup=expected.setup)
    chooser = session.main.open_dialog()
    chooser.wait_folder(START_FOLDER)
    chooser.accept_return_on_row(chosen)

    box = MessageBox.wait(xwatch, xserver.name, session.launched.probe,
                          alive=session.launched.alive, why=session.why)
    assert box.message_type == "error", box.record["type"]
    assert box.texts() == [CANNOT_START_MESSAGE.format(player=PLAYER_PATH,
                                                       reason=expected.reason)]
    lines = [line for line in session.launched.stderr().splitlines() if PLAYER_PATH in line]
    assert lines == [CANNOT_START_LINE.format(player=PLAYER_PATH,
                                              reason=expected.system_reason)], session.why()
    assert session.launched.alive(), "the launcher must wait until the box is dismissed"

    box.press("Return")
    assert session.wait_end() == 1, session.why()
    assert session.windows_mapped() == [session.main.xid, chooser.window.xid, box.xid], \
        f"only the main window, the chooser and the box may map: {xwatch.describe_maps()}"
    assert [line for line in session.launched.stderr().splitlines() if PLAYER_PATH in line] \
        == lines, "the failure must be written once"
    assert not session.player.started()


def test_player_runs_on_its_own_after_the_launcher_ends(launch_reading_a_file, xwatch, xserver,
                                                        workdir, tree, fake_player):
    chosen = tree.file("clip.swf")
    test_pid = os.getpid()
    player_pid = None
    with adopting_orphans():
        session = Session(launch_reading_a_file, xwatch, xserver.name, workdir, tree,
                          fake_player, stay=True)
        own = session.own
        assert own["stdin"] != file_id(NULL_DEVICE), \
            "the launcher itself must not read the null device"
        assert os.path.exists(f"/proc/{own['pid']}/fd/{INHERITED_FD}"), \
            "the launcher must hold the descriptor that the player must not get"
        assert own["sigign"] & SIGHUP_BIT, "the launcher must ignore SIGHUP"
        try:
            chooser = session.main.open_dialog()
            chooser.wait_folder(START_FOLDER)
            chooser.accept_return_on_row(chosen)
            facts = session.player.wait_done()
            player_pid = facts.number("pid")

            status = session.launched.wait_exit()
            assert is_running(player_pid), "the launcher must not wait for the player"
            assert status == 0, session.why()
            xwatch.wait_gone()

            assert facts.argv() == [PLAYER_PATH.encode(), chosen]
            assert facts.number("ppid") != own["pid"], \
                "the player must not be the launcher's child"
            assert facts.number("pgid") == own["pgid"], \
                "the player keeps the launcher's process group"
            assert facts.number("sid") == own["sid"], "the player keeps the launcher's session"
            assert facts.raw("stdin").decode() == NULL_DEVICE
            assert facts.mask("sigign") == SIGINT_SIGQUIT_BITS, \
                f"only SIGINT and SIGQUIT may be ignored: SigIgn {facts.raw('sigign')!r}"
            assert facts.mask("sigblk") == 0, \
                f"no signal may be blocked in the player: SigBlk {facts.raw('sigblk')!r}"
            assert facts.descriptors() == STANDARD_FDS, \
                f"the player may hold standard descriptors only: {facts.raw('fds')!r}"
            assert file_id(facts.raw("cwd").decode()) == own["cwd"]
            assert facts.environment() == own["env"], "the player gets the launcher's environment"
            assert file_id(f"/proc/{player_pid}/fd/1") == own["stdout"]
            assert file_id(f"/proc/{player_pid}/fd/2") == own["stderr"]

            # The intermediate process ended and was collected by the launcher; the player, its
            # orphan, now belongs to the test process (the subreaper), alive.
            assert proc_stat(player_pid).ppid == test_pid
            assert zombies_of({test_pid, own["pid"]}) == [], "a defunct process was left behind"
            assert not os.path.exists(f"/proc/{own['pid']}")
        finally:
            session.launched.kill()
            if player_pid is not None:
                reap_adopted([player_pid])
