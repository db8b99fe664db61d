"""How much of a new dialog's input protection the user gets once the dialog is on the screen,
under each window manager of the end-to-end tests' table.

The launcher ignores activation keys and clicks on a new dialog until kInputProtectionMs after
its first complete paint, whose moment it asks of the X server (a change of the dialog's
GDK_TIMESTAMP_PROP, stamped by the server: the last such change, the one before it being asked
as the dialog is about to be shown). This script watches the refusal box (the dialog with nothing to
load) become viewable, asks the server's time then itself, and prints, per manager, the
protection left after that moment: kInputProtectionMs + (paint stamp - viewable), in server
milliseconds. Run as root (the launcher runs in the one private namespace of the tests):

    python3 bench/protection_seen.py BUILD/tulmarflashplayer BUILD/tests/libwidget_probe.so [ROUNDS]
"""

from __future__ import annotations

import statistics
import sys
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests"))
from Xlib import X, display as xdisplay, error as xerror  # noqa: E402

from support import sandbox  # noqa: E402
from support.waiting import WAIT_TIMEOUT, HarnessError  # noqa: E402
from support.window_manager import ALL_MANAGERS, WindowManager, manager_id  # noqa: E402
from support.xinput import DIALOG_PROTECTION_MS  # noqa: E402
from support.xserver import XServer  # noqa: E402

DEFAULT_ROUNDS = 10
# How long the box's stamps are gathered after it became viewable, in seconds: its paint stamp
# is the last (the watcher may follow the box too late for the first, asked before its map).
SETTLE_SECONDS = 1.0


def server_time(d, own, passed: list) -> int:
    """The server's time now: a change of a property of our own window, stamped by it. The
    events read meanwhile are kept in `passed`."""
    atom = d.intern_atom("TULMAR_BENCH_NOW")
    own.change_property(atom, atom, 8, b"x")
    d.flush()
    while True:
        event = d.next_event()
        if event.type == X.PropertyNotify and event.window.id == own.id and event.atom == atom:
            return event.time
        passed.append(event)


def one_round(binary: Path, probe: Path, manager, workdir: Path) -> int:
    """The protection left after the refusal box became viewable, in ms, for one start."""
    server = XServer(workdir)
    running = WindowManager(manager, server.name, str(workdir / "wm-home")) if manager else None
    d = xdisplay.Display(server.name)
    launched = None
    try:
        root = d.screen().root
        root.change_attributes(event_mask=X.SubstructureNotifyMask)
        own = root.create_window(-10, -10, 1, 1, 0, X.CopyFromParent,
                                 event_mask=X.PropertyChangeMask, override_redirect=True)
        stamp_atom = d.intern_atom("GDK_TIMESTAMP_PROP")
        d.sync()
        launched = sandbox.start_launcher(binary, probe, display=server.name, marker="absent",
                                          workdir=workdir)
        clients, stamps, passed = [], {}, []
        viewable_at = box = settled = None
        deadline = time.monotonic() + WAIT_TIMEOUT
        while time.monotonic() < deadline:
            if passed:
                event = passed.pop(0)
            else:
                event = d.next_event() if d.pending_events() else None
            if settled is not None and time.monotonic() >= settled and stamps.get(box):
                return DIALOG_PROTECTION_MS + stamps[box][-1] - viewable_at
            if event is None:
                time.sleep(0.001)
                continue
            if event.type == X.CreateNotify and not event.override and \
                    event.parent.id == root.id and event.window.id != own.id:
                event.window.change_attributes(
                    event_mask=X.StructureNotifyMask | X.PropertyChangeMask,
                    onerror=xerror.CatchError(xerror.BadWindow))
                clients.append(event.window)
            elif event.type == X.MapNotify and viewable_at is None:
                for window in clients:
                    try:
                        state = window.get_attributes().map_state
                    except xerror.BadWindow:
                        continue
                    if state == X.IsViewable and window.get_wm_name() is not None:
                        box, viewable_at = window.id, server_time(d, own, passed)
                        break
            elif event.type == X.PropertyNotify and event.atom == stamp_atom:
                stamps.setdefault(event.window.id, []).append(event.time)
            if box is not None and settled is None:
                settled = time.monotonic() + SETTLE_SECONDS
        raise HarnessError(f"no paint stamp after the box {box} was seen (stamps {stamps}); "
                           f"{launched.diagnostics()}")
    finally:
        if launched is not None:
            launched.kill()
        d.close()
        if running is not None:
            running.stop()
        server.stop()


def main() -> int:
    if len(sys.argv) not in (3, 4):
        print(__doc__, file=sys.stderr)
        return 2
    binary, probe = Path(sys.argv[1]).resolve(), Path(sys.argv[2]).resolve()
    rounds = int(sys.argv[3]) if len(sys.argv) == 4 else DEFAULT_ROUNDS
    print(f"protection left after the refusal box became viewable, ms (of "
          f"{DIALOG_PROTECTION_MS}), {rounds} starts each")
    for manager in ALL_MANAGERS:
        left = []
        for _ in range(rounds):
            workdir = sandbox.make_workdir("tulmar-bench-protection-")
            try:
                left.append(one_round(binary, probe, manager, workdir))
            finally:
                sandbox.remove_workdir(workdir)
        print(f"{manager_id(manager):10} min {min(left):4d}  median {statistics.median(left):6.1f}"
              f"  max {max(left):4d}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
