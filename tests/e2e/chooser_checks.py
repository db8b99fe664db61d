"""Helpers for the end-to-end tests of the file chooser and the hand-off to the player.

Pieces:
  * HomeTree: a small tree of files, folders and links made in the test's work folder and
    bind-mounted over /home inside the launcher's mount namespace (the real /home is never
    touched); names are given as bytes or text and made byte for byte;
  * Session: one run of the launcher with its main window, a folder that receives what the
    stand-in player records, and the launcher's own process facts read while it runs;
  * Chooser: the open file chooser, driven by keys, pointer and typing through XTEST, read through
    the widget probe's dumps;
  * PlayerFacts: what the stand-in player recorded about how it was started;
  * MessageOver: a message box that the launcher shows over its chooser;
  * adopting_orphans: makes the test process the child subreaper, so that any process the
    launcher leaves behind (a player, an intermediate process never waited for) becomes the
    test's own child and can be seen.
Every wait polls a condition with a bound; none sleeps for a fixed time to synchronise.
"""

from __future__ import annotations

import contextlib
import ctypes
import os
import shlex
import signal
from pathlib import Path
from typing import Callable, Iterable, Optional, Union

import harness
from harness import MAIN_TITLE, WAIT_TIMEOUT

# Title of the launcher's file chooser.
DIALOG_TITLE = "Укажите файл формата .swf"
# Folder that the first opening shows, as the toolkit reports a current folder (no final "/").
START_FOLDER = "/home"
# Where the launcher starts the external player, as the player sees its own name.
PLAYER_PATH = harness.PLAYER_PATH
# Seconds a player that must outlive the launcher stays; longer than any wait of the tests.
PLAYER_STAY_SECONDS = 120
# Bits of SIGINT (2) and SIGQUIT (3) in a /proc status signal mask (bit n-1 for signal n).
SIGINT_SIGQUIT_BITS = (1 << (signal.SIGINT - 1)) | (1 << (signal.SIGQUIT - 1))
# prctl(2) option that makes a process the child subreaper of its descendants.
PR_SET_CHILD_SUBREAPER = 36
# Least difference (sum over R, G, B) between a selected row's colour and the empty list's.
SELECTION_CONTRAST = 120
# Most rows a listing walks before it gives up (the fixtures hold far fewer).
MAX_ROWS = 40
# Pixels from the right end of the name column where the scan for a selected row looks.
NAME_COLUMN_SCAN_INSET = 8
# Pixels from the left end of the name column where rows are clicked (on the icon and name).
NAME_COLUMN_CLICK_INSET = 30
# Milliseconds between the two clicks of a double-click (the toolkit allows 250).
DOUBLE_CLICK_DELAY_MS = 80
# Keysyms of Unicode characters: this base ORed with the code point.
UNICODE_KEYSYM_BASE = 0x01000000
# Last character of printable ASCII, which the test server's keyboard map holds already.
ASCII_LAST = 0x7E
# Milliseconds between two characters typed into the location entry.
TYPING_DELAY_MS = 15

Name = Union[str, bytes]


def as_bytes(name: Name) -> bytes:
    return name if isinstance(name, bytes) else name.encode("utf-8")


# ---- the fixture tree under /home ---------------------------------------------------------------


class HomeTree:
    """Files, folders and links made in a host folder that the namespace sees as /home."""

    def __init__(self, workdir: Path):
        self.root = workdir / "home-tree"
        self.root.mkdir()
        self.root.chmod(0o755)

    def host(self, inner: Name) -> bytes:
        """Host path of a path given relative to /home."""
        return os.path.join(bytes(self.root), as_bytes(inner))

    def folder(self, inner: Name) -> bytes:
        os.makedirs(self.host(inner), exist_ok=True)
        return b"/home/" + as_bytes(inner)

    def file(self, inner: Name, content: bytes = b"FWS\x0a") -> bytes:
        """Makes a file (and its folders); returns its path inside the namespace."""
        path = self.host(inner)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(content)
        return b"/home/" + as_bytes(inner)

    def link(self, inner: Name, target: Name) -> bytes:
        """Makes a symbolic link whose text is target; returns its path inside the namespace."""
        path = self.host(inner)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        os.symlink(as_bytes(target), path)
        return b"/home/" + as_bytes(inner)

    def content(self, path: Name) -> bytes:
        """The bytes of the file that a path inside the namespace (/home/...) opens, read through
        the host folder; links with relative targets lead to the same file there."""
        inner = as_bytes(path)
        if not inner.startswith(b"/home/"):
            raise harness.HarnessError(f"{inner!r} is not in the tree")
        with open(self.host(inner[len(b"/home/"):]), "rb") as source:
            return source.read()

    def setup_command(self) -> str:
        """Shell command, run as root inside the namespace, that shows the tree as /home."""
        return f"mount --bind {shlex.quote(str(self.root))} /home"


# ---- what the stand-in player recorded ---------------------------------------------------------


class PlayerFacts:
    """The files the stand-in player writes into its FAKE_PLAYER_OUT folder."""

    def __init__(self, folder: Path):
        self.folder = folder

    def started(self) -> bool:
        return (self.folder / "done").exists()

    def wait_done(self, timeout: float = WAIT_TIMEOUT) -> "PlayerFacts":
        harness.wait_until(self.started, timeout, "the player's record (file done)")
        return self

    def raw(self, name: str) -> bytes:
        return (self.folder / name).read_bytes()

    def number(self, name: str) -> int:
        return int(self.raw(name).decode())

    def argv(self) -> list[bytes]:
        return [self.raw(f"arg{i}") for i in range(self.number("argc"))]

    def mask(self, name: str) -> int:
        return int(self.raw(name).decode(), 16)

    def environment(self) -> list[bytes]:
        return sorted(e for e in self.raw("env").split(b"\0") if e)


# ---- the launcher's own facts, read from /proc while it runs ------------------------------------


def proc_status_field(pid: int, key: str) -> str:
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(key + ":"):
                return line.split(":", 1)[1].strip()
    raise harness.HarnessError(f"no {key} in /proc/{pid}/status")


def proc_stat(pid: int) -> tuple[str, int]:
    """State letter and parent pid of a process, from /proc/PID/stat."""
    with open(f"/proc/{pid}/stat", "rb") as stat:
        text = stat.read()
    rest = text[text.rindex(b")") + 2:].split()
    return rest[0].decode(), int(rest[1])


def zombies_of(parents: Iterable[int]) -> list[tuple[int, int]]:
    """(pid, ppid) of every defunct process whose parent is one of parents."""
    wanted = set(parents)
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            state, ppid = proc_stat(int(entry))
        except (FileNotFoundError, ProcessLookupError, ValueError):
            continue
        if state == "Z" and ppid in wanted:
            found.append((int(entry), ppid))
    return found


def is_running(pid: int) -> bool:
    """True while the process exists and is not defunct."""
    try:
        state, _ = proc_stat(pid)
    except FileNotFoundError:
        return False
    return state != "Z"


@contextlib.contextmanager
def adopting_orphans():
    """Makes the test process the child subreaper while the block runs: whatever the launcher
    leaves behind is re-parented to the test process instead of to init, where a defunct
    process would be reaped unseen."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise harness.HarnessError(f"prctl(PR_SET_CHILD_SUBREAPER): errno {ctypes.get_errno()}")
    try:
        yield
    finally:
        libc.prctl(PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0)


def reap_adopted(pids: Iterable[int]) -> None:
    """Kills and reaps processes that were adopted by the test process."""
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        try:
            os.waitpid(pid, 0)
        except ChildProcessError:
            pass


# ---- one run of the launcher ---------------------------------------------------------------------


class Session:
    """The launcher started on a fixture tree, with its main window mapped."""

    def __init__(self, launch, xwatch: harness.XWatch, display: str, workdir: Path,
                 tree: HomeTree, player: Optional[Path], stay: bool = False, setup: str = ""):
        self.xwatch = xwatch
        self.display = display
        self.tree = tree
        self.player_dir = workdir / "player-facts"
        self.player_dir.mkdir()
        self.player_dir.chmod(0o777)
        self.player = PlayerFacts(self.player_dir)
        env = {"FAKE_PLAYER_OUT": str(self.player_dir)}
        if stay:
            env["FAKE_PLAYER_STAY"] = str(PLAYER_STAY_SECONDS)
        commands = [tree.setup_command()] + ([setup] if setup else [])
        self.launched: harness.Launched = launch(player=player, env=env,
                                                  setup="\n".join(commands))
        self.main = xwatch.wait_map(MAIN_TITLE, alive=self.launched.alive,
                                    why=self.launched.diagnostics)
        self.main_record = self.launched.probe.wait_map(xid=self.main.xid)
        self.own = self._own_facts()

    def _own_facts(self) -> dict:
        """What the player must inherit, read from the launcher while it is idle."""
        pid = self.launched.pid
        with open(f"/proc/{pid}/environ", "rb") as environ:
            env = sorted(e for e in environ.read().split(b"\0") if e)
        return {
            "pid": pid,
            "pgid": os.getpgid(pid),
            "sid": os.getsid(pid),
            "cwd": os.readlink(f"/proc/{pid}/cwd"),
            "stdin": os.readlink(f"/proc/{pid}/fd/0"),
            "stdout": os.readlink(f"/proc/{pid}/fd/1"),
            "stderr": os.readlink(f"/proc/{pid}/fd/2"),
            "sigign": int(proc_status_field(pid, "SigIgn"), 16),
            "sigblk": int(proc_status_field(pid, "SigBlk"), 16),
            "env": env,
        }

    def why(self) -> str:
        return self.launched.diagnostics()

    def open_button(self) -> dict:
        buttons = harness.find_widgets(self.main_record["tree"],
                                       lambda w: w["type"] == "GtkButton" and w["visible"])
        assert len(buttons) == 1, f"the main window must hold one button: {buttons}"
        return buttons[0]

    def main_window_state(self) -> dict:
        for record in self.launched.dump():
            if record.get("xid") == self.main.xid:
                return record
        raise harness.HarnessError("the main window is missing from the probe's dump")

    def open_dialog(self, how: str = "return") -> "Chooser":
        """Presses the open button (Return, Space or a click) and waits for the chooser."""
        if how == "click":
            harness.click_widget(self.display, self.main.xid, self.open_button())
        else:
            harness.press_keys(self.xwatch, self.display, self.main.xid,
                               {"return": "Return", "space": "space"}[how])
        window = self.xwatch.wait_map(DIALOG_TITLE, alive=self.launched.alive, why=self.why)
        record = self.launched.probe.wait_map(xid=window.xid)
        return Chooser(self, window, record)

    def wait_end(self) -> int:
        """Waits for the launcher to end and for all of its windows to be gone."""
        status = self.launched.wait_exit()
        self.xwatch.wait_gone()
        return status

    def windows_mapped(self) -> list[int]:
        return [m.xid for m in self.xwatch.toplevel_maps()]


# ---- typing characters that the keyboard map lacks -----------------------------------------------


def bind_characters(xwatch: harness.XWatch, text: str) -> None:
    """Gives every character of text beyond ASCII a key of its own in the X server's keyboard
    map (a Unicode keysym on a key that holds none). xdotool then types it with that key; left
    to itself it would re-map a spare key for each such character while typing, and the program
    can lose a character that way when two re-mappings follow closely."""
    d = xwatch.d
    first = d.display.info.min_keycode
    mapping = d.get_keyboard_mapping(first, d.display.info.max_keycode - first + 1)
    present = {sym for syms in mapping for sym in syms}
    # The lowest key code is left alone: keyboard extensions treat it as no key at all.
    free = [first + i for i, syms in enumerate(mapping)
            if i > 0 and all(sym == 0 for sym in syms)]
    wanted = sorted({UNICODE_KEYSYM_BASE | ord(c) for c in text if ord(c) > ASCII_LAST} - present)
    if len(wanted) > len(free):
        raise harness.HarnessError(f"{len(wanted)} characters to bind, {len(free)} free keys")
    for keycode, keysym in zip(free, wanted):
        d.change_keyboard_mapping(keycode, [(keysym, keysym)])
    d.sync()


# ---- the file chooser ------------------------------------------------------------------------


class Chooser:
    """One opening of the launcher's file chooser."""

    def __init__(self, session: Session, window: harness.MappedWindow, record: dict):
        self.session = session
        self.window = window
        self.record = record

    # -- reading its state --

    def dump_record(self) -> dict:
        """The chooser's window record from a fresh dump of the program's toplevels."""
        for record in self.session.launched.dump():
            if record.get("xid") == self.window.xid:
                return record
        raise harness.HarnessError("the chooser is missing from the probe's dump")

    def state(self) -> dict:
        """The chooser widget's state (action, current folder, filename, filters...). Two dumps
        are taken and the second is used, so that input sent before the call has been handled."""
        self.dump_record()
        return chooser_widget(self.dump_record())

    def filename(self) -> Optional[bytes]:
        return harness.fs_bytes(self.state()["filename"])

    def wait_state(self, predicate: Callable[[dict], bool], what: str) -> dict:
        last: dict = {}

        def check():
            nonlocal last
            last = self.state()
            return last if predicate(last) else None

        try:
            return harness.wait_until(check, WAIT_TIMEOUT, what)
        except harness.HarnessError as failure:
            raise harness.HarnessError(f"{failure}; last state: current folder "
                                       f"{last.get('current_folder')!r}, filename "
                                       f"{last.get('filename')!r}") from None

    def wait_folder(self, folder: Name, empty: bool = False) -> dict:
        """Waits until the chooser shows folder and has loaded it: a row of it is selected, or,
        for an empty folder, nothing is. The toolkit selects the first row by itself only when
        the folder finishes loading after the chooser is mapped, so while no row of the folder
        is selected, Home is pressed (it selects the first row once there are rows)."""
        wanted = as_bytes(folder)

        def shown(state: dict) -> bool:
            return harness.fs_bytes(state["current_folder"]) == wanted

        if empty:
            return self.wait_state(lambda s: shown(s) and s["filename"] is None,
                                   f"the chooser to show the empty folder {wanted!r}")
        self.wait_state(shown, f"the chooser to show {wanted!r}")

        def loaded():
            state = self.state()
            name = harness.fs_bytes(state["filename"])
            if shown(state) and name is not None and os.path.dirname(name) == wanted:
                return state
            self.keys("Home")
            return None

        return harness.wait_until(loaded, WAIT_TIMEOUT, f"a row of {wanted!r} to be selected")

    def wait_filename_change(self, before: Optional[bytes], what: str) -> Optional[bytes]:
        state = self.wait_state(lambda s: harness.fs_bytes(s["filename"]) != before, what)
        return harness.fs_bytes(state["filename"])

    # -- input --

    def keys(self, *keys: str) -> None:
        harness.press_keys(self.session.xwatch, self.session.display, self.window.xid, *keys)

    def type_location(self, text: Name, reported: Optional[Name] = None) -> None:
        """Opens the location entry (Ctrl+L), types text (a path, or a name in the current
        folder) and waits until the chooser reports `reported` (default: text) as its file
        name, so that the typing is complete; Return is left to the caller."""
        wanted = as_bytes(reported if reported is not None else text)
        typed = as_bytes(text).decode("utf-8")
        bind_characters(self.session.xwatch, typed)
        self.keys("ctrl+l")
        harness.xdotool(self.session.display, "type", "--delay", str(TYPING_DELAY_MS), typed)
        self.wait_state(lambda s: harness.fs_bytes(s["filename"]) == wanted,
                        f"the location entry to hold {text!r}")

    def list_rows(self, expected: int) -> list[bytes]:
        """Walks the file list from its first row with Home and Down and returns the path of each
        row. Up to `expected` rows each Down must change the selection; one more Down then shows
        whether the list holds more rows than that."""
        self.keys("Home")
        rows = [self.filename()]
        while len(rows) < expected:
            self.keys("Down")
            try:
                rows.append(self.wait_filename_change(rows[-1], "the next row"))
            except harness.HarnessError:
                return rows
        while len(rows) < MAX_ROWS:
            self.keys("Down")
            current = self.filename()
            if current == rows[-1]:
                return rows
            rows.append(current)
        return rows

    def select_row(self, path: Name) -> int:
        """Selects the row of path with Home and Down; returns its index in the list."""
        wanted = as_bytes(path)
        self.keys("Home")
        current = self.filename()
        index = 0
        while current != wanted:
            if index >= MAX_ROWS:
                raise harness.HarnessError(f"no row {wanted!r} in the list")
            self.keys("Down")
            current = self.wait_filename_change(current, f"the row after {current!r}")
            index += 1
        return index

    def enter_folder(self, path: Name, empty: bool = False) -> None:
        """Selects the row of a folder and activates it with Return."""
        self.select_row(path)
        self.keys("Return")
        self.wait_folder(path, empty)

    def click_action_button(self, stock_id: str) -> None:
        record = self.dump_record()
        button = action_button(record, stock_id)
        harness.click_widget(self.session.display, self.window.xid, button)

    # -- rows on the screen --

    def file_list(self, record: dict) -> dict:
        """The file list: the tree view with the most column headers (name, size, date)."""
        views = harness.find_widgets(record["tree"], lambda w: w["type"] == "GtkTreeView")
        return max(views, key=lambda v: len(column_headers(v)))

    def row_band(self) -> tuple[int, int]:
        """Top and bottom (window coordinates) of the selected row of the file list, found as the
        run of pixels in the name column whose colour stands out from the empty list's."""
        record = self.dump_record()
        view = self.file_list(record)
        headers = column_headers(view)
        name_header = min(headers, key=lambda h: h["win_x"])
        top = view["win_y"] + max(h["h"] for h in headers)
        bottom = view["win_y"] + view["h"]
        x = name_header["win_x"] + name_header["w"] - NAME_COLUMN_SCAN_INSET
        shot = self.session.xwatch.screenshot(self.window.xid)
        empty = shot.pixel(x, bottom - 3)
        marked = [y for y in range(top, bottom)
                  if sum(abs(a - b) for a, b in zip(shot.pixel(x, y), empty)) >= SELECTION_CONTRAST]
        if not marked:
            raise harness.HarnessError("no selected row found in the file list")
        start = marked[0]
        end = start
        while end + 1 in marked:
            end += 1
        return start, end

    def double_click_row(self, index: int) -> None:
        """Double-clicks row `index` of the file list. The rows' place and height are measured
        from the highlighted first and second rows; the selection is left on the first row, so
        that only the clicks select the row that is activated."""
        self.keys("Home")
        first = self.filename()
        top0, bottom0 = self.row_band()
        self.keys("Down")
        self.wait_filename_change(first, "the second row")
        top1, _ = self.row_band()
        self.keys("Home")
        self.wait_state(lambda s: harness.fs_bytes(s["filename"]) == first, "the first row again")
        height = top1 - top0
        if height <= 0:
            raise harness.HarnessError(f"rows measured at {top0} and {top1}")
        view = self.file_list(self.dump_record())
        name_header = min(column_headers(view), key=lambda h: h["win_x"])
        x = name_header["win_x"] + NAME_COLUMN_CLICK_INSET
        y = (top0 + bottom0) // 2 + index * height
        harness.xdotool(self.session.display, "mousemove", "--window", str(self.window.xid),
                        "--sync", str(x), str(y), "click", "--repeat", "2", "--delay",
                        str(DOUBLE_CLICK_DELAY_MS), "1")

    def wait_closed(self) -> None:
        self.session.xwatch.wait_gone([self.window.xid])


class MessageOver:
    """A message box that the launcher maps over its chooser: the next managed window to map."""

    def __init__(self, chooser: Chooser):
        self.chooser = chooser
        session = chooser.session
        self.window = session.xwatch.wait_map(None, alive=session.launched.alive, why=session.why)
        self.record = session.launched.probe.wait_map(xid=self.window.xid)

    def text(self) -> str:
        """The texts of its labels, one a line."""
        labels = harness.find_widgets(self.record["tree"],
                                      lambda w: w["type"] == "GtkLabel" and w.get("text"))
        return "\n".join(label["text"] for label in labels)

    def dismiss(self) -> None:
        """Presses Return (its default button) and waits until its window is gone."""
        session = self.chooser.session
        harness.press_keys(session.xwatch, session.display, self.window.xid, "Return")
        session.xwatch.wait_gone([self.window.xid])


def stacking_order(xwatch: harness.XWatch) -> list[int]:
    """The top-level windows from the bottom up (without a window manager they are the root
    window's children)."""
    return [child.id for child in xwatch.root.query_tree().children]


def chooser_widget(record: dict) -> dict:
    found = harness.find_widgets(record["tree"], lambda w: w["type"] == "GtkFileChooserDialog")
    if not found:
        raise harness.HarnessError(f"no file chooser in window {record.get('title')!r}")
    return found[0]


def column_headers(view: dict) -> list[dict]:
    return [c for c in view.get("children", [])
            if c["type"] == "GtkButton" and c["visible"] and c.get("win_x") is not None]


def action_button(record: dict, stock_id: str) -> dict:
    """The widget record of the dialog's action button with the given stock item."""
    buttons = [b for b in chooser_widget(record)["action_buttons"]
               if b["visible"] and b["button_label"] == stock_id]
    assert len(buttons) == 1, f"expected one visible {stock_id} button: {buttons}"
    widget = harness.find_widgets(record["tree"], lambda w: w["id"] == buttons[0]["id"])
    return widget[0]


def visible_action_buttons(record: dict) -> list[dict]:
    """The dialog's visible action buttons, left to right as they are shown."""
    chooser = chooser_widget(record)
    placed = []
    for button in chooser["action_buttons"]:
        if not button["visible"]:
            continue
        widget = harness.find_widgets(record["tree"], lambda w: w["id"] == button["id"])[0]
        placed.append((widget["win_x"], button))
    return [b for _, b in sorted(placed, key=lambda p: p[0])]
