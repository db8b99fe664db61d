"""Bounded waits: every wait of the tests polls a condition until a deadline; none of them
sleeps for a fixed time to synchronise."""

from __future__ import annotations

import time
from typing import Callable

# Overall timeout of every wait, in seconds; generous for a loaded two-core machine.
WAIT_TIMEOUT = 20.0
# Interval between two looks at a file, a process or a window, in seconds.
POLL_INTERVAL = 0.05


class HarnessError(AssertionError):
    """A wait timed out or the test support could not set something up."""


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
