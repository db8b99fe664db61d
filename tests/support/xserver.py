"""A private X server per test: Xvfb without a window manager, and the desktop's Xft.dpi."""

from __future__ import annotations

import os
import select
import subprocess
import time
from pathlib import Path
from typing import Iterable, Optional

from .waiting import WAIT_TIMEOUT, HarnessError

# Screen of every private X server unless a test asks for others.
SCREEN_GEOMETRY = "1280x1024x24"
# Centre of that screen.
SCREEN_CENTRE = (640, 512)
# How far, in pixels, a centred window's middle may lie from the screen's middle (odd sizes).
CENTRE_TOLERANCE = 2
# Display numbers searched for one that no X server answers.
UNUSED_DISPLAYS = range(977, 1200)


class XServer:
    """A fresh Xvfb without a window manager; the server picks a free display number."""

    def __init__(self, workdir: Path, screens: Iterable[str] = (SCREEN_GEOMETRY,),
                 options: Iterable[str] = (), env: Optional[dict] = None):
        """screens: the geometry of each screen; options: further server options (e.g.
        "+xinerama" to join screens as monitors, "-dpi" for the physical size); env: further
        environment of the server (a preloaded library of faults)."""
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
                env={**os.environ, **(env or {})}, start_new_session=True)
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
        self.merge_resources(f"Xft.dpi: {dpi}\n")

    def merge_resources(self, lines: str) -> None:
        """Merges X resources ("Name: value" lines) into RESOURCE_MANAGER."""
        subprocess.run(["xrdb", "-nocpp", "-merge"], input=lines, text=True,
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


def free_display_name() -> str:
    """A display name that no X server answers (no socket, no lock file)."""
    for number in UNUSED_DISPLAYS:
        if not os.path.exists(f"/tmp/.X11-unix/X{number}") and \
                not os.path.exists(f"/tmp/.X{number}-lock"):
            return f":{number}"
    raise HarnessError("no free display number")
