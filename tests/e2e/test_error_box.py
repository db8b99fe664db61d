"""The error box: what it says and what its buttons do, shown by a program on the component
library whose handlers fail on purpose (tests/fixtures/failing_app.cpp)."""

from __future__ import annotations

import os
import subprocess
from pathlib import Path

import pytest

from support.message_box import ERROR_BOX_BUTTONS_HELP, OK_BUTTON, MessageBox
from support.probe_log import ProbeLog, find_widgets
from support.sandbox import TEST_LOCALE
from support.waiting import WAIT_TIMEOUT
from support.xinput import click_widget

MISSING_DEFINITION = ("Form resource TUndefinedForm not found. For resourceless forms CreateNew "
                      "constructor must be used. See the global variable "
                      "RequireDerivedFormResource.")
# Exit status after an error escaped the program's main block and OK was pressed.
UNHANDLED_ERROR_STATUS = 217


class FailingApp:
    def __init__(self, program: Path, mode: str, xserver, probe: Path, workdir: Path):
        self.log = ProbeLog(workdir / f"probe-{mode}.jsonl")
        env = {**os.environ, **xserver.env(), "GTK_MODULES": str(probe),
               "WIDGET_PROBE_OUT": str(self.log.path), "LC_ALL": TEST_LOCALE}
        self.proc = subprocess.Popen([str(program), mode], env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                     start_new_session=True)

    def alive(self) -> bool:
        return self.proc.poll() is None

    def finish(self) -> tuple[int, str]:
        out, _ = self.proc.communicate(timeout=WAIT_TIMEOUT)
        return self.proc.returncode, out.decode()

    def kill(self) -> None:
        if self.alive():
            self.proc.kill()
            self.proc.wait()


@pytest.fixture
def failing_app(failing_app_program, xserver, probe, workdir):
    started: list[FailingApp] = []

    def start(mode: str) -> FailingApp:
        app = FailingApp(failing_app_program, mode, xserver, probe, workdir)
        started.append(app)
        return app

    yield start
    for app in started:
        app.kill()


def error_box(app: FailingApp, xserver, xwatch) -> MessageBox:
    """Waits for the error box, titled with the program's name."""
    return MessageBox.wait(xwatch, xserver.name, app.log, title="failing_app", alive=app.alive)


def answer(box: MessageBox, button: str) -> None:
    """Presses OK with the keyboard (it is the default) or clicks the named button, once the box
    has been read."""
    if button == "Return":
        box.press("Return")
    else:
        box.click(button)


def test_error_box_shows_the_message_titled_with_the_program_name(failing_app, xserver, xwatch):
    app = failing_app("missing-definition")
    box = error_box(app, xserver, xwatch)
    assert box.title == "failing_app"
    assert box.record["modal"] is True
    assert box.message_type == "error"
    assert box.first_text() == MISSING_DEFINITION + ERROR_BOX_BUTTONS_HELP
    assert sorted(box.button_labels()) == sorted([OK_BUTTON, "Abort"])
    assert box.button(OK_BUTTON)["has_default"] is True


@pytest.mark.parametrize("button, status", [
    ("Return", UNHANDLED_ERROR_STATUS),  # OK after a failed start-up: the program ends
    (OK_BUTTON, UNHANDLED_ERROR_STATUS),
    ("Abort", 0),
])
def test_start_up_error_ends_the_program(failing_app, xserver, xwatch, button, status):
    app = failing_app("missing-definition")
    answer(error_box(app, xserver, xwatch), button)
    code, _ = app.finish()
    assert code == status
    titles = [m.title for m in xwatch.toplevel_maps()]
    assert titles == ["failing_app"], "no form may appear after its construction failed"


def test_ok_after_a_failing_creation_handler_goes_on_building_the_window(failing_app, xserver,
                                                                         xwatch):
    app = failing_app("create")
    box = error_box(app, xserver, xwatch)
    assert box.first_text() == "Failure in the creation handler." + ERROR_BOX_BUTTONS_HELP
    answer(box, "Return")
    form = xwatch.wait_map(alive=app.alive)
    xwatch.send_delete(form.xid)
    code, out = app.finish()
    assert (code, out) == (0, "destroyed\n")


def test_click_handler_errors_leave_the_program_running_until_abort(failing_app, xserver, xwatch):
    app = failing_app("click")
    form = xwatch.wait_map(alive=app.alive)
    form_record = app.log.wait_map(xid=form.xid)
    (button,) = find_widgets(form_record["tree"], lambda w: w["type"] == "GtkButton")

    click_widget(xserver.name, form.xid, button)
    box = error_box(app, xserver, xwatch)
    assert box.first_text() == "Failure in the click handler." + ERROR_BOX_BUTTONS_HELP
    answer(box, OK_BUTTON)
    box.wait_gone()
    assert app.alive() and xwatch.is_mapped(form.xid), "OK goes on with the event loop"

    click_widget(xserver.name, form.xid, button)
    answer(error_box(app, xserver, xwatch), "Abort")
    code, out = app.finish()
    assert (code, out) == (0, "destroyed\n"), "Abort ends with status 0 after the clean-up"
