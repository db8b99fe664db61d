"""The error box: what it says and what its buttons do, shown by a program on the component
library whose handlers fail on purpose (tests/fixtures/failing_app.cpp)."""

from __future__ import annotations

import os
import subprocess
from pathlib import Path

import pytest

from support.probe_log import ProbeLog, find_widgets, label_texts, widget_by_id
from support.sandbox import TEST_LOCALE
from support.waiting import WAIT_TIMEOUT
from support.xinput import click_widget, look_at, press_keys

# The fixture program's place in the build folder; CTest names the program in FAILING_APP.
FAILING_APP_IN_BUILD_DIR = "tests/failing_app"
# The two lines the error box adds under every message.
BUTTONS_HELP = "\n\nPress OK to ignore and risk data corruption.\nPress Abort to kill the program."
MISSING_DEFINITION = ("Form resource TUndefinedForm not found. For resourceless forms CreateNew "
                      "constructor must be used. See the global variable "
                      "RequireDerivedFormResource.")
# Exit status after an error escaped the program's main block and OK was pressed.
UNHANDLED_ERROR_STATUS = 217


@pytest.fixture(scope="session")
def failing_app_program(request) -> Path:
    """The fixture program: FAILING_APP, else its place in the build folder."""
    named = os.environ.get("FAILING_APP")
    path = Path(named) if named else \
        request.getfixturevalue("build_dir") / FAILING_APP_IN_BUILD_DIR
    if not path.is_file():
        pytest.fail(f"{path} not built", pytrace=False)
    return path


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


def error_box(app: FailingApp, xwatch) -> tuple[int, dict]:
    """Waits for the error box; returns its window and the probe's record of it."""
    mapped = xwatch.wait_map(title="failing_app", alive=app.alive)
    record = app.log.wait_map(xid=mapped.xid)
    assert record["type"] == "GtkMessageDialog"
    return mapped.xid, record


def box_text(record: dict) -> str:
    return label_texts(record["tree"])[0]


def press(xserver, xwatch, xid: int, record: dict, button: str) -> None:
    """Presses OK with the keyboard (it is the default) or clicks the named button, once the box
    has been read."""
    look_at(xwatch, xid)
    if button == "Return":
        press_keys(xwatch, xserver.name, xid, "Return")
        return
    (widget,) = [b for b in record["tree"]["action_buttons"] if b["button_label"] == button]
    click_widget(xserver.name, xid, widget_by_id(record["tree"], widget["id"]))


def test_error_box_shows_the_message_titled_with_the_program_name(failing_app, xwatch):
    app = failing_app("missing-definition")
    _, record = error_box(app, xwatch)
    assert record["title"] == "failing_app"
    assert record["modal"] is True
    assert record["tree"]["message_type"] == "error"
    assert box_text(record) == MISSING_DEFINITION + BUTTONS_HELP
    buttons = {b["button_label"]: b for b in record["tree"]["action_buttons"]}
    assert set(buttons) == {"gtk-ok", "Abort"}
    assert buttons["gtk-ok"]["has_default"] is True


@pytest.mark.parametrize("button, status", [
    ("Return", UNHANDLED_ERROR_STATUS),  # OK after a failed start-up: the program ends
    ("gtk-ok", UNHANDLED_ERROR_STATUS),
    ("Abort", 0),
])
def test_start_up_error_ends_the_program(failing_app, xserver, xwatch, button, status):
    app = failing_app("missing-definition")
    xid, record = error_box(app, xwatch)
    press(xserver, xwatch, xid, record, button)
    code, _ = app.finish()
    assert code == status
    titles = [m.title for m in xwatch.toplevel_maps()]
    assert titles == ["failing_app"], "no form may appear after its construction failed"


def test_ok_after_a_failing_creation_handler_goes_on_building_the_window(failing_app, xserver,
                                                                         xwatch):
    app = failing_app("create")
    xid, record = error_box(app, xwatch)
    assert box_text(record) == "Failure in the creation handler." + BUTTONS_HELP
    press(xserver, xwatch, xid, record, "Return")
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
    xid, record = error_box(app, xwatch)
    assert box_text(record) == "Failure in the click handler." + BUTTONS_HELP
    press(xserver, xwatch, xid, record, "gtk-ok")
    xwatch.wait_gone([xid])
    assert app.alive() and xwatch.is_mapped(form.xid), "OK goes on with the event loop"

    click_widget(xserver.name, form.xid, button)
    xid, record = error_box(app, xwatch)
    press(xserver, xwatch, xid, record, "Abort")
    code, out = app.finish()
    assert (code, out) == (0, "destroyed\n"), "Abort ends with status 0 after the clean-up"
