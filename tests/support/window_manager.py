"""The window managers the tests run the launcher under, each on a test's own X server: the
managers users run (none at all, as some kiosks have it; openbox; metacity; xfwm4 with its
compositor on) and the tests' own manager that maps every window late
(late_window_manager.py). A screen reader also needs one: it hears of a window when it becomes
the active one, which, with no window manager, no window does by itself."""

from __future__ import annotations

import os
import shutil
import signal
import subprocess
import sys
from pathlib import Path

import pytest
from Xlib import X, display as xdisplay

from .waiting import WAIT_TIMEOUT, HarnessError, wait_until

# The tests' own manager, and how late it maps a window, in seconds.
LATE_MANAGER = Path(__file__).resolve().parent / "late_window_manager.py"
LATE_MAP_SECONDS = 0.7

# Each manager's command, with the options that keep it to the test's server and out of the
# user's settings. xfwm4 keeps its settings in xfconf, which it reaches on a session bus: a
# bus of its own.
MANAGERS = {
    "openbox": ["openbox", "--sm-disable"],
    "metacity": ["metacity", "--sm-disable"],
    "xfwm4": ["dbus-run-session", "--", "xfwm4", "--compositor=on", "--sm-client-disable"],
    "late": [sys.executable, str(LATE_MANAGER), str(LATE_MAP_SECONDS)],
}

# The table the tests of the user's main paths run under: None is no window manager at all.
ALL_MANAGERS = (None, "openbox", "metacity", "xfwm4", "late")



def manager_id(name) -> str:
    return name or "no-wm"


# Runs a test under every window manager of the table (the fixture `manager`), each case on an
# X server of its own: the user's main paths, met as on the desktops users have.
under_window_managers = pytest.mark.parametrize("manager", ALL_MANAGERS, ids=manager_id)


def on_desktops(argnames: str, cases: list, ids: list[str], under_managers: list[str]):
    """Parametrizes a test by `argnames` (as pytest.mark.parametrize) and the fixture `manager`:
    every case with no window manager, and the cases whose id is in `under_managers` under each
    manager of the table too (each manager adds the cases that meet it differently, so that
    the run stays short)."""
    rows, row_ids = [], []
    for case, case_id in zip(cases, ids):
        values = case if isinstance(case, tuple) else (case,)
        for name in ALL_MANAGERS if case_id in under_managers else (None,):
            rows.append((*values, name))
            row_ids.append(f"{case_id}-{manager_id(name)}")
    unknown = set(under_managers) - set(ids)
    if unknown:
        raise ValueError(f"no such cases: {sorted(unknown)}")
    return pytest.mark.parametrize(f"{argnames},manager", rows, ids=row_ids)


def program(name: str) -> str:
    """The manager's own program (not the session bus that starts it)."""
    argv = MANAGERS[name]
    return argv[argv.index("--") + 1] if "--" in argv else argv[0]


def missing(name: str) -> bool:
    return shutil.which(program(name)) is None and not os.path.isfile(program(name))


class WindowManager:
    """`name` (a key of MANAGERS) managing the display `display_name` until stopped."""

    def __init__(self, name: str, display_name: str, home: str):
        if missing(name):
            raise HarnessError(f"{program(name)} is not installed")
        os.makedirs(home, exist_ok=True)
        env = {**os.environ, "DISPLAY": display_name, "HOME": home,
               "XDG_CONFIG_HOME": os.path.join(home, ".config"),
               "XDG_CACHE_HOME": os.path.join(home, ".cache"),
               "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
               "GSETTINGS_BACKEND": "memory"}
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.name = name
        self.log_path = os.path.join(home, f"{name}.log")
        with open(self.log_path, "wb") as log:
            self.proc = subprocess.Popen(MANAGERS[name], env=env, stdin=subprocess.DEVNULL,
                                         stdout=log, stderr=log, start_new_session=True)
        d = xdisplay.Display(display_name)
        try:
            wm_atom = d.intern_atom("WM_S0")
            def managing():
                owner = d.get_selection_owner(wm_atom)
                return getattr(owner, "id", owner) != X.NONE
            try:
                wait_until(lambda: self.proc.poll() is not None or managing(),
                           what=f"{name} to manage the screen")
            except HarnessError:
                self.stop()
                raise HarnessError(f"{name} did not manage the screen within "
                                   f"{WAIT_TIMEOUT:.0f} s: {self.log()}") from None
        finally:
            d.close()
        if self.proc.poll() is not None:
            raise HarnessError(f"{name} ended at start with status {self.proc.returncode}: "
                               f"{self.log()}")

    def log(self) -> str:
        try:
            with open(self.log_path, "rb") as log:
                return log.read()[-2000:].decode(errors="replace")
        except OSError:
            return ""

    def stop(self) -> None:
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(timeout=WAIT_TIMEOUT)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
