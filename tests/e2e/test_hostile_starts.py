"""The launcher started as a desktop or an unlucky user may start it: with standard descriptors
closed, with no display hundreds of times, under a legacy Russian locale, with a player that
cannot run for want of its interpreter or loader, from a menu that sets a startup identifier;
and the error reports of the component library when painting fails."""

from __future__ import annotations

import concurrent.futures
import errno
import os
import re
import subprocess
import sys
import time
from dataclasses import dataclass
from pathlib import Path

import pytest

from support.file_dialog import START_FOLDER
from support.home_tree import HomeTree
from support.main_window import MainWindow
from support.player_facts import PlayerFacts
from support.message_box import (CANNOT_START_MESSAGE, ERROR_BOX_BUTTONS_HELP, NO_PLAYER_REASON,
                                 MessageBox)
from support.probe_log import ProbeLog
from support.procs import NULL_DEVICE, file_id
from support.sandbox import PLAYER_PATH, TEST_LOCALE, Launched, start_launcher
from support.session import Session
from support.waiting import WAIT_TIMEOUT, wait_until
from support.xserver import free_display_name

# The start of the line on standard error about it; the C library's reason follows.
CANNOT_START_LINE = b"tulmarflashplayer: cannot start " + PLAYER_PATH.encode() + b": "
# The exit status after a player that could not be started.
PLAYER_FAILED_STATUS = 1
# The exit status when the display cannot be opened.
NO_DISPLAY_STATUS = 1


def choose_file(main: MainWindow, chosen: bytes) -> None:
    """Opens the chooser (looked at as a person does) and accepts `chosen` with Return on its
    row."""
    chooser = main.open_dialog()
    chooser.wait_folder(START_FOLDER)
    chooser.accept_return_on_row(chosen)


def wait_failure_box(launched: Launched, xwatch, display: str) -> MessageBox:
    box = MessageBox.wait(xwatch, display, launched.probe, alive=launched.alive,
                          why=launched.diagnostics)
    assert box.message_type == "error", \
        "a player that cannot start is an error, shown with the error icon"
    return box


def dismiss(launched: Launched, xwatch, box: MessageBox) -> int:
    """Presses Return in the box once read and returns the launcher's exit status."""
    box.press("Return")
    status = launched.wait_exit()
    xwatch.wait_gone()
    return status


# ---- standard descriptors closed ----------------------------------------------------------------

# The shell redirections that close descriptors before the launcher starts, as a desktop
# session may start programs.
CLOSED_DESCRIPTORS = {
    "stderr": (2, "2>&-"),
    "all-three": ((0, 1, 2), "0<&- 1>&- 2>&-"),
}


@pytest.mark.parametrize("case", list(CLOSED_DESCRIPTORS))
def test_closed_standard_descriptors_still_end_with_the_box_and_status_1(
        binary, probe, xserver, xwatch, workdir, case):
    closed, redirections = CLOSED_DESCRIPTORS[case]
    closed = closed if isinstance(closed, tuple) else (closed,)
    tree = HomeTree(workdir)
    chosen = tree.file("clip.swf")
    # No player at /usr/bin/rirovazizar: the line for standard error is written, and must not
    # land in the connection to the X server.
    launched = start_launcher(Path("/bin/sh"), probe, display=xserver.name, workdir=workdir,
                              setup=tree.setup_command(),
                              args=("-c", f'exec "$0" {redirections}', str(binary)))
    try:
        main = MainWindow(launched, xwatch, xserver.name)
        for descriptor in closed:
            assert file_id(f"/proc/{launched.pid}/fd/{descriptor}") == file_id(NULL_DEVICE), \
                f"descriptor {descriptor} must be the null device in place of the closed one"
        choose_file(main, chosen)
        box = wait_failure_box(launched, xwatch, xserver.name)
        assert box.texts() == [CANNOT_START_MESSAGE.format(player=PLAYER_PATH,
                                                           reason=NO_PLAYER_REASON)]
        assert dismiss(launched, xwatch, box) == PLAYER_FAILED_STATUS, \
            launched.diagnostics()
    finally:
        launched.kill()


# ---- no display -------------------------------------------------------------------------------

# Starts without a display, and how many run at once. A thread of the program's own (which it
# no longer has) still loading when the process ended once crashed it about once in three
# hundred starts.
NO_DISPLAY_RUNS = 400
NO_DISPLAY_PARALLEL = 4


def test_no_display_always_ends_with_the_toolkits_message_and_status_1(binary):
    display = free_display_name()
    # The toolkit's own wording, after its log prefix.
    message = re.compile(rb"Gtk-WARNING \*\*: [0-9:.]+: cannot open display: " +
                         re.escape(display.encode()) + rb"\n\Z")
    env = {"PATH": "/usr/bin:/bin", "LANG": TEST_LOCALE, "LC_ALL": TEST_LOCALE,
           "DISPLAY": display, "NO_AT_BRIDGE": "1"}

    def start(_: int) -> tuple[int, bytes]:
        # The toolkit ends the program before the system gate: nothing is read or written.
        done = subprocess.run([str(binary)], env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                              timeout=WAIT_TIMEOUT)
        return done.returncode, done.stderr

    with concurrent.futures.ThreadPoolExecutor(NO_DISPLAY_PARALLEL) as pool:
        outcomes = list(pool.map(start, range(NO_DISPLAY_RUNS)))
    wrong = [(status, err) for status, err in outcomes
             if status != NO_DISPLAY_STATUS or not message.search(err)]
    assert wrong == [], f"{len(wrong)} of {NO_DISPLAY_RUNS} starts ended otherwise: {wrong[:3]}"


# ---- reasons under a legacy locale --------------------------------------------------------------

# The legacy locales (made by scripts/install-deps.sh) and the codecs of their encodings.
LEGACY_LOCALES = {"ru_RU.CP1251": "cp1251", "ru_RU.KOI8-R": "koi8_r"}


def strerror_in(locale: str, number: int) -> bytes:
    """What the C library says for `number` under `locale`: the bytes in its encoding."""
    code = ("import ctypes, sys\n"
            "libc = ctypes.CDLL(None)\n"
            "libc.strerror.restype = ctypes.c_char_p\n"
            f"assert libc.setlocale(6, {locale.encode()!r})\n"
            f"sys.stdout.buffer.write(libc.strerror({number}))\n")
    return subprocess.run([sys.executable, "-c", code], check=True, capture_output=True).stdout


def lowest_free_descriptor(pid: int) -> int:
    used = {int(name) for name in os.listdir(f"/proc/{pid}/fd")}
    return next(n for n in range(len(used) + 1) if n not in used)


@dataclass
class LegacyCause:
    """A start failure whose reason the C library words: how to cause it, and the errno."""
    setup: str
    error: int
    reason: str
    files_limited: bool = False  # the launcher may open no more files when the file is chosen


LEGACY_CAUSES = {
    # /usr/bin/rirovazizar a link to itself: execve(2) says ELOOP.
    "link-loop": LegacyCause("ln -s /usr/bin/rirovazizar /usr/bin/rirovazizar", errno.ELOOP,
                             "на пути слишком много символических ссылок или они образуют петлю"),
    # The launcher may open no further file once the chooser has shown the file: the pipe that
    # reports the start fails with EMFILE.
    "too-many-open-files": LegacyCause("", errno.EMFILE, "открыто слишком много файлов",
                                       files_limited=True),
}


@pytest.mark.parametrize("locale", list(LEGACY_LOCALES))
@pytest.mark.parametrize("cause", list(LEGACY_CAUSES))
def test_reasons_are_readable_in_a_legacy_locale(launch, xwatch, xserver, workdir, tree,
                                                 fake_player, locale, cause):
    expected = LEGACY_CAUSES[cause]
    codec = LEGACY_LOCALES[locale]
    system_reason = strerror_in(locale, expected.error)
    assert re.search("[А-Яа-я]", system_reason.decode(codec)), \
        f"the C library has no Russian reason under {locale}: {system_reason!r}"
    chosen = tree.file("clip.swf")
    # With the files limited, the player must be there: the start fails before it.
    player = fake_player if expected.files_limited else None

    def launch_in_locale(**kwargs):
        kwargs["env"] = {**kwargs.get("env", {}), "LANG": locale, "LC_ALL": locale}
        return launch(**kwargs)

    session = Session(launch_in_locale, xwatch, xserver.name, workdir, tree, player,
                      setup=expected.setup)
    launched = session.launched
    chooser = session.main.open_dialog()
    chooser.wait_folder(START_FOLDER)
    chooser.navigate_to_folder_of(chosen)
    chooser.select_row(chosen)
    if expected.files_limited:
        limit = lowest_free_descriptor(launched.pid)
        subprocess.run(["prlimit", "--pid", str(launched.pid), f"--nofile={limit}:"], check=True)
    chooser.keys("Return")

    box = wait_failure_box(launched, xwatch, xserver.name)
    assert box.texts() == [CANNOT_START_MESSAGE.format(player=PLAYER_PATH,
                                                       reason=expected.reason)]
    lines = [line for line in launched.stderr_path.read_bytes().splitlines(keepends=True)
             if line.startswith(CANNOT_START_LINE)]
    assert lines == [CANNOT_START_LINE + system_reason + b"\n"], \
        "the line on standard error must be in the locale's own encoding"
    assert b"Invalid UTF-8" not in launched.stderr_path.read_bytes(), launched.diagnostics()
    assert dismiss(launched, xwatch, box) == PLAYER_FAILED_STATUS, \
        launched.diagnostics()
    assert not session.player.started()


# ---- a player that exists but cannot run ---------------------------------------------------------

# Said when the player is there but what it needs to run is not.
HELPER_MISSING = "файл есть, но не найдено то, что нужно для его запуска"


def with_missing_loader(program: Path, copy: Path) -> Path:
    """A copy of an ELF program whose loader (its PT_INTERP path) names no file."""
    data = bytearray(program.read_bytes())
    assert data[:4] == b"\x7fELF" and data[4] == 2, "a 64-bit ELF program is needed"
    phoff = int.from_bytes(data[32:40], "little")
    phentsize = int.from_bytes(data[54:56], "little")
    phnum = int.from_bytes(data[56:58], "little")
    for index in range(phnum):
        at = phoff + index * phentsize
        if int.from_bytes(data[at:at + 4], "little") != 3:  # PT_INTERP
            continue
        offset = int.from_bytes(data[at + 8:at + 16], "little")
        size = int.from_bytes(data[at + 32:at + 40], "little")
        last = offset + size - 2  # the last letter, before the NUL
        data[last] = ord("X") if data[last] != ord("X") else ord("Y")
        copy.write_bytes(bytes(data))
        copy.chmod(0o755)
        return copy
    raise AssertionError(f"{program} names no loader")


@pytest.mark.parametrize("case", ["missing-interpreter", "missing-loader"])
def test_a_player_missing_what_it_needs_is_said_to_be_there(launch, xwatch, xserver, workdir,
                                                            tree, fake_player, case):
    if case == "missing-interpreter":
        player = workdir / "script-player"
        player.write_text("#!/nonexistent/interpreter\necho started\n")
        player.chmod(0o755)
    else:
        player = with_missing_loader(fake_player, workdir / "elf-player")
    chosen = tree.file("clip.swf")
    session = Session(launch, xwatch, xserver.name, workdir, tree, player)
    launched = session.launched
    assert launched.in_namespace(f"test -x {PLAYER_PATH}").returncode == 0
    choose_file(session.main, chosen)
    box = wait_failure_box(launched, xwatch, xserver.name)
    assert box.texts() == [CANNOT_START_MESSAGE.format(player=PLAYER_PATH, reason=HELPER_MISSING)]
    lines = [line for line in launched.stderr().splitlines() if PLAYER_PATH in line]
    assert lines == [f"tulmarflashplayer: cannot start {PLAYER_PATH}: "
                     f"No such file or directory"], launched.diagnostics()
    assert dismiss(launched, xwatch, box) == PLAYER_FAILED_STATUS


# ---- the startup identifier ---------------------------------------------------------------------

STARTUP_ID = "tulmar-menu-4242_TIME31337"
STARTUP_ID_ENTRY = b"DESKTOP_STARTUP_ID=" + STARTUP_ID.encode()


def test_the_player_does_not_receive_the_launchers_startup_identifier(launch, xwatch, xserver,
                                                                       workdir, tree,
                                                                       fake_player):
    def launch_from_menu(**kwargs):
        kwargs["env"] = {**kwargs.get("env", {}), "DESKTOP_STARTUP_ID": STARTUP_ID}
        return launch(**kwargs)

    chosen = tree.file("clip.swf")
    session = Session(launch_from_menu, xwatch, xserver.name, workdir, tree, fake_player)
    assert STARTUP_ID_ENTRY in session.own["env"], "the launcher must be started with it"
    choose_file(session.main, chosen)
    assert session.handed_on() == chosen
    received = session.player.environment()
    assert not any(e.startswith(b"DESKTOP_STARTUP_ID=") for e in received), \
        "the identifier belongs to the launcher's start, not the player's"
    assert received == [e for e in session.own["env"] if e != STARTUP_ID_ENTRY], \
        "everything else of the launcher's environment reaches the player"


# ---- an error raised while painting ------------------------------------------------------------


PAINT_ERROR_TEXT = "Failure while painting." + ERROR_BOX_BUTTONS_HELP
# What the failing program writes on standard output for every failed paint.
PAINT_FAILED = "paint failed"
# How long a second box would take to map after a failed paint that went through the loop:
# none may come.
SECOND_BOX_SECONDS = 0.6


def expose_all(xwatch, xid: int) -> None:
    """Makes the X server send the window and all of its subwindows Expose events, as when
    something that covered them goes away."""
    def clear(window) -> None:
        window.clear_area(0, 0, 0, 0, True)
        for child in window.query_tree().children:
            clear(child)
    clear(xwatch.d.create_resource_object("window", xid))
    xwatch.d.sync()


def test_a_failing_paint_is_reported_once_and_the_program_goes_on(failing_app_program, xserver,
                                                                  xwatch, probe, workdir):
    log = ProbeLog(workdir / "probe-paint.jsonl")
    out = workdir / "paint-stdout.txt"
    err = workdir / "paint-stderr.txt"
    env = {**os.environ, **xserver.env(), "GTK_MODULES": str(probe),
           "WIDGET_PROBE_OUT": str(log.path), "LC_ALL": TEST_LOCALE}
    with open(out, "wb") as stdout, open(err, "wb") as stderr:
        proc = subprocess.Popen([str(failing_app_program), "paint"], env=env,
                                stdin=subprocess.DEVNULL, stdout=stdout, stderr=stderr,
                                start_new_session=True)
    alive = lambda: proc.poll() is None  # noqa: E731
    why = lambda: f"status {proc.poll()}; stderr {err.read_text(errors='replace')[-2000:]!r}"  # noqa: E731

    def failures() -> int:
        return out.read_text().splitlines().count(PAINT_FAILED)

    def boxes() -> list[int]:
        return [m.xid for m in xwatch.toplevel_maps() if m.xid != form.xid]

    def repaint_and_settle(form_xid: int) -> None:
        """Has the form painted again, and the program go once more through its loop."""
        before = failures()
        expose_all(xwatch, form_xid)
        wait_until(lambda: failures() > before, what="another failing paint")
        log.dump(proc.pid)
        time.sleep(SECOND_BOX_SECONDS)
        xwatch.pump()

    try:
        form = xwatch.wait_map(None, alive=alive, why=why)
        box = MessageBox.wait(xwatch, xserver.name, log, title="failing_app", alive=alive, why=why)
        assert box.message_type == "error"
        assert box.first_text() == PAINT_ERROR_TEXT

        # While the box is up, the form paints and fails again: no second box.
        repaint_and_settle(form.xid)
        assert boxes() == [box.xid], f"box after box: {xwatch.describe_maps()}"

        box.dismiss()
        assert alive(), "OK goes on with the event loop"
        # The same fault on every later paint is not reported again.
        repaint_and_settle(form.xid)
        assert boxes() == [box.xid], f"reported again: {xwatch.describe_maps()}"
        assert alive() and xwatch.is_mapped(form.xid)

        xwatch.send_delete(form.xid)
        assert proc.wait(timeout=WAIT_TIMEOUT) == 0, why()
        assert out.read_text().splitlines()[-1] == "destroyed"
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()
