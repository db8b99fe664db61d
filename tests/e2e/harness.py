"""Helpers for the end-to-end tests of the launcher.

Pieces:
  * XServer: a private Xvfb (no window manager) and the desktop's Xft.dpi resource;
  * XWatch: an Xlib connection that sees every top-level window that is created, mapped,
    unmapped or destroyed (SubstructureNotify on the root window), reads window properties and
    geometry, sends WM_DELETE_WINDOW as a window manager would, takes screenshots and gives
    keyboard focus;
  * Launched / start_launcher: the real program in a private mount namespace whose /etc and
    /usr/bin are overlays on a tmpfs, with the marker file /etc/tulmar_version in a chosen state
    and, optionally, a stand-in player at /usr/bin/rirovazizar and an unprivileged user;
  * ProbeLog: the JSON lines written by the widget_probe GTK module loaded into the program;
  * xdotool: keyboard and pointer input through XTEST.
Waits use X events or poll files; none of them sleeps for a fixed time to synchronise.
"""

from __future__ import annotations

import json
import os
import select
import shutil
import signal
import subprocess
import tempfile
import time
from dataclasses import dataclass, field
from pathlib import Path
from typing import Callable, Iterable, Optional

from Xlib import X, Xatom, display as xdisplay, error as xerror
from Xlib.protocol import event as xevent

# Overall timeout of every wait, in seconds; generous for a loaded two-core machine.
WAIT_TIMEOUT = 20.0
# Interval between two looks at a file or a process, in seconds.
POLL_INTERVAL = 0.05
# Screen of every private X server.
SCREEN_GEOMETRY = "1280x1024x24"
# Title of the launcher's main window.
MAIN_TITLE = "Tulmar RirovAzizar"
# The marker file by which the launcher recognises its operating system.
MARKER_PATH = "/etc/tulmar_version"
# Where the launcher starts the external player.
PLAYER_PATH = "/usr/bin/rirovazizar"
# User and group id of the unprivileged user ("nobody").
NOBODY = 65534
# Locale of the launcher in the tests: UTF-8 with the toolkit's untranslated stock labels.
TEST_LOCALE = "C.UTF-8"


class HarnessError(AssertionError):
    """A wait timed out or the harness could not set something up."""


def wait_until(predicate: Callable[[], object], timeout: float = WAIT_TIMEOUT,
               what: str = "condition") -> object:
    """Polls predicate until it returns a true value; returns that value."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise HarnessError(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(POLL_INTERVAL)


# ---- X server ---------------------------------------------------------------------------------


class XServer:
    """A fresh Xvfb without a window manager; the server picks a free display number."""

    def __init__(self, workdir: Path, screens: Iterable[str] = (SCREEN_GEOMETRY,),
                 options: Iterable[str] = ()):
        """screens: the geometry of each screen; options: further server options (e.g.
        "+xinerama" to join screens as monitors, "-dpi" for the physical size)."""
        self.log_path = workdir / f"xvfb-{'-'.join(screens)}.log"
        screen_args: list[str] = []
        for number, geometry in enumerate(screens):
            screen_args += ["-screen", str(number), geometry]
        read_fd, write_fd = os.pipe()
        with open(self.log_path, "wb") as log:
            self.proc = subprocess.Popen(
                ["Xvfb", *screen_args, *options, "-noreset", "-nolisten", "tcp",
                 "-displayfd", str(write_fd)],
                stdin=subprocess.DEVNULL, stdout=log, stderr=log, pass_fds=(write_fd,),
                start_new_session=True)
        os.close(write_fd)
        try:
            number = self._read_display_number(read_fd)
        finally:
            os.close(read_fd)
        self.name = f":{number}"

    def _read_display_number(self, fd: int) -> str:
        deadline = time.monotonic() + WAIT_TIMEOUT
        data = b""
        while not data.endswith(b"\n"):
            left = deadline - time.monotonic()
            ready, _, _ = select.select([fd], [], [], max(left, 0))
            if not ready:
                self.stop()
                raise HarnessError("Xvfb did not report its display number: "
                                   + self.log_path.read_text(errors="replace"))
            chunk = os.read(fd, 64)
            if not chunk:
                self.stop()
                raise HarnessError("Xvfb ended at start: "
                                   + self.log_path.read_text(errors="replace"))
            data += chunk
        return data.decode().strip()

    def env(self) -> dict:
        return {"DISPLAY": self.name}

    def set_dpi(self, dpi: float) -> None:
        """Sets the desktop's Xft.dpi resource (RESOURCE_MANAGER), as a desktop session does."""
        subprocess.run(["xrdb", "-nocpp", "-merge"], input=f"Xft.dpi: {dpi}\n", text=True,
                       env={**os.environ, **self.env()}, check=True, timeout=WAIT_TIMEOUT,
                       capture_output=True)

    def stop(self) -> None:
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=WAIT_TIMEOUT)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


# ---- X events, properties, pictures ---------------------------------------------------------


@dataclass
class MappedWindow:
    """A top-level window seen being mapped, with its title at that moment."""
    xid: int
    title: Optional[str]
    override_redirect: bool
    time: float


@dataclass
class Screenshot:
    """Pixels of a window: width, height and packed RGB bytes, row by row."""
    width: int
    height: int
    rgb: bytes

    def pixel(self, x: int, y: int) -> tuple:
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])


class XWatch:
    """Watches the top-level windows of one X server and acts on them like a window manager."""

    def __init__(self, display_name: str):
        self.d = xdisplay.Display(display_name)
        self.root = self.d.screen().root
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.d.sync()
        self.created: set[int] = set()
        self.alive: set[int] = set()
        self.maps: list[MappedWindow] = []
        self.unmaps: list[int] = []
        self._taken: set[int] = set()

    def close(self) -> None:
        try:
            self.d.close()
        except Exception:
            pass

    # -- event pump --

    def pump(self, timeout: float = 0.0) -> None:
        """Handles the events that arrive within timeout (at least those already queued)."""
        deadline = time.monotonic() + timeout
        while True:
            while self.d.pending_events():
                self._handle(self.d.next_event())
            left = deadline - time.monotonic()
            if left <= 0:
                return
            ready, _, _ = select.select([self.d], [], [], min(left, POLL_INTERVAL))
            if not ready and time.monotonic() >= deadline:
                return

    def _handle(self, ev) -> None:
        if ev.type == X.CreateNotify:
            self.created.add(ev.window.id)
            self.alive.add(ev.window.id)
        elif ev.type == X.MapNotify:
            wid = ev.window.id
            self.maps.append(MappedWindow(wid, self.title(wid), bool(ev.override),
                                          time.monotonic()))
        elif ev.type == X.UnmapNotify:
            self.unmaps.append(ev.window.id)
        elif ev.type == X.DestroyNotify:
            self.alive.discard(ev.window.id)

    def toplevel_maps(self) -> list[MappedWindow]:
        """Every managed (not override-redirect) top-level window mapped so far."""
        self.pump()
        return [m for m in self.maps if not m.override_redirect]

    def wait_map(self, title: Optional[str] = None, timeout: float = WAIT_TIMEOUT,
                 alive: Optional[Callable[[], bool]] = None,
                 why: Callable[[], str] = lambda: "") -> MappedWindow:
        """Waits for a MapNotify of a managed top-level window with the given title (any title
        when None) that no earlier wait_map has returned. alive: when it turns false (the
        program ended) the wait fails at once; why: text added to the failure."""
        deadline = time.monotonic() + timeout
        while True:
            self.pump(0.0)
            found = self._take_map(title)
            if found is not None:
                return found
            if alive is not None and not alive():
                self.pump(0.5)
                found = self._take_map(title)
                if found is not None:
                    return found
                raise HarnessError(f"the program ended before a window titled {title!r} mapped; "
                                   f"seen: {self.describe_maps()}; {why()}")
            left = deadline - time.monotonic()
            if left <= 0:
                raise HarnessError(f"no window titled {title!r} mapped within {timeout:.0f} s; "
                                   f"seen: {self.describe_maps()}; {why()}")
            self.pump(min(left, 0.2))

    def _take_map(self, title: Optional[str]) -> Optional[MappedWindow]:
        for i, m in enumerate(self.maps):
            if i in self._taken or m.override_redirect:
                continue
            if title is None or m.title == title:
                self._taken.add(i)
                return m
        return None

    def wait_gone(self, windows: Optional[Iterable[int]] = None,
                  timeout: float = WAIT_TIMEOUT) -> None:
        """Waits until the given windows (default: every window created so far) are destroyed.
        After a client has exited this proves the server has handled all of its requests."""
        targets = set(self.created if windows is None else windows)
        deadline = time.monotonic() + timeout
        while targets & self.alive:
            left = deadline - time.monotonic()
            if left <= 0:
                raise HarnessError(f"windows {sorted(targets & self.alive)} still exist")
            self.pump(min(left, 0.2))

    def describe_maps(self) -> str:
        return ", ".join(f"0x{m.xid:x} {m.title!r}{' (override)' if m.override_redirect else ''}"
                         for m in self.maps) or "nothing"

    # -- properties --

    def _window(self, xid: int):
        return self.d.create_resource_object("window", xid)

    def _property(self, xid: int, name: str, type_=X.AnyPropertyType):
        atom = self.d.intern_atom(name)
        try:
            return self._window(xid).get_full_property(atom, type_)
        except (xerror.BadWindow, xerror.BadMatch):
            return None

    def title(self, xid: int) -> Optional[str]:
        """The title a window manager shows: _NET_WM_NAME, else WM_NAME; None when neither."""
        net = self.net_wm_name(xid)
        return net if net is not None else self.wm_name(xid)

    def net_wm_name(self, xid: int) -> Optional[str]:
        prop = self._property(xid, "_NET_WM_NAME", self.d.intern_atom("UTF8_STRING"))
        if prop is None:
            return None
        return bytes(prop.value).decode("utf-8", "replace")

    def wm_name(self, xid: int) -> Optional[str]:
        prop = self._property(xid, "WM_NAME")
        if prop is None:
            return None
        raw = bytes(prop.value) if not isinstance(prop.value, str) else prop.value.encode("latin-1")
        if prop.property_type == self.d.intern_atom("UTF8_STRING"):
            return raw.decode("utf-8", "replace")
        if prop.property_type == self.d.intern_atom("COMPOUND_TEXT"):
            return decode_compound_text(raw)
        return raw.decode("latin-1")

    def transient_for(self, xid: int) -> Optional[int]:
        prop = self._property(xid, "WM_TRANSIENT_FOR", Xatom.WINDOW)
        return int(prop.value[0]) if prop is not None and len(prop.value) else None

    def normal_hints(self, xid: int) -> Optional[dict]:
        """WM_NORMAL_HINTS as a dict (flags, min/max size, position, ...)."""
        try:
            hints = self._window(xid).get_wm_normal_hints()
        except (xerror.BadWindow, xerror.BadMatch):
            return None
        if hints is None:
            return None
        return {k: getattr(hints, k) for k in hints._data}  # pylint: disable=protected-access

    def motif_hints(self, xid: int) -> Optional[list[int]]:
        """_MOTIF_WM_HINTS: flags, functions, decorations, input mode, status."""
        prop = self._property(xid, "_MOTIF_WM_HINTS")
        return [int(v) for v in prop.value] if prop is not None else None

    def net_wm_icon(self, xid: int) -> list[tuple[int, int, list[int]]]:
        """_NET_WM_ICON as (width, height, ARGB pixels) per size."""
        prop = self._property(xid, "_NET_WM_ICON", Xatom.CARDINAL)
        icons = []
        values = [int(v) for v in prop.value] if prop is not None else []
        i = 0
        while i + 2 <= len(values):
            w, h = values[i], values[i + 1]
            icons.append((w, h, values[i + 2:i + 2 + w * h]))
            i += 2 + w * h
        return icons

    def geometry(self, xid: int) -> tuple[int, int, int, int]:
        """Position on the root window and size: (x, y, width, height)."""
        win = self._window(xid)
        g = win.get_geometry()
        origin = win.translate_coords(self.root, 0, 0)
        return (-origin.x, -origin.y, g.width, g.height)

    def is_mapped(self, xid: int) -> bool:
        try:
            return self._window(xid).get_attributes().map_state != X.IsUnmapped
        except xerror.BadWindow:
            return False

    # -- acting like a window manager --

    def send_delete(self, xid: int) -> None:
        """Asks a window to close with a WM_DELETE_WINDOW client message."""
        protocols = self.d.intern_atom("WM_PROTOCOLS")
        delete = self.d.intern_atom("WM_DELETE_WINDOW")
        msg = xevent.ClientMessage(window=self._window(xid), client_type=protocols,
                                   data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        self._window(xid).send_event(msg, event_mask=X.NoEventMask,
                                     onerror=xerror.CatchError(xerror.BadWindow))
        self.d.sync()

    def focus(self, xid: int, timeout: float = WAIT_TIMEOUT) -> None:
        """Gives a window the keyboard focus, as a window manager does on a click."""
        win = self._window(xid)
        deadline = time.monotonic() + timeout
        while True:
            # BadMatch while the window is not viewable yet: try again.
            win.set_input_focus(X.RevertToPointerRoot, X.CurrentTime,
                                onerror=xerror.CatchError(xerror.BadMatch, xerror.BadWindow))
            self.d.sync()
            focus = self.d.get_input_focus().focus
            if not isinstance(focus, int) and focus.id == xid:
                return
            if time.monotonic() >= deadline:
                raise HarnessError(f"window 0x{xid:x} did not take the keyboard focus")
            self.pump(POLL_INTERVAL)

    def screenshot(self, xid: int) -> Screenshot:
        """The window's pixels (XGetImage of the window) as RGB."""
        win = self._window(xid)
        g = win.get_geometry()
        image = win.get_image(0, 0, g.width, g.height, X.ZPixmap, 0xFFFFFFFF)
        return Screenshot(g.width, g.height, zpixmap_to_rgb(bytes(image.data), g.width, g.height))

    def stable_screenshot(self, xid: int, timeout: float = WAIT_TIMEOUT) -> Screenshot:
        """A screenshot once two of them, taken a poll interval apart, agree."""
        previous = self.screenshot(xid)

        def settled():
            nonlocal previous
            current = self.screenshot(xid)
            same = current.rgb == previous.rgb
            previous = current
            return current if same else None

        return wait_until(settled, timeout, f"window 0x{xid:x} to stop changing")


def zpixmap_to_rgb(data: bytes, width: int, height: int) -> bytes:
    """Converts a 24-bit-depth, 32-bits-per-pixel little-endian ZPixmap (BGRX) to packed RGB."""
    if len(data) < width * height * 4:
        raise HarnessError(f"unexpected image size {len(data)} for {width}x{height}")
    out = bytearray(width * height * 3)
    stride = len(data) // height if height else 0
    for y in range(height):
        row = data[y * stride:y * stride + width * 4]
        o = y * width * 3
        out[o + 0:o + width * 3:3] = row[2::4]
        out[o + 1:o + width * 3:3] = row[1::4]
        out[o + 2:o + width * 3:3] = row[0::4]
    return bytes(out)


# COMPOUND_TEXT designations of 96-character sets into the right half (ESC - F), by F.
COMPOUND_TEXT_GR_SETS = {
    b"A": "iso8859-1", b"B": "iso8859-2", b"C": "iso8859-3", b"D": "iso8859-4",
    b"F": "iso8859-7", b"G": "iso8859-6", b"H": "iso8859-8", b"L": "iso8859-5",
    b"M": "iso8859-9",
}


def decode_compound_text(raw: bytes) -> str:
    """Decodes the COMPOUND_TEXT that Xlib makes of a title: ASCII on the left half, ISO 8859
    sets designated to the right half (ESC - F) and UTF-8 segments (ESC % G ... ESC % @).
    Other sets come out as U+FFFD."""
    out = []
    gr = "iso8859-1"
    i = 0
    while i < len(raw):
        if raw.startswith(b"\x1b%G", i):
            end = raw.find(b"\x1b%@", i + 3)
            end = len(raw) if end < 0 else end
            out.append(raw[i + 3:end].decode("utf-8", "replace"))
            i = end + 3
        elif raw.startswith(b"\x1b-", i) and i + 2 < len(raw):
            gr = COMPOUND_TEXT_GR_SETS.get(raw[i + 2:i + 3], "")
            i += 3
        elif raw.startswith(b"\x1b(B", i):
            i += 3
        elif raw[i] == 0x1B:
            out.append("\ufffd")
            i += 1
        elif raw[i] < 0x80:
            out.append(chr(raw[i]))
            i += 1
        else:
            out.append(bytes([raw[i]]).decode(gr, "replace") if gr else "\ufffd")
            i += 1
    return "".join(out)


# ---- input through XTEST ----------------------------------------------------------------------


def xdotool(display_name: str, *args: str) -> str:
    result = subprocess.run(["xdotool", *args], env={**os.environ, "DISPLAY": display_name},
                            capture_output=True, text=True, timeout=WAIT_TIMEOUT)
    if result.returncode != 0:
        raise HarnessError(f"xdotool {' '.join(args)} failed: {result.stderr.strip()}")
    return result.stdout


def press_keys(watch: XWatch, display_name: str, xid: int, *keys: str) -> None:
    """Focuses the window, then types the keys (xdotool key names) through XTEST."""
    watch.focus(xid)
    xdotool(display_name, "key", *keys)


def click_at(display_name: str, xid: int, x: int, y: int, button: int = 1) -> None:
    """Moves the pointer to (x, y) inside the window and clicks."""
    xdotool(display_name, "mousemove", "--window", str(xid), "--sync", str(x), str(y),
            "click", str(button))


def click_widget(display_name: str, xid: int, widget: dict) -> None:
    """Clicks the middle of a widget described by the probe."""
    if widget.get("win_x") is None:
        raise HarnessError(f"widget {widget.get('type')} has no position: not realized")
    click_at(display_name, xid, widget["win_x"] + widget["w"] // 2,
             widget["win_y"] + widget["h"] // 2)


# ---- the widget probe's output -----------------------------------------------------------------


def fs_bytes(text: Optional[str]) -> Optional[bytes]:
    """A file name from the probe back as the bytes the file system uses."""
    return None if text is None else text.encode("utf-8", "surrogateescape")


class ProbeLog:
    """Reads the JSON lines that widget_probe appends to its output file."""

    def __init__(self, path: Path):
        self.path = path

    def records(self) -> list[dict]:
        try:
            text = self.path.read_text(encoding="utf-8", errors="surrogateescape")
        except FileNotFoundError:
            return []
        lines = text.split("\n")
        return [json.loads(line) for line in lines[:-1] if line.strip()]

    def maps(self) -> list[dict]:
        return [r for r in self.records() if r["event"] == "map"]

    def wait_for(self, predicate: Callable[[dict], bool], timeout: float = WAIT_TIMEOUT,
                 what: str = "a probe record") -> dict:
        def found():
            for record in self.records():
                if predicate(record):
                    return record
            return None
        return wait_until(found, timeout, what)

    def wait_map(self, xid: Optional[int] = None, title: Optional[str] = None,
                 timeout: float = WAIT_TIMEOUT) -> dict:
        """The probe's record of the mapping of a window (by X id or title)."""
        return self.wait_for(lambda r: r["event"] == "map"
                             and (xid is None or r.get("xid") == xid)
                             and (title is None or r.get("title") == title),
                             timeout, f"the probe's map record of {xid or title!r}")

    def dump(self, pid: int, timeout: float = WAIT_TIMEOUT) -> list[dict]:
        """Asks the program (SIGUSR1) for a fresh description of all of its toplevels."""
        last = max((r["seq"] for r in self.records() if r["event"] == "dump-end"), default=0)
        os.kill(pid, signal.SIGUSR1)
        self.wait_for(lambda r: r["event"] == "dump-end" and r["seq"] > last, timeout,
                      "the probe's dump")
        seq = last + 1
        return [r for r in self.records() if r["event"] == "dump" and r["seq"] == seq]


def walk(tree: dict) -> Iterable[dict]:
    """Every widget of a probe tree, depth first, the root included."""
    yield tree
    for child in tree.get("children", []):
        yield from walk(child)


def find_widgets(tree: dict, predicate: Callable[[dict], bool]) -> list[dict]:
    return [w for w in walk(tree) if predicate(w)]


def widgets_outside_buttons(tree: dict) -> Iterable[dict]:
    """Widgets of a tree that are neither buttons nor inside one (a button's own caption and
    image are left out)."""
    if "use_stock" in tree:
        return
    yield tree
    for child in tree.get("children", []):
        yield from widgets_outside_buttons(child)


# ---- the launcher in a private mount namespace -------------------------------------------------

# States of the marker file /etc/tulmar_version that the namespace can be set up with.
MARKER_CASES = (
    "absent",             # no such name
    "empty",              # an empty regular file
    "directory",          # a directory
    "symlink-file",       # a symbolic link to an existing file
    "symlink-directory",  # a symbolic link to an existing directory
    "dangling-symlink",   # a symbolic link to a name that does not exist
    "unreadable",         # a file with mode 000 owned by root
    "etc-unsearchable",   # a regular file, but /etc is mode 0700 (root only)
)

# Runs as root inside the new mount namespace: overlays /etc and /usr/bin with upper layers on
# a tmpfs, sets the marker case and the player, runs the extra setup, then executes the program
# (as "nobody" when asked). The overlays vanish with the namespace; the real directories are
# never written.
NAMESPACE_SCRIPT = r'''
set -eu
ns_root=$1 marker=$2 player=$3 as_user=$4 extra=$5
shift 5
mount -t tmpfs -o mode=0755 tulmar-e2e "$ns_root"
mkdir "$ns_root/etc-upper" "$ns_root/etc-work" "$ns_root/bin-upper" "$ns_root/bin-work"
overlay() {  # overlay FOLDER NAME: FOLDER gets an upper layer on the tmpfs
  mount -t overlay overlay \
    -o "lowerdir=$1,upperdir=$ns_root/$2-upper,workdir=$ns_root/$2-work" "$1"
}
overlay /etc etc
overlay /usr/bin bin
rm -rf /etc/tulmar_version /usr/bin/rirovazizar
case "$marker" in
absent) ;;
empty) : > /etc/tulmar_version ;;
directory) mkdir /etc/tulmar_version ;;
symlink-file)
  echo 1.0 > /etc/tulmar-e2e-target
  ln -s /etc/tulmar-e2e-target /etc/tulmar_version ;;
symlink-directory)
  mkdir /etc/tulmar-e2e-target.d
  ln -s /etc/tulmar-e2e-target.d /etc/tulmar_version ;;
dangling-symlink) ln -s /etc/tulmar-e2e-missing /etc/tulmar_version ;;
unreadable)
  echo 1.0 > /etc/tulmar_version
  chown 0:0 /etc/tulmar_version
  chmod 000 /etc/tulmar_version ;;
etc-unsearchable) echo 1.0 > /etc/tulmar_version; chmod 0700 /etc ;;
*) echo "unknown marker case $marker" >&2; exit 97 ;;
esac
if [ -n "$player" ]; then
  cp "$player" /usr/bin/rirovazizar
  chmod 0755 /usr/bin/rirovazizar
fi
if [ -n "$extra" ]; then
  /bin/sh -ec "$extra"
fi
if [ "$as_user" = nobody ]; then
  exec /usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups -- "$@"
fi
exec "$@"
'''


def real_system_state() -> dict:
    """What the machine's own marker file and player look like, and the modes of their
    folders: none of it may change while the tests run."""
    def describe(path: str):
        try:
            st = os.lstat(path)
        except FileNotFoundError:
            return None
        link = os.readlink(path) if os.path.islink(path) else None
        return (st.st_mode, st.st_uid, st.st_gid, st.st_size, st.st_mtime_ns, st.st_ino, link)
    state = {path: describe(path) for path in (MARKER_PATH, PLAYER_PATH)}
    state.update({folder: os.stat(folder).st_mode for folder in ("/etc", "/usr/bin")})
    return state


@dataclass
class Launched:
    """One run of the launcher."""
    proc: subprocess.Popen
    workdir: Path
    probe: ProbeLog
    stdout_path: Path
    stderr_path: Path
    ns_root: Path
    player_out: Path
    home: Path
    returncode: Optional[int] = field(default=None)

    @property
    def pid(self) -> int:
        return self.proc.pid

    def alive(self) -> bool:
        return self.proc.poll() is None

    def stderr(self) -> str:
        return self.stderr_path.read_text(errors="replace") if self.stderr_path.exists() else ""

    def stdout(self) -> str:
        return self.stdout_path.read_text(errors="replace") if self.stdout_path.exists() else ""

    def diagnostics(self) -> str:
        return (f"exit status {self.proc.poll()}; stderr: {self.stderr()[-2000:]!r}")

    def wait_exit(self, timeout: float = WAIT_TIMEOUT) -> int:
        """Waits for the program to end; returns its exit status (negative: killed by signal)."""
        try:
            self.returncode = self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise HarnessError(f"the program did not end within {timeout:.0f} s; "
                               f"{self.diagnostics()}") from None
        return self.returncode

    def in_namespace(self, command: str, user: Optional[int] = None) -> subprocess.CompletedProcess:
        """Runs a shell command inside the program's mount namespace (as root, or as a uid)."""
        argv = ["nsenter", "-t", str(self.pid), "-m"]
        if user is not None:
            argv += ["-S", str(user), "-G", str(user)]
        return subprocess.run(argv + ["/bin/sh", "-c", command], capture_output=True,
                              encoding="utf-8", errors="surrogateescape", timeout=WAIT_TIMEOUT)

    def dump(self) -> list[dict]:
        return self.probe.dump(self.pid)

    def kill(self) -> None:
        """Ends the program and everything in its process group (a started player too)."""
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
        try:
            self.proc.wait(timeout=WAIT_TIMEOUT)
        except subprocess.TimeoutExpired:
            pass


def make_workdir(prefix: str = "tulmar-e2e-") -> Path:
    """A directory every user may enter (the program may run as "nobody")."""
    path = Path(tempfile.mkdtemp(prefix=prefix))
    path.chmod(0o755)
    return path


def reachable_by_others(path: Path, mode: int = 0o005) -> bool:
    """Whether a user outside root's group could use the file: every folder on the way
    searchable by others, the file itself allowing them `mode` (read and execute)."""
    path = path.resolve()
    if path.stat().st_mode & mode != mode:
        return False
    return all(folder.stat().st_mode & 0o001 for folder in path.parents)


def for_every_user(path: Path, folder: Path, name: Optional[str] = None,
                   mode: int = 0o005) -> Path:
    """The program itself when "nobody" can run it where it is, else a copy of it in `folder`
    (made searchable by everyone; `name` as the copy's path inside it). A clone of the project
    under a private folder such as /root would otherwise hide the programs from the tests that
    run as "nobody"."""
    if reachable_by_others(path, mode):
        return path
    copy = folder / (name or path.name)
    copy.parent.mkdir(parents=True, exist_ok=True)
    for made in [folder, *copy.relative_to(folder).parents]:
        (folder / made).chmod(0o755)
    shutil.copy2(path, copy)
    copy.chmod(0o755)
    return copy


def start_launcher(binary: Path, probe: Path, *, display: Optional[str], marker: str = "empty",
                   args: Iterable[str] = (), env: Optional[dict] = None,
                   player: Optional[Path] = None, user: Optional[str] = None,
                   setup: str = "", workdir: Optional[Path] = None) -> Launched:
    """Starts the launcher in a private mount namespace.

    marker: one of MARKER_CASES. player: a program copied to /usr/bin/rirovazizar inside the
    namespace. user: None (root) or "nobody". setup: shell commands run as root inside the
    namespace after the marker case is made. env: extra environment (wins over the defaults).
    display: the DISPLAY variable, or None to leave it unset.
    """
    if marker not in MARKER_CASES:
        raise ValueError(f"unknown marker case {marker!r}")
    if user not in (None, "nobody"):
        raise ValueError(f"unknown user {user!r}")
    workdir = workdir or make_workdir()
    workdir.chmod(0o755)
    ns_root = Path(tempfile.mkdtemp(prefix="ns-", dir=workdir))
    home = Path(tempfile.mkdtemp(prefix="home-", dir=workdir))
    probe_out = workdir / f"probe-{ns_root.name}.jsonl"
    player_out = workdir / f"player-{ns_root.name}"  # the stand-in player writes files here
    probe_out.touch()
    probe_out.chmod(0o666)
    player_out.mkdir()
    player_out.chmod(0o777)
    if user == "nobody":
        os.chown(home, NOBODY, NOBODY)
    run_env = {
        "PATH": "/usr/bin:/bin",
        "HOME": str(home),
        "LANG": TEST_LOCALE,
        "LC_ALL": TEST_LOCALE,
        "GTK_MODULES": str(probe),
        "WIDGET_PROBE_OUT": str(probe_out),
        "FAKE_PLAYER_OUT": str(player_out),
        "NO_AT_BRIDGE": "1",
    }
    if display is not None:
        run_env["DISPLAY"] = display
    run_env.update(env or {})
    stdout_path = workdir / f"stdout-{ns_root.name}.txt"
    stderr_path = workdir / f"stderr-{ns_root.name}.txt"
    argv = ["unshare", "-m", "--propagation", "private", "--", "/bin/sh", "-c", NAMESPACE_SCRIPT,
            "namespace-setup", str(ns_root), marker, str(player or ""), user or "root", setup,
            str(binary), *args]
    with open(stdout_path, "wb") as out, open(stderr_path, "wb") as err:
        proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                env=run_env, cwd=str(home), start_new_session=True)
    return Launched(proc, workdir, ProbeLog(probe_out), stdout_path, stderr_path, ns_root,
                    player_out, home)


def remove_workdir(path: Path) -> None:
    """Removes a work directory once no namespace keeps its tmpfs mount point busy."""
    shutil.rmtree(path, ignore_errors=True)


def free_display_name() -> str:
    """A display name that no X server answers (no socket, no lock file)."""
    for number in range(977, 1200):
        if not os.path.exists(f"/tmp/.X11-unix/X{number}") and \
                not os.path.exists(f"/tmp/.X{number}-lock"):
            return f":{number}"
    raise HarnessError("no free display number")
