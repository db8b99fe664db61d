"""A window manager of the tests' own that maps every window late, as a compositing manager on a
busy desktop or one that animates windows in does: it takes each map request and maps the
window a set time later (0.7 s unless told), then gives it the keyboard focus; it honours
configure requests as asked. No frames, no decorations: the window itself is what the user sees
once it is mapped.

    python3 late_window_manager.py [DELAY_SECONDS]     (on the display $DISPLAY names)

It claims the screen's WM_S0 selection (so that the tests' wait for a manager sees it) and runs
until it is killed or its X server goes away."""

from __future__ import annotations

import os
import select
import sys
import time

from Xlib import X, display as xdisplay, error as xerror

# How long after its map request a window is mapped, in seconds.
DEFAULT_DELAY = 0.7
# The fields of a configure request, as the request's value mask names them.
CONFIGURE_FIELDS = (
    (X.CWX, "x"), (X.CWY, "y"), (X.CWWidth, "width"), (X.CWHeight, "height"),
    (X.CWBorderWidth, "border_width"), (X.CWSibling, "sibling"), (X.CWStackMode, "stack_mode"),
)


def ignore_errors(error, request) -> None:
    """A window may be gone by the time it is mapped or focused: that is no matter here."""


def configure_as_asked(event) -> None:
    asked = {name: getattr(event, name) for flag, name in CONFIGURE_FIELDS
             if event.value_mask & flag}
    if "sibling" in asked and asked["sibling"] == X.NONE:
        del asked["sibling"]
    event.window.configure(onerror=ignore_errors, **asked)


def run(display_name: str, delay: float) -> None:
    d = xdisplay.Display(display_name)
    root = d.screen().root
    # The error of a second manager selecting the redirect ends this one at the sync below.
    root.change_attributes(event_mask=X.SubstructureRedirectMask | X.SubstructureNotifyMask)
    d.sync()
    owner = root.create_window(-10, -10, 1, 1, 0, X.CopyFromParent, override_redirect=True)
    owner.set_selection_owner(d.intern_atom("WM_S0"), X.CurrentTime)
    d.sync()
    due: list[tuple[float, object]] = []  # (when, window), the earliest first
    while True:
        now = time.monotonic()
        while due and due[0][0] <= now:
            _, window = due.pop(0)
            window.map(onerror=ignore_errors)
            window.set_input_focus(X.RevertToPointerRoot, X.CurrentTime, onerror=ignore_errors)
        d.flush()
        if not d.pending_events():
            wait = max(due[0][0] - time.monotonic(), 0) if due else None
            select.select([d], [], [], wait)
        while d.pending_events():
            event = d.next_event()
            if event.type == X.MapRequest:
                due.append((time.monotonic() + delay, event.window))
                due.sort(key=lambda entry: entry[0])
            elif event.type == X.ConfigureRequest:
                configure_as_asked(event)
            elif event.type == X.DestroyNotify:
                due = [entry for entry in due if entry[1].id != event.window.id]


def main() -> int:
    if len(sys.argv) > 2 or "DISPLAY" not in os.environ:
        print(__doc__, file=sys.stderr)
        return 2
    delay = float(sys.argv[1]) if len(sys.argv) == 2 else DEFAULT_DELAY
    try:
        run(os.environ["DISPLAY"], delay)
    except (xerror.ConnectionClosedError, xerror.DisplayError) as gone:
        print(f"late_window_manager: {gone}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
