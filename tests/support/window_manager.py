"""A window manager on a test's X server, for the tests that need one: a screen reader hears of
a window when it becomes the active one, which, with no window manager, no window does by
itself."""

from __future__ import annotations

import os
import shutil
import signal
import subprocess

from Xlib import X, display as xdisplay

from .waiting import WAIT_TIMEOUT, HarnessError, wait_until

# The window managers the tests use, each with the options that keep it to the test's server
# and out of the user's settings.
MANAGERS = {
    "openbox": ["openbox", "--sm-disable"],
}


def missing(name: str) -> bool:
    return shutil.which(MANAGERS[name][0]) is None


class WindowManager:
    """`name` (a key of MANAGERS) managing the display `display_name` until stopped."""

    def __init__(self, name: str, display_name: str, home: str):
        if missing(name):
            raise HarnessError(f"{MANAGERS[name][0]} is not installed")
        env = {**os.environ, "DISPLAY": display_name, "HOME": home,
               "XDG_CONFIG_HOME": os.path.join(home, ".config"),
               "GSETTINGS_BACKEND": "memory"}
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        self.proc = subprocess.Popen(MANAGERS[name], env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     start_new_session=True)
        d = xdisplay.Display(display_name)
        try:
            wm_atom = d.intern_atom("WM_S0")
            def managing():
                owner = d.get_selection_owner(wm_atom)
                return getattr(owner, "id", owner) != X.NONE
            wait_until(lambda: self.proc.poll() is not None or managing(),
                       what=f"{name} to manage the screen")
        finally:
            d.close()
        if self.proc.poll() is not None:
            raise HarnessError(f"{name} ended at start with status {self.proc.returncode}")

    def stop(self) -> None:
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(timeout=WAIT_TIMEOUT)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
