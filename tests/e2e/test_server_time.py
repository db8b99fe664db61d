"""End-to-end tests of the input protection against the X server's clock as a long-running
desktop has it: past 2^31 ms (24.9 days of server uptime), where its times have the top bit
set, and with the first answer about its time coming later than the launcher waits for it.
Nothing may then be judged against a guessed time: the refusal box must still be closed by
the user's Return, and the launcher end."""

from __future__ import annotations

import time

import pytest
from Xlib import X, Xatom, display as xdisplay

from support.message_box import REFUSAL_TEXT, MessageBox
from support.xinput import DIALOG_PROTECTION_MS, LOOK_MARGIN_MS, press_keys
from support.xserver import XServer

# The server's clock at its start: past 2^31 ms, by a margin that the test run does not use up.
CLOCK_OFFSET_MS = 2**31 + 60_000
# How long the launcher's first look at the server's time finds no answer: longer than the
# two seconds it waits.
LATE_ANSWER_MS = 2_500
# Returns a user presses, a little longer apart than the protection time, before giving up.
RETURNS = 4


def server_time(display_name: str) -> int:
    """The X server's time now: the stamp of a property change it reports."""
    d = xdisplay.Display(display_name)
    try:
        window = d.screen().root.create_window(0, 0, 1, 1, 0, X.CopyFromParent,
                                               event_mask=X.PropertyChangeMask)
        atom = d.intern_atom("TULMAR_TEST_TIME")
        window.change_property(atom, Xatom.STRING, 8, b"t")
        d.sync()
        while True:
            event = d.next_event()
            if event.type == X.PropertyNotify and event.atom == atom:
                return event.time
    finally:
        d.close()


@pytest.fixture
def xserver(workdir, time_faults):
    """Xvfb whose clock is past 2^31 ms."""
    server = XServer(workdir, env={"LD_PRELOAD": str(time_faults),
                                   "TIME_FAULT_CLOCK_OFFSET_MS": str(CLOCK_OFFSET_MS)})
    yield server
    server.stop()


def test_the_refusal_box_closes_when_the_server_answers_late(launch, xwatch, time_faults):
    assert server_time(xwatch.d.get_display_name()) >= 2**31, "the fault did not take"
    launched = launch(marker="absent", env={"LD_PRELOAD": str(time_faults),
                                            "TIME_FAULT_LATE_ANSWER_MS": str(LATE_ANSWER_MS)})
    box = MessageBox.wait(xwatch, xwatch.d.get_display_name(), launched.probe,
                          alive=launched.alive, why=launched.diagnostics)
    assert REFUSAL_TEXT in box.text()
    box.look()
    for _ in range(RETURNS):
        if not launched.alive():
            break
        press_keys(xwatch, xwatch.d.get_display_name(), box.xid, "Return")
        time.sleep((DIALOG_PROTECTION_MS + LOOK_MARGIN_MS) / 1000)
    assert launched.wait_exit() == 0, \
        f"the box took none of {RETURNS} Returns: {launched.diagnostics()}"
