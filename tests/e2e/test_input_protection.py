"""End-to-end tests of the protection of the launcher's dialogs against input that nobody meant
for them.

A key held down on the main window's button (with the server's auto-repeat on), Return tapped
several times in a row, or a second Return right after the one that accepted a file: each
reaches a dialog (the file chooser, the message that the player cannot start, the message that
a typed name names no file) before anyone could have read it, and must answer nothing. Keys and
clicks that answer a dialog are taken once it has been drawn for the protection time; typing
into the chooser's location entry is taken at once.
"""

from __future__ import annotations

import os
import subprocess
import time

import pytest
from Xlib import X, XK, display as xdisplay
from Xlib.ext.damage import DamageReportRawRectangles
from Xlib.ext import xtest

from support.bell import BellWatch
from support.file_dialog import (DIALOG_TITLE, NAME_COLUMN_CLICK_INSET, START_FOLDER,
                                  FileDialog, action_button, column_headers)
from support.message_box import CANNOT_START_MESSAGE, NO_PLAYER_REASON, NO_SUCH_FILE_TEXT
from support.sandbox import PLAYER_PATH
from support.session import Session
from support.waiting import WAIT_TIMEOUT


def server_time_before(a: int, b: int) -> bool:
    """Whether X server time a lies before b (the 32-bit millisecond clock wraps around)."""
    return ((a - b) & 0xFFFFFFFF) >= 0x80000000
from support.xinput import DIALOG_PROTECTION_MS, look_at, press_keys, xdotool
from support.window_manager import on_desktops
from support.xwatch import MappedWindow, XWatch

# How long a user leans on a key, in seconds: well past the toolkit's 250 ms after which a held
# key clicks the button, and past the server's auto-repeat delay.
HOLD_SECONDS = 1.5
# The server's auto-repeat, as a desktop has it by default: the first repeat after 660 ms,
# then 25 a second; the first repeats come after the chooser's protection has ended.
REPEAT_DELAY_MS = 660
REPEAT_RATE = 25
# How long a message must stay up after the taps that came too early, in seconds.
MESSAGE_STAYS_SECONDS = 1.0
# Returns tapped on the main window's button: how many, and milliseconds between two presses.
TAPS = [(2, 20), (3, 60), (3, 150)]
# Milliseconds between the Return that accepts a file and a second one.
SECOND_RETURN_MS = 60
# The message when there is no player.
NO_PLAYER_MESSAGE = CANNOT_START_MESSAGE.format(player=PLAYER_PATH, reason=NO_PLAYER_REASON)


@pytest.fixture
def auto_repeat(xserver, xwatch):
    """The test server repeats a held key, as a desktop does."""
    env = {**os.environ, **xserver.env()}
    for args in (["r", "on"], ["r", "rate", str(REPEAT_DELAY_MS), str(REPEAT_RATE)]):
        subprocess.run(["xset", *args], env=env, check=True, timeout=WAIT_TIMEOUT)
    assert xwatch.d.get_keyboard_control().global_auto_repeat == X.AutoRepeatModeOn


def still_open(session: Session, chooser: FileDialog) -> None:
    """The chooser is up, the launcher runs and no player was started, once every key sent so
    far has been handled (the chooser's state is read from a second dump)."""
    assert session.launched.alive(), f"the launcher ended: {session.why()}"
    chooser.state()
    assert session.launched.alive(), f"the launcher ended: {session.why()}"
    assert session.xwatch.is_mapped(chooser.window.xid), "the chooser was closed"
    assert not session.player.started(), \
        f"a file nobody chose was handed on: {session.player.argv()}"


def chooser_without_looking(session: Session) -> FileDialog:
    """The chooser that the keys just sent to the main window opened, taken as soon as it is
    mapped and its probe record written (not yet looked at)."""
    window = session.xwatch.wait_map(DIALOG_TITLE, alive=session.launched.alive,
                                     why=session.why)
    record = session.launched.probe.wait_map(xid=window.xid)
    return FileDialog(session.main, window, record)


@pytest.mark.parametrize("key", ["Return", "space"])
def test_a_key_held_on_the_open_button_accepts_nothing(start, tree, xwatch, auto_repeat, key):
    chosen = tree.file("clip.swf")  # the first row: what a repeat would accept
    session = start()
    session.main.wait_focus_on_button()
    xwatch.focus(session.main.xid)

    xdotool(session.display, "keydown", key)
    time.sleep(HOLD_SECONDS)  # the user leaning on the key
    xdotool(session.display, "keyup", key)

    chooser = chooser_without_looking(session)
    look_at(xwatch, chooser.window.xid)
    still_open(session, chooser)
    # The key was let go: Return, pressed by a person who has read the chooser, is taken.
    chooser.wait_folder(START_FOLDER)
    chooser.keys("Return")
    assert session.handed_on() == chosen


@pytest.mark.parametrize("taps, apart_ms", TAPS, ids=[f"{n}x{ms}ms" for n, ms in TAPS])
def test_quick_taps_of_return_accept_nothing(start, tree, xwatch, taps, apart_ms):
    chosen = tree.file("clip.swf")
    session = start()
    session.main.wait_focus_on_button()
    xwatch.focus(session.main.xid)

    # The first tap opens the chooser; the others reach it before anyone could read it.
    xdotool(session.display, "key", "--delay", str(apart_ms), *["Return"] * taps)

    chooser = chooser_without_looking(session)
    look_at(xwatch, chooser.window.xid)
    still_open(session, chooser)
    assert [m.title for m in xwatch.toplevel_maps()].count(DIALOG_TITLE) == 1
    chooser.wait_folder(START_FOLDER)
    chooser.keys("Return")
    assert session.handed_on() == chosen


def accept_selected_row(chooser: FileDialog, chosen: bytes) -> None:
    chooser.wait_folder(START_FOLDER)
    chooser.select_row(chosen)


def accept_typed_missing_name(chooser: FileDialog, chosen: bytes) -> None:
    chooser.wait_folder(START_FOLDER)
    chooser.type_location(b"/home/nothing.swf")


# Ways to bring up a message right after accepting: what the setup makes of the player, what
# is readied in the chooser before the two Returns, and the message's words.
MESSAGES = {
    "player-cannot-start": (False, accept_selected_row, NO_PLAYER_MESSAGE),
    "typed-name-names-no-file": (True, accept_typed_missing_name, NO_SUCH_FILE_TEXT),
}


@on_desktops("case", list(MESSAGES), list(MESSAGES), under_managers=list(MESSAGES))
def test_a_second_return_does_not_dismiss_the_message_it_brought_up(start, tree, xwatch, case,
                                                                    manager):
    player, ready, words = MESSAGES[case]
    chosen = tree.file("clip.swf")
    session = start(player=player)
    chooser = session.main.open_dialog()
    ready(chooser, chosen)

    # The first Return accepts and brings the message up; the second comes 60 ms later.
    press_keys(xwatch, session.display, chooser.window.xid,
               "--delay", str(SECOND_RETURN_MS), "Return", "Return")
    sent = time.monotonic()
    message = chooser.wait_message()
    assert words in message.text()
    time.sleep(max(0.0, sent + MESSAGE_STAYS_SECONDS - time.monotonic()))
    session.launched.dump()
    assert session.launched.alive(), f"the launcher ended unread: {session.why()}"
    assert xwatch.is_mapped(message.window.xid), "the message was dismissed before it was read"
    assert not session.player.started()

    message.dismiss()  # read: Return is taken now
    if player:
        assert xwatch.is_mapped(chooser.window.xid), "the chooser goes on below the message"
    else:
        assert session.wait_end() == 1, session.why()


# The path typed into the chooser's location entry, as key names (no Shift needed).
TYPED_PATH_KEYS = ["slash", "h", "o", "m", "e", "slash", "c", "l", "i", "p", "period", "s",
                   "w", "f"]


def send_keys(xwatch: XWatch, *names: str) -> None:
    """Presses and releases each key (a "ctrl+" prefix holds Control) through XTEST on the
    watcher's own connection: no program is started, so the keys leave at once."""
    d = xwatch.d
    for name in names:
        held = [XK.XK_Control_L] if name.startswith("ctrl+") else []
        keysyms = held + [XK.string_to_keysym(name.removeprefix("ctrl+"))]
        codes = [d.keysym_to_keycode(sym) for sym in keysyms]
        for code in codes:
            xtest.fake_input(d, X.KeyPress, code)
        for code in reversed(codes):
            xtest.fake_input(d, X.KeyRelease, code)
    d.sync()


def answer_with_return(xwatch: XWatch, chooser: FileDialog) -> None:
    send_keys(xwatch, "Return")


def answer_with_a_click_on_open(xwatch: XWatch, chooser: FileDialog) -> None:
    # Where the button is, from the probe's record of the mapping: no dump delays the click.
    button = action_button(chooser.record, "gtk-open")
    left, top, _, _ = xwatch.geometry(chooser.window.xid)
    xtest.fake_input(xwatch.d, X.MotionNotify, x=left + button["win_x"] + button["w"] // 2,
                     y=top + button["win_y"] + button["h"] // 2)
    xtest.fake_input(xwatch.d, X.ButtonPress, 1)
    xtest.fake_input(xwatch.d, X.ButtonRelease, 1)
    xwatch.d.sync()


ANSWERS = {"return": answer_with_return, "click-open": answer_with_a_click_on_open}


@pytest.fixture
def bells(xserver):
    """Counts the bells rung on the test's X server."""
    watch = BellWatch(xserver.name)
    yield watch
    watch.close()


def reopened_with_a_file_selected(session: Session, chosen: bytes) -> FileDialog:
    """The chooser opened a second time, after a first opening declined with `chosen`
    selected: it opens with the file selected, nothing typed. Taken as soon as it is mapped."""
    first = session.main.open_dialog()
    first.wait_folder(START_FOLDER)
    first.select_row(chosen)
    first.keys("Escape")
    first.wait_closed()
    session.main.wait_focus_on_button()
    session.main.press_keys("Return")
    return chooser_without_looking(session)


@on_desktops("how", list(ANSWERS), list(ANSWERS), under_managers=["return"])
def test_the_chooser_answers_only_after_the_protection_time(start, tree, xwatch, bells, how,
                                                            manager):
    """The tests' DIALOG_PROTECTION_MS mirrors the program's: an answer a quarter of it after
    the chooser was seen drawn is ignored, with the error bell so that the user knows to repeat
    it; one after look_at is taken. (Seen drawn comes a poll after the program read the time of
    its first paint; the rest of the protection is room for a test process that a busy machine
    wakes late.)"""
    chosen = tree.file("clip.swf")
    session = start()
    chooser = reopened_with_a_file_selected(session, chosen)
    seen = xwatch.wait_drawn(chooser.window.xid)
    xwatch.focus(chooser.window.xid)
    rung = bells.count()

    time.sleep(max(0.0, seen + DIALOG_PROTECTION_MS / 4000 - time.monotonic()))
    ANSWERS[how](xwatch, chooser)
    still_open(session, chooser)
    assert bells.wait_rung(rung + 1) == rung + 1, "the dropped answer must ring the bell once"

    look_at(xwatch, chooser.window.xid)
    ANSWERS[how](xwatch, chooser)
    assert session.handed_on() == chosen
    assert bells.count() == rung + 1, "an answer taken rings no bell"


# A fast typist: milliseconds between keys, from the moment the chooser is seen drawn. The
# Return lands well within the protection time.
TYPIST_KEY_MS = 15


def test_a_fast_typist_who_typed_a_name_is_answered(start, tree, xwatch):
    """Ctrl+L, a name and Return, 15 ms apart from the moment the chooser is drawn: the
    Return lands within the protection time, but the typing showed that the user sees the
    chooser."""
    chosen = tree.file("a.swf")
    session = start()
    session.main.wait_focus_on_button()
    session.main.press_keys("Return")
    chooser = chooser_without_looking(session)
    seen = xwatch.wait_drawn(chooser.window.xid)
    xwatch.focus(chooser.window.xid)
    assert time.monotonic() - seen < DIALOG_PROTECTION_MS / 4000, "the test was woken late"
    for key in ["ctrl+l", "a", "period", "s", "w", "f", "Return"]:
        send_keys(xwatch, key)
        time.sleep(TYPIST_KEY_MS / 1000)
    assert session.handed_on() == chosen


# The desktop's double-click time, in milliseconds, as GNOME sets it (the toolkit's own default
# is 250), given to the launcher in a resource file of the toolkit's.
DOUBLE_CLICK_TIME_MS = 400
# A double click on a row: its first press this long after the chooser was seen drawn (within
# the protection), its second this long after the first (after the protection, within the
# double-click time), each release 20 ms after its press.
FIRST_PRESS_MS = 100
SECOND_PRESS_AFTER_MS = 330
RELEASE_AFTER_MS = 20


def test_a_double_click_is_judged_by_its_second_press(launch, xwatch, xserver, workdir, tree,
                                                       fake_player):
    chosen = tree.file("clip.swf")
    settings = workdir / "gtkrc"
    settings.write_text(f"gtk-double-click-time = {DOUBLE_CLICK_TIME_MS}\n")
    settings.chmod(0o644)

    def with_the_desktops_double_click_time(**kwargs):
        return launch(env={**kwargs.pop("env"), "GTK2_RC_FILES": str(settings)}, **kwargs)

    session = Session(with_the_desktops_double_click_time, xwatch, xserver.name, workdir, tree,
                      fake_player)
    # Where the first row is, measured on a first opening; the second opens in the same place.
    first = session.main.open_dialog()
    first.wait_folder(START_FOLDER)
    first.keys("Home")
    first.wait_filename(chosen, "the first row selected")
    top, bottom = first.row_band()
    view = first.file_list(first.dump_record())
    x = min(column_headers(view), key=lambda h: h["win_x"])["win_x"] + NAME_COLUMN_CLICK_INSET
    first.keys("Escape")
    first.wait_closed()
    session.main.wait_focus_on_button()
    session.main.press_keys("Return")
    chooser = chooser_without_looking(session)
    seen = xwatch.wait_drawn(chooser.window.xid)
    left, window_top, _, _ = xwatch.geometry(chooser.window.xid)
    xtest.fake_input(xwatch.d, X.MotionNotify, x=left + x, y=window_top + (top + bottom) // 2)
    xwatch.d.sync()

    press_at = seen + FIRST_PRESS_MS / 1000
    for _ in range(2):
        time.sleep(max(0.0, press_at - time.monotonic()))
        xtest.fake_input(xwatch.d, X.ButtonPress, 1)
        xwatch.d.sync()
        time.sleep(RELEASE_AFTER_MS / 1000)
        xtest.fake_input(xwatch.d, X.ButtonRelease, 1)
        xwatch.d.sync()
        press_at += SECOND_PRESS_AFTER_MS / 1000
    assert session.handed_on() == chosen


def test_return_held_on_the_missing_name_message_does_not_bring_it_back(start, tree, xwatch,
                                                                        auto_repeat):
    """The message is dismissed by the press of a Return held for 1.5 s; its auto-repeats
    must not reach the chooser, which would submit the same name again."""
    tree.file("clip.swf")
    session = start()
    chooser = session.main.open_dialog()
    chooser.wait_folder(START_FOLDER)
    chooser.type_location(b"/home/nothing.swf")
    chooser.keys("Return")
    message = chooser.wait_message()
    message.look()

    xwatch.focus(message.xid)
    xdotool(session.display, "keydown", "Return")
    time.sleep(HOLD_SECONDS)
    xdotool(session.display, "keyup", "Return")

    message.wait_gone()
    still_open(session, chooser)
    maps = [m.xid for m in xwatch.toplevel_maps()]
    assert maps[maps.index(message.xid) + 1:] == [], \
        f"a window came up again while Return was held: {xwatch.describe_maps()}"


def test_typing_a_name_at_once_is_not_delayed(start, tree, xwatch):
    chosen = tree.file("clip1.swf")
    tree.file("clip2.swf")
    session = start()
    session.main.wait_focus_on_button()
    session.main.press_keys("Return")
    chooser = chooser_without_looking(session)
    xwatch.wait_drawn(chooser.window.xid)

    # As soon as it is drawn: the location, and a path with a typo put right (a name that no
    # file begins with, so that the entry completes nothing).
    xwatch.focus(chooser.window.xid)
    xdotool(session.display, "key", "ctrl+l", "type", "--delay", "15", "/home/clipx")
    xdotool(session.display, "key", "BackSpace")
    xdotool(session.display, "type", "--delay", "15", "1.swf")
    chooser.wait_filename(chosen, "the location entry to hold every key typed")
    look_at(xwatch, chooser.window.xid)
    chooser.keys("Return")
    assert session.handed_on() == chosen


# Of a window's area, the part a damage report must cover to be the copy of a whole paint.
WHOLE_PAINT_SHARE = 0.9
# How long after the time of the first paint is told the window's damage is watched, seconds.
DAMAGE_WATCH_SECONDS = 0.5


def test_the_protection_counts_from_the_complete_first_paint(launch, xserver):
    """The protection of a new window counts from the moment its first paint is complete: the
    launcher asks the X server for that moment (a change of the window's GDK_TIMESTAMP_PROP,
    which the server stamps) only after the painted window has been copied onto the screen.
    Seen with the server's damage reports of the refusal box (a box with nothing to load): the
    copy of its whole paint is reported at or before the time asked after the map, never
    after it (asked during the paint, before the copy, the protection would end up to a paint
    early)."""
    d = xdisplay.Display(xserver.name)
    try:
        if not d.has_extension("DAMAGE"):
            pytest.skip("the X server has no DAMAGE extension")
        d.damage_query_version()
        d.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
        d.sync()
        stamp_atom = d.intern_atom("GDK_TIMESTAMP_PROP")
        damage_code = d.extension_event.DamageNotify
        launched = launch(marker="absent")

        mapped: set[int] = set()
        sizes: dict[int, int] = {}
        copies: list[tuple[int, int]] = []  # (window, server time) of whole-window damage
        stamp = None  # (window, server time) of the first time asked after a map
        deadline = time.monotonic() + WAIT_TIMEOUT
        watch_until = None
        while time.monotonic() < (watch_until or deadline):
            if not d.pending_events():
                time.sleep(0.002)
                continue
            event = d.next_event()
            if event.type == X.CreateNotify and not event.override:
                # Watched before it can be painted: the launcher maps it only later.
                event.window.change_attributes(event_mask=X.PropertyChangeMask)
                event.window.damage_create(DamageReportRawRectangles)
                sizes[event.window.id] = event.width * event.height
                d.sync()
            elif event.type == X.MapNotify:
                mapped.add(event.window.id)
            elif event.type == damage_code:
                area = event.area.width * event.area.height
                if area >= WHOLE_PAINT_SHARE * sizes.get(event.drawable.id, 1 << 30):
                    copies.append((event.drawable.id, event.timestamp))
            elif (event.type == X.PropertyNotify and event.atom == stamp_atom
                  and event.window.id in mapped and stamp is None):
                stamp = (event.window.id, event.time)
                watch_until = time.monotonic() + DAMAGE_WATCH_SECONDS
        assert stamp is not None, \
            f"no time was asked after the box was mapped: {launched.diagnostics()}"
        window, asked = stamp
        painted = [t for w, t in copies if w == window]
        assert painted, "the box's whole paint was never seen"
        late = [t - asked for t in painted if server_time_before(asked, t)]
        assert not late, f"the box's paint reached the window {late} ms after the time was asked"
    finally:
        d.close()


# ---- under a window manager that maps windows late ----------------------------------------------

# When, after a window became viewable, an answer is ignored and when one is taken, in seconds:
# a person cannot have read it at the first; the second is past the protection with room for
# the window's first paint on a busy machine.
EARLY_ANSWER_SECONDS = 0.15
LATE_ANSWER_SECONDS = 0.6


def shown_again_by_the_manager(xwatch: XWatch, shown: MappedWindow) -> MappedWindow:
    """Takes a window that has been seen for longer than the protection off the screen and asks
    for it to be shown again, as a user minimizing and restoring it does through the window
    manager (which maps it late again); returns it as it becomes viewable again."""
    look_at(xwatch, shown.xid)
    window = xwatch.d.create_resource_object("window", shown.xid)
    window.unmap()
    xwatch.d.sync()
    xwatch.wait_unmapped(shown.xid)
    window.map()
    xwatch.d.sync()
    return xwatch.wait_map(shown.title)


@pytest.mark.parametrize("manager", ["late"])
@pytest.mark.parametrize("window", ["refusal-box", "refusal-box-shown-again", "chooser"])
def test_under_a_late_window_manager_the_protection_counts_from_the_window_seen(
        start, launch, tree, xwatch, xserver, manager, window):
    """A window manager that maps each window 0.7 s after the program asked (a compositing
    manager on a busy desktop, one that animates windows in): the toolkit paints the window
    before it is on the screen, which nobody sees. A Return 0.15 s after the window became
    viewable is ignored; one 0.6 s after it is taken. A window the manager takes off the screen
    and shows again is protected as when it was first shown."""
    if window.startswith("refusal-box"):
        launched = launch(marker="absent")
        alive, why = launched.alive, launched.diagnostics
        shown = xwatch.wait_map(None, alive=alive, why=why)
        if window == "refusal-box-shown-again":
            shown = shown_again_by_the_manager(xwatch, shown)

        def answered() -> None:
            assert launched.wait_exit() == 0, why()
            xwatch.wait_gone()
    else:
        chosen = tree.file("clip.swf")
        session = start(player=True)
        alive, why = session.launched.alive, session.why
        shown = reopened_with_a_file_selected(session, chosen).window

        def answered() -> None:
            assert session.handed_on() == chosen

    viewable = shown.time  # the test saw its MapNotify: no frame holds it
    xwatch.focus(shown.xid)
    time.sleep(max(0.0, viewable + EARLY_ANSWER_SECONDS - time.monotonic()))
    xdotool(xserver.name, "key", "Return")
    time.sleep(max(0.0, viewable + LATE_ANSWER_SECONDS - time.monotonic()))
    assert alive() and xwatch.is_mapped(shown.xid), \
        f"a Return {EARLY_ANSWER_SECONDS} s after the window became viewable answered it: {why()}"
    if window == "chooser":
        assert not session.player.started(), "a file was handed on too early"
    xdotool(xserver.name, "key", "Return")
    answered()
