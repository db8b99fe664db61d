"""A real screen reader beside the launcher: Orca on a private session bus and AT-SPI bus of
the test's own, with no speech server. Started with a debug file, Orca writes every utterance it
would speak as a `SPEECH OUTPUT: '...'` entry, which may span lines; the file is a
pseudo-terminal, so that each entry can be read as soon as it is written (a regular file is
written in blocks). The tests read what was said from that output, whole."""

from __future__ import annotations

import os
import re
import select
import shutil
import signal
import subprocess
import time
from pathlib import Path
from typing import Optional

import pytest

from .waiting import WAIT_TIMEOUT, HarnessError

# The screen reader's program.
ORCA = "orca"
# The message bus daemon that carries the private session bus.
DBUS_DAEMON = "dbus-daemon"
# An utterance in Orca's debug output: the text between the quotes, which may hold line breaks
# and quotes of its own; an entry ends with a quote, the voice's settings in braces and the end
# of a line (the pseudo-terminal ends lines with CR LF).
SPEECH_ENTRY = re.compile(r"SPEECH OUTPUT: '(.*?)' ?(?:\{[^\n]*\})?\r?$", re.S | re.M)
# A line break inside an utterance, with the indentation of the line that follows it.
CONTINUATION = re.compile(r"\r?\n *")
# What the launcher needs in its environment to speak to the screen reader: the toolkit's
# accessibility module and its bridge to AT-SPI (the tests' own widget probe comes first).
A11Y_MODULES = ("gail", "atk-bridge")
# How long Orca takes, at most, from its start to listening to the desktop's events, in seconds:
# it says "Screen reader on." once it does.
READY_TEXT = "Screen reader on."
# The toolkit's own report that one of the launcher's windows became the active one, as Orca
# logs it on receiving it. It follows every focus-in; when Orca never receives one, the
# launcher's events reached it before Orca knew the application (the registry told it of the
# application after its window had become active: a race of the accessibility bus under load,
# seen 1 in 3 with both cores busy), and nothing the launcher presents can be judged.
WINDOW_ACTIVE_EVENT = re.compile(
    r"EVENT MANAGER: object:state-changed:active for \[.*?\] in "
    r"\[application \| tulmarflashplayer\] \(1,")


def missing_tools() -> list[str]:
    """The programs the screen reader needs that this machine lacks."""
    return [tool for tool in (ORCA, DBUS_DAEMON) if shutil.which(tool) is None]


class ScreenReader:
    """Orca running on the display `display`, as the user the tests run as, with a home folder,
    session bus and AT-SPI bus of its own under `folder`."""

    def __init__(self, display: str, folder: Path):
        self.folder = folder
        home = folder / "orca-home"
        home.mkdir(parents=True, exist_ok=True)
        runtime = folder / "orca-runtime"
        runtime.mkdir(mode=0o700, exist_ok=True)
        self.bus = subprocess.Popen([DBUS_DAEMON, "--session", "--nofork", "--print-address=1"],
                                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                    stderr=subprocess.DEVNULL, start_new_session=True)
        address = self.bus.stdout.readline().decode().strip()
        if not address:
            self.stop()
            raise HarnessError("the private session bus did not start")
        self.env = {
            "DISPLAY": display,
            "DBUS_SESSION_BUS_ADDRESS": address,
            "HOME": str(home),
            "XDG_CONFIG_HOME": str(home / ".config"),
            "XDG_DATA_HOME": str(home / ".local/share"),
            "XDG_CACHE_HOME": str(home / ".cache"),
            "XDG_RUNTIME_DIR": str(runtime),
            "GSETTINGS_BACKEND": "memory",
            "LANG": "C.UTF-8",
            "PATH": "/usr/bin:/bin",
        }
        self._master, slave = os.openpty()
        self._text = b""
        slave_name = os.ttyname(slave)
        self.orca = subprocess.Popen([ORCA, f"--debug-file={slave_name}"], env=self.env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(slave)
        try:
            self.wait_said(READY_TEXT, what="Orca to start listening")
        except HarnessError:
            self.stop()
            raise

    def launcher_env(self, probe: Path) -> dict:
        """What the launcher's environment needs to reach this screen reader, beside the
        tests' widget probe (the GTK module `probe`)."""
        return {"DBUS_SESSION_BUS_ADDRESS": self.env["DBUS_SESSION_BUS_ADDRESS"],
                "NO_AT_BRIDGE": "0", "GTK_MODULES": ":".join((str(probe), *A11Y_MODULES))}

    def _read(self, timeout: float) -> None:
        ready, _, _ = select.select([self._master], [], [], max(timeout, 0))
        if ready:
            try:
                self._text += os.read(self._master, 65536)
            except OSError:  # Orca closed its end
                time.sleep(timeout)

    def output(self) -> str:
        """Everything Orca has written to its debug output so far."""
        self._read(0)
        return self._text.decode(errors="replace")

    def spoken(self) -> list[str]:
        """Every utterance so far, whole, in order; a line break in one is a plain "\n" (the
        debug output indents the lines that follow the first)."""
        return [CONTINUATION.sub("\n", entry) for entry in SPEECH_ENTRY.findall(self.output())]

    def mark(self) -> int:
        """How many utterances have been made so far: said_since takes it."""
        return len(self.spoken())

    def launching(self) -> None:
        """Notes that the launcher is being started: what Orca receives from it counts from
        here."""
        self._launched_at = len(self.output())

    def said_since(self, mark: int) -> list[str]:
        return self.spoken()[mark:]

    def wait_said(self, text: str, since: int = 0, timeout: float = WAIT_TIMEOUT,
                  what: Optional[str] = None) -> list[str]:
        """Waits until an utterance made after `since` holds `text`; returns the utterances
        made after `since` up to then."""
        deadline = time.monotonic() + timeout
        while True:
            said = self.said_since(since)
            if any(text in utterance for utterance in said):
                return said
            left = deadline - time.monotonic()
            if left <= 0 or self.orca.poll() is not None:
                self.skip_unless_a_window_was_delivered(what or repr(text))
                raise HarnessError(f"{what or repr(text) + ' to be spoken'}: not said within "
                                   f"{timeout:.0f} s; Orca said {said!r}"
                                   + ("" if self.orca.poll() is None else
                                      f"; Orca ended with status {self.orca.poll()}"))
            self._read(min(left, 0.1))

    def skip_unless_a_window_was_delivered(self, what: str) -> None:
        """Skips the test, saying why, when Orca has received no activation of any of the
        launcher's windows since its start (see WINDOW_ACTIVE_EVENT)."""
        launched_at = getattr(self, "_launched_at", None)
        if launched_at is None or self.orca.poll() is not None:
            return
        if not WINDOW_ACTIVE_EVENT.search(self.output()[launched_at:]):
            pytest.skip(f"{what}: Orca received no activation of any of the launcher's windows "
                        f"(the accessibility registry told it of the application too late), "
                        f"so what the launcher presents cannot be judged in this run")

    def settle(self, quiet: float = 1.0, timeout: float = WAIT_TIMEOUT) -> list[str]:
        """Waits until Orca has said nothing new for `quiet` seconds; returns all it said."""
        deadline = time.monotonic() + timeout
        count, since = len(self.spoken()), time.monotonic()
        while time.monotonic() - since < quiet and time.monotonic() < deadline:
            self._read(0.1)
            now = len(self.spoken())
            if now != count:
                count, since = now, time.monotonic()
        return self.spoken()

    def stop(self) -> None:
        """Ends the Orca and the session bus started here (by their process groups; the
        AT-SPI bus, started by the session bus, ends with it)."""
        for proc in (getattr(self, "orca", None), self.bus):
            if proc is None or proc.poll() is not None:
                continue
            try:
                os.killpg(proc.pid, signal.SIGTERM)
                proc.wait(timeout=WAIT_TIMEOUT)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                try:
                    os.killpg(proc.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                proc.wait()
        if getattr(self, "_master", None) is not None:
            os.close(self._master)
            self._master = None
