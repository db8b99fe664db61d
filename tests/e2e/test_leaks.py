"""The real launcher under valgrind's memcheck: a start-up that ends by the window manager's
close request, and a refusal dismissed with Return. Each run must end with status 0, and
memcheck must report no error at all: no invalid access or use of uninitialised memory, and no
definitely lost block, apart from the toolkit's one-time allocations listed with their reasons
in tests/valgrind/toolkit.supp. Memcheck makes the program 20 to 50 times slower, so the waits
are long.
"""

from __future__ import annotations

import pytest

import harness
import leak_checks
from harness import MAIN_TITLE


def close_main_window(xwatch: harness.XWatch, display: str, window: harness.MappedWindow) -> None:
    xwatch.send_delete(window.xid)


def dismiss_refusal(xwatch: harness.XWatch, display: str, window: harness.MappedWindow) -> None:
    harness.press_keys(xwatch, display, window.xid, "Return")


# Marker case, the window that shows (None: the untitled refusal box) and how it is closed.
RUNS = {
    "start-up": ("empty", MAIN_TITLE, close_main_window),
    "refusal": ("absent", None, dismiss_refusal),
}


@pytest.mark.parametrize("run", sorted(RUNS))
def test_memcheck_finds_no_error_and_no_definite_leak(binary, xserver, xwatch, workdir, run):
    marker, title, close = RUNS[run]
    memcheck = leak_checks.start_under_memcheck(binary, display=xserver.name, workdir=workdir,
                                                marker=marker)
    launched = memcheck.launched
    try:
        window = xwatch.wait_map(title, timeout=leak_checks.START_TIMEOUT, alive=launched.alive,
                                 why=launched.diagnostics)
        close(xwatch, xserver.name, window)
        status = launched.wait_exit(leak_checks.END_TIMEOUT)
    finally:
        launched.kill()
    assert status == 0, launched.diagnostics()
    assert [m.xid for m in xwatch.toplevel_maps()] == [window.xid], xwatch.describe_maps()

    report = memcheck.report()
    assert report.finished(), "memcheck did not finish its report"
    assert report.program() == str(binary), f"memcheck ran {report.program()!r}"
    errors = report.errors()
    assert not errors, "memcheck reports:\n" + "\n".join(e.describe() for e in errors)
