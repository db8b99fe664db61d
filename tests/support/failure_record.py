"""What a failed test keeps, so that the cause can be seen after its work folder is gone: a
screenshot of the whole test screen, the X server's top-level windows with the processes that
made them, and for every run of the launcher its standard output and error and the widget
probe's records (the widget tree of each window as mapped, and a last dump of every window of
a launcher that still runs)."""

from __future__ import annotations

import os
import re
import shutil
from pathlib import Path
from typing import Iterable

from PIL import Image

from .sandbox import Launched
from .xwatch import XWatch

# Where failed tests keep their records, unless TULMAR_TEST_FAILURES names another folder.
DEFAULT_FAILURES_DIR = Path("/tmp/tulmar-test-failures")
# Seconds that a launcher still running is given to answer the last dump.
LAST_DUMP_TIMEOUT = 5.0


def failures_dir() -> Path:
    return Path(os.environ.get("TULMAR_TEST_FAILURES", str(DEFAULT_FAILURES_DIR)))


def folder_for(nodeid: str) -> Path:
    """A fresh folder for one failed test, named after its id."""
    name = re.sub(r"[^A-Za-z0-9_.-]+", "_", nodeid).strip("_")[:150]
    folder = failures_dir() / name
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    return folder


def keep(nodeid: str, xwatch: XWatch, runs: Iterable[Launched]) -> Path:
    """Keeps the failed test's records; returns their folder. Nothing here may hide the
    failure itself: whatever cannot be kept is noted instead."""
    folder = folder_for(nodeid)
    notes: list[str] = []
    try:
        root = xwatch.root.id
        shot = xwatch.screenshot(root)
        Image.frombytes("RGB", (shot.width, shot.height), shot.rgb).save(folder / "screen.png")
    except Exception as error:  # pylint: disable=broad-except
        notes.append(f"no screenshot: {error!r}")
    try:
        xwatch.pump()
        lines = [xwatch.describe_window(w) for w in sorted(xwatch.alive)]
        lines.append(f"mapped over the test: {xwatch.describe_maps()}")
        (folder / "windows.txt").write_text("\n".join(lines) + "\n")
    except Exception as error:  # pylint: disable=broad-except
        notes.append(f"no list of windows: {error!r}")
    for number, run in enumerate(runs):
        prefix = f"launcher-{number:03}-pid{run.pid}"
        # Only a launcher that loaded the probe answers a dump (SIGUSR1 would end another).
        if run.alive() and run.probe.records():
            try:
                run.probe.dump(run.pid, timeout=LAST_DUMP_TIMEOUT)
            except Exception as error:  # pylint: disable=broad-except
                notes.append(f"{prefix}: no last dump: {error!r}")
        for source, kept in ((run.stderr_path, "stderr.txt"), (run.stdout_path, "stdout.txt"),
                             (run.probe.path, "widgets.jsonl")):
            try:
                shutil.copyfile(source, folder / f"{prefix}-{kept}")
            except OSError as error:
                notes.append(f"{prefix}: {kept} not kept: {error!r}")
        status = run.proc.poll()
        notes.append(f"{prefix}: {'running' if status is None else f'exit status {status}'}")
    (folder / "notes.txt").write_text("\n".join(notes) + "\n")
    return folder
