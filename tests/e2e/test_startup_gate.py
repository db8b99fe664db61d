"""End-to-end tests of start-up, the system gate and the ways the launcher ends.

The launcher recognises its operating system by the existence of /etc/tulmar_version
(access(2), F_OK). Without it, it shows a modal information box and ends once the box is
dismissed, never showing its main window; with it, it shows the main window until that window
is closed. Each test runs the real program on its own Xvfb, in a private mount namespace where
/etc is an overlay holding the marker case.
"""

from __future__ import annotations

import re
from pathlib import Path

import pytest
from Xlib.protocol.request import KillClient

from support.main_window import MAIN_TITLE
from support.message_box import OK_BUTTON, REFUSAL_TEXT, MessageBox
from support.sandbox import Launched, real_system_state, start_launcher
from support.waiting import wait_until
from support.xserver import CENTRE_TOLERANCE, SCREEN_CENTRE, free_display_name
from support.window_manager import on_desktops
from support.xwatch import XWatch

# Marker case, user the launcher runs as, and whether the launcher runs or refuses.
MARKER_TABLE = [
    ("absent", None, "refuses"),
    ("empty", None, "runs"),
    ("directory", None, "runs"),
    ("symlink-file", None, "runs"),
    ("symlink-directory", None, "runs"),
    ("unreadable", "nobody", "runs"),
    ("dangling-symlink", None, "refuses"),
    ("etc-unsearchable", "nobody", "refuses"),
    ("empty", "nobody", "runs"),
]


def marker_id(case) -> str:
    marker, user, outcome = case
    return f"{marker}-as-{user or 'root'}-{outcome}"


# ---- helpers shared by the tests ----------------------------------------------------------------


def wait_window(xwatch: XWatch, launched: Launched, title=None):
    return xwatch.wait_map(title, alive=launched.alive, why=launched.diagnostics)


def check_refusal_box(xwatch: XWatch, launched: Launched, display: str) -> MessageBox:
    """Waits for the refusal box and checks it."""
    box = MessageBox.wait(xwatch, display, launched.probe, alive=launched.alive,
                          why=launched.diagnostics)
    record = box.record

    assert box.window.title in ("", None), \
        f"the box must have an empty title, X title is {box.window.title!r}"
    assert box.title in ("", None)
    assert xwatch.wm_name(box.xid) in ("", None)
    assert box.message_type == "info", f"not an information message box: {record['type']}"
    assert record["modal"] is True
    assert record["transient_for"] is None
    assert xwatch.transient_for(box.xid) is None

    assert len(box.buttons()) == 1, box.buttons()
    ok = box.buttons()[0]
    assert ok["use_stock"] is True and ok["button_label"] == OK_BUTTON, ok
    assert ok["sensitive"] is True
    assert record["default_widget"] == ok["id"], "the OK button must be the default button"

    texts = box.text_widgets()
    assert [w["text"] for w in texts] == [REFUSAL_TEXT]
    assert texts[0]["label"] == REFUSAL_TEXT and texts[0]["use_markup"] is False
    assert box.icons() == ["gtk-dialog-info"], box.icons()

    x, y, w, h = xwatch.placed_geometry(box.xid)
    middle = (x + w / 2, y + h / 2)
    assert abs(middle[0] - SCREEN_CENTRE[0]) <= CENTRE_TOLERANCE and \
        abs(middle[1] - SCREEN_CENTRE[1]) <= CENTRE_TOLERANCE, \
        f"the box must be centred on the screen: at {(x, y, w, h)}"

    assert_main_never_mapped(xwatch)
    return box


def assert_main_never_mapped(xwatch: XWatch) -> None:
    xwatch.pump()
    titles = [m.title for m in xwatch.maps]
    assert MAIN_TITLE not in titles, f"the main window was mapped: {xwatch.describe_maps()}"


def expect_clean_end(xwatch: XWatch, launched: Launched,
                     only_window: int) -> None:
    """The program ends with status 0 and, over its whole run, mapped only only_window."""
    status = launched.wait_exit()
    assert status == 0, launched.diagnostics()
    xwatch.wait_gone()
    mapped = [m.xid for m in xwatch.toplevel_maps()]
    assert mapped == [only_window], f"windows mapped: {xwatch.describe_maps()}"
    probe_maps = {r["xid"] for r in launched.probe.maps()}
    assert probe_maps == {only_window}, f"the program mapped windows {probe_maps}"


# Ways of dismissing the box, once it has been read (but by the window manager's close request).
DISMISSALS = {
    "return": lambda box: box.press("Return"),
    "escape": lambda box: box.press("Escape"),
    "click-ok": lambda box: box.click(OK_BUTTON),
    "wm-delete-window": MessageBox.close,
}


# ---- the namespace holds the marker as the tests say --------------------------------------

# Shell tests that report how /etc/tulmar_version looks from inside the namespace.
MARKER_REPORT = ('for t in e r L d; do if test -$t /etc/tulmar_version; then printf "$t=1 "; '
                 'else printf "$t=0 "; fi; done; echo done; exec sleep 60')

# Marker case, user, and what `test -e/-r/-L/-d` report for that user.
MARKER_SETUP_TABLE = [
    ("absent", None, "e=0 r=0 L=0 d=0"),
    ("empty", None, "e=1 r=1 L=0 d=0"),
    ("directory", None, "e=1 r=1 L=0 d=1"),
    ("symlink-file", None, "e=1 r=1 L=1 d=0"),
    ("symlink-directory", None, "e=1 r=1 L=1 d=1"),
    ("dangling-symlink", None, "e=0 r=0 L=1 d=0"),
    ("unreadable", "nobody", "e=1 r=0 L=0 d=0"),
    ("etc-unsearchable", "nobody", "e=0 r=0 L=0 d=0"),
    ("etc-unsearchable", None, "e=1 r=1 L=0 d=0"),
]


@pytest.mark.parametrize("marker,user,report", MARKER_SETUP_TABLE,
                         ids=[f"{m}-as-{u or 'root'}" for m, u, _ in MARKER_SETUP_TABLE])
def test_marker_case_is_set_up_only_inside_the_namespace(workdir, marker, user, report):
    before = real_system_state()
    shell = start_launcher(Path("/bin/sh"), Path("/nonexistent"),
                                   display=None, marker=marker, user=user,
                                   args=("-c", MARKER_REPORT), workdir=workdir)
    try:
        def finished_report():
            out = shell.stdout()
            if "done" in out:
                return out
            assert shell.alive(), f"the namespace setup failed: {shell.diagnostics()}"
            return None

        output = wait_until(finished_report, what="the namespace's report")
        assert output.split("done")[0].strip() == report, shell.diagnostics()
        # While the namespace lives, the machine's own /etc and /usr/bin are as before.
        assert real_system_state() == before
    finally:
        shell.kill()


# ---- the gate ---------------------------------------------------------------------------------


@pytest.mark.parametrize("case", MARKER_TABLE, ids=[marker_id(c) for c in MARKER_TABLE])
def test_gate_decides_by_existence_of_the_marker(launch, xwatch, xserver, case):
    marker, user, outcome = case
    launched = launch(marker=marker, user=user)
    if outcome == "runs":
        main = wait_window(xwatch, launched, MAIN_TITLE)
        assert [m.xid for m in xwatch.toplevel_maps()] == [main.xid], \
            f"only the main window may map: {xwatch.describe_maps()}"
        xwatch.send_delete(main.xid)
        expect_clean_end(xwatch, launched, main.xid)
    else:
        box = check_refusal_box(xwatch, launched, xserver.name)
        box.press("Return")
        expect_clean_end(xwatch, launched, box.xid)


@on_desktops("how", list(DISMISSALS), list(DISMISSALS),
             under_managers=["return", "wm-delete-window"])
def test_refusal_box_ends_the_launcher_however_dismissed(launch, xwatch, xserver, how, manager):
    launched = launch(marker="absent")
    box = check_refusal_box(xwatch, launched, xserver.name)
    DISMISSALS[how](box)
    expect_clean_end(xwatch, launched, box.xid)


def test_marker_created_while_the_box_is_open_changes_nothing(launch, xwatch, xserver):
    real_before = real_system_state()
    launched = launch(marker="absent")
    box = check_refusal_box(xwatch, launched, xserver.name)
    created = launched.in_namespace("echo 1.0 > /etc/tulmar_version && test -e /etc/tulmar_version")
    assert created.returncode == 0, created.stderr
    assert real_system_state() == real_before
    assert launched.alive(), "the box must still be open"
    box.press("Return")
    expect_clean_end(xwatch, launched, box.xid)


# ---- normal start and close ----------------------------------------------------------------------


@pytest.mark.parametrize("args", [(), ("foo", "--bar")], ids=["no-arguments", "foo---bar"])
def test_main_window_maps_and_closing_it_ends_the_launcher(launch, xwatch, args):
    launched = launch(marker="empty", args=args)
    main = wait_window(xwatch, launched, MAIN_TITLE)
    assert xwatch.wm_name(main.xid) == MAIN_TITLE
    assert xwatch.net_wm_name(main.xid) == MAIN_TITLE
    record = launched.probe.wait_map(xid=main.xid)
    assert record["title"] == MAIN_TITLE
    assert launched.alive(), "the launcher must keep running while its window is open"
    xwatch.send_delete(main.xid)
    expect_clean_end(xwatch, launched, main.xid)


def test_two_launchers_run_independently(launch, xwatch):
    first = launch(marker="empty")
    second = launch(marker="empty")
    windows = {}
    for _ in range(2):
        mapped = xwatch.wait_map(MAIN_TITLE, why=lambda: first.diagnostics() + second.diagnostics())
        owner = run_owning(mapped.xid, (first, second))
        assert owner not in windows, "one launcher mapped two main windows"
        windows[owner] = mapped.xid

    xwatch.send_delete(windows[0])
    assert first.wait_exit() == 0, first.diagnostics()
    xwatch.wait_gone([windows[0]])
    assert second.alive(), "closing one launcher must not end the other"
    assert xwatch.is_mapped(windows[1])
    xwatch.send_delete(windows[1])
    assert second.wait_exit() == 0, second.diagnostics()
    xwatch.wait_gone()
    assert sorted(m.xid for m in xwatch.toplevel_maps()) == sorted(windows.values())


def run_owning(xid: int, runs) -> int:
    """Index of the run whose probe recorded the mapping of window xid."""
    def owners():
        return [i for i, run in enumerate(runs) if any(r["xid"] == xid for r in run.probe.maps())]
    found = wait_until(owners, what=f"the owner of window 0x{xid:x}")
    assert len(found) == 1, found
    return found[0]


# ---- no display ---------------------------------------------------------------------------------


@pytest.mark.parametrize("how", ["display-unset", "bogus-display-option"])
def test_without_a_display_the_launcher_fails_before_the_gate(launch, xwatch, xserver, how):
    if how == "display-unset":
        launched = launch(marker="absent", display=None)
    else:
        # DISPLAY names a working server: the toolkit's --display option must win over it.
        launched = launch(marker="absent", args=("--display", free_display_name()))
    status = launched.wait_exit()
    assert status > 0, f"expected the toolkit's failure status; {launched.diagnostics()}"
    assert launched.stderr().strip() != "", "the toolkit's diagnostic must reach stderr"
    xwatch.d.sync()
    xwatch.pump()
    assert xwatch.maps == [], f"nothing may map: {xwatch.describe_maps()}"
    assert launched.probe.maps() == []


# ---- one thread of its own ----------------------------------------------------------------------


@pytest.mark.parametrize("marker", ["absent", "empty"], ids=["refusal", "main-window"])
def test_every_thread_is_a_librarys_own_on_either_way(launch, xwatch, xserver, workdir,
                                                      thread_probe_library, marker):
    """The launcher runs on one thread: every other thread is started by a library (Pango's font
    configuration, GLib's), never by the program itself. On the refusal path nothing is laid out
    ahead for the window that is never shown."""
    record = workdir / f"threads-{marker}.txt"
    record.touch()
    record.chmod(0o666)
    launched = launch(marker=marker, env={"LD_PRELOAD": str(thread_probe_library),
                                          "THREAD_PROBE_OUT": str(record)})
    if marker == "absent":
        box = check_refusal_box(xwatch, launched, xserver.name)
        box.press("Return")
        expect_clean_end(xwatch, launched, box.xid)
    else:
        main = wait_window(xwatch, launched, MAIN_TITLE)
        xwatch.send_delete(main.xid)
        expect_clean_end(xwatch, launched, main.xid)
    # Nothing went wrong on the way: the libraries said nothing.
    assert launched.stderr() == "", launched.diagnostics()
    callers = record.read_text().splitlines()
    assert callers, "no thread was recorded: the probe was not loaded"
    own = [caller for caller in callers if ".so" not in Path(caller).name]
    assert own == [], f"threads started by the program itself: {callers}"


def test_lost_connection_ends_through_the_toolkits_exit_without_a_crash(launch, xwatch):
    """The X server closes the launcher's connection (as when the server goes away): the
    toolkit ends the process with its own message and status 1; nothing of the launcher's runs
    on into the libraries' teardown and crashes the ending process."""
    launched = launch(marker="empty")
    main = wait_window(xwatch, launched, MAIN_TITLE)
    KillClient(display=xwatch.d.display, resource=main.xid)
    xwatch.d.sync()
    status = launched.wait_exit()
    assert status == 1, f"expected the toolkit's status 1; {launched.diagnostics()}"
    # The toolkit's own words, by the way the connection ended.
    assert re.search(r"lost its connection to the display|Fatal IO error \d+ .* on X server",
                     launched.stderr()), launched.diagnostics()
    assert "CRITICAL" not in launched.stderr(), launched.diagnostics()
