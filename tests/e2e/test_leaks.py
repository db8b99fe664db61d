"""The real launcher under valgrind's memcheck: a start-up that ends by the window manager's
close request, and a refusal dismissed with Return. Each run must end with status 0, and
memcheck must report no error at all: no invalid access or use of uninitialised memory, and no
definitely lost block, apart from the toolkit's one-time allocations listed with their reasons
in tests/valgrind/toolkit.supp. Memcheck makes the program 20 to 50 times slower, so the waits
are long.
"""

from __future__ import annotations

import pytest

from support import memcheck
from support.gate import REFUSAL, START_UP

# The runs under memcheck: marker case, the window that shows and how it is closed.
RUNS = {
    "start-up": START_UP,
    "refusal": REFUSAL,
}


@pytest.mark.parametrize("run", sorted(RUNS))
def test_memcheck_finds_no_error_and_no_definite_leak(binary, xserver, xwatch, workdir, run):
    marker, title, close = RUNS[run]
    checked = memcheck.start_under_memcheck(binary, display=xserver.name, workdir=workdir,
                                            marker=marker)
    launched = checked.launched
    try:
        window = xwatch.wait_map(title, timeout=memcheck.START_TIMEOUT, alive=launched.alive,
                                 why=launched.diagnostics)
        close(xwatch, xserver.name, window)
        status = launched.wait_exit(memcheck.END_TIMEOUT)
    finally:
        launched.kill()
    assert status == 0, launched.diagnostics()
    assert [m.xid for m in xwatch.toplevel_maps()] == [window.xid], xwatch.describe_maps()

    report = checked.report()
    assert report.finished(), "memcheck did not finish its report"
    assert report.program() == str(binary), f"memcheck ran {report.program()!r}"
    errors = report.errors()
    assert not errors, "memcheck reports:\n" + "\n".join(e.describe() for e in errors)
