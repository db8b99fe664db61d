"""End-to-end tests of the launcher's main window under Xvfb, without a window manager.

The window is designed at 96 pixels per inch and scaled once to the desktop's font resolution
(the Xft.dpi resource, set with xrdb before the launcher starts; without it, the screen's
physical resolution). Each test runs the real program in a private mount namespace whose /etc
holds the marker file, reads the window's X properties and geometry, the widget tree that the
widget_probe module reports from inside the program, and the window's pixels (XGetImage), and
drives the pointer and the keyboard through XTEST.
"""

from __future__ import annotations

import pytest

from support.artwork import (BANNER_TOLERANCE, GLYPH_SIZE, banner_pixels, darkened, find_glyph,
                             glyph_faults, icon_argb, lightened, unchanged)
from support.cursors import font_glyph_hand_cursor, wait_cursor, xlib_hand_cursor
from support.file_dialog import DIALOG_TITLE
from support.layout_table import Layout, Rect, layouts
from support.main_window import MAIN_TITLE, MainWindow
from support.probe_log import find_widgets, only_widget
from support.xinput import move_pointer, press_keys, xdotool
from support.xserver import SCREEN_GEOMETRY, XServer
from support.xwatch import Screenshot, XWatch

# Caption of the open button.
BUTTON_CAPTION = "Открыть файл .swf"
# Screen of the test's X server: width and height.
DEFAULT_SCREEN = tuple(int(v) for v in SCREEN_GEOMETRY.split("x")[:2])
# WM_NORMAL_HINTS flags PMinSize and PMaxSize.
P_MIN_SIZE, P_MAX_SIZE = 16, 32
# _MOTIF_WM_HINTS flags: the functions field and the decorations field are valid.
MWM_HINTS_FUNCTIONS, MWM_HINTS_DECORATIONS = 1, 2
# Allowed window-manager functions: move (4), minimise (8), close (32).
MWM_FUNCTIONS = 44
# Requested decorations: title (8), menu (16), minimise (32), maximise (64).
MWM_DECORATIONS = 120
# Pixels between the glyph and the caption; never scaled.
GLYPH_SPACING = 4
# The credit line's text colour (clGray).
CREDIT_GREY = (128, 128, 128)
# Per-channel tolerance for "the text colour itself" (a fully covered pixel of a glyph).
GREY_TOLERANCE = 6
# Largest spread between the channels of a credit pixel: grey blended over the theme's
# background (220, 218, 213 here) never spreads more than the background itself.
NEUTRAL_SPREAD = 8
# The credit text's ink (digits and capitals) is between these fractions of an em high.
INK_HEIGHT_RANGE = (0.7, 1.0)
# How far, in ems, the first ink may lie right of or below the box's top-left corner
# (side bearing and the space above capitals); a centred or shifted text lies much further.
INK_OFFSET_EMS = 0.35

# The layout at each desktop resolution (Xft.dpi), from the table the unit tests share.
LAYOUTS = layouts()
# What the rows of special resolutions show, added to their test ids.
RESOLUTION_NOTES = {
    168: "ties-to-even-odd-width",
    96.5: "rounds-to-96-no-scaling",
    97: "scaled-by-97/96",
}


def resolution_id(dpi) -> str:
    note = RESOLUTION_NOTES.get(dpi)
    return f"{dpi}dpi-{note}" if note else f"{dpi}dpi"


RESOLUTIONS = [pytest.param(dpi, layout, id=resolution_id(dpi)) for dpi, layout in LAYOUTS.items()]


def centred_position(screen: tuple[int, int], window: tuple[int, int]) -> tuple[int, int]:
    """Left and top of a window centred on a monitor, halves truncated toward zero."""
    return (int((screen[0] - window[0]) / 2), int((screen[1] - window[1]) / 2))


def start_main_window(xserver, xwatch, launch, dpi, **kwargs):
    """Sets the desktop's resolution, starts the launcher and waits for its main window."""
    if dpi is not None:
        xserver.set_dpi(dpi)
    launched = launch(marker="empty", **kwargs)
    return launched, MainWindow(launched, xwatch, xserver.name)


def rect_of(widget: dict) -> Rect:
    return Rect(widget["win_x"], widget["win_y"], widget["w"], widget["h"])


# ---- size, hints, placement and controls at each resolution ------------------------------------


@pytest.mark.parametrize("dpi, layout", RESOLUTIONS)
def test_window_size_hints_place_and_button_follow_the_resolution(xserver, xwatch, launch,
                                                                  dpi, layout):
    launched, main = start_main_window(xserver, xwatch, launch, dpi)
    width, height = layout.client

    assert xwatch.wm_name(main.xid) == MAIN_TITLE
    assert xwatch.net_wm_name(main.xid) == MAIN_TITLE
    assert xwatch.geometry(main.xid) == (*centred_position(DEFAULT_SCREEN, layout.client),
                                         width, height), \
        f"expected a {width}x{height} window centred on the {DEFAULT_SCREEN} screen"

    hints = xwatch.normal_hints(main.xid)
    assert hints is not None, "no WM_NORMAL_HINTS"
    assert hints["flags"] & P_MIN_SIZE and hints["flags"] & P_MAX_SIZE, hints
    assert (hints["min_width"], hints["min_height"]) == layout.client, hints
    assert (hints["max_width"], hints["max_height"]) == layout.client, hints

    # Right after the start the open button has the keyboard focus.
    record = main.wait_focus_on_button()
    assert record["resizable"] is False
    assert (record["tree"]["w"], record["tree"]["h"]) == layout.client
    buttons = find_widgets(record["tree"], lambda w: "use_stock" in w)
    assert len(buttons) == 1, "the window has exactly one button"
    button = rect_of(buttons[0])
    assert button == layout.button, f"button at {button}, expected {layout.button}"
    assert buttons[0]["can_focus"] and buttons[0]["sensitive"]

    # Inside the button: the unscaled glyph, 4 pixels, the caption; the group centred.
    glyph = only_widget(buttons[0], "GtkImage")
    caption = only_widget(buttons[0], "GtkLabel")
    assert caption["text"] == BUTTON_CAPTION
    assert (glyph.get("pixbuf_width"), glyph.get("pixbuf_height")) == (GLYPH_SIZE, GLYPH_SIZE)
    assert glyph["w"] == GLYPH_SIZE
    assert caption["win_x"] - (glyph["win_x"] + GLYPH_SIZE) == GLYPH_SPACING
    group_left, group_right = glyph["win_x"], caption["win_x"] + caption["w"]
    assert abs((group_left + group_right) - (button.x * 2 + button.w)) <= 2, \
        f"glyph and caption span {group_left}..{group_right} in the button {button}"
    for part in (glyph, caption):
        assert abs((part["win_y"] * 2 + part["h"]) - (button.y * 2 + button.h)) <= 2, \
            f"{part['type']} at y {part['win_y']}, height {part['h']} is not centred " \
            f"vertically in the button {button}"


def test_frame_functions_decorations_and_icon(xserver, xwatch, launch):
    launched, main = start_main_window(xserver, xwatch, launch, 96)
    _ = main.record  # the probe has seen the window mapped: its properties are all set

    motif = xwatch.motif_hints(main.xid)
    assert motif is not None, "no _MOTIF_WM_HINTS"
    flags, functions, decorations = motif[:3]
    assert flags & MWM_HINTS_FUNCTIONS and flags & MWM_HINTS_DECORATIONS, motif
    assert functions == MWM_FUNCTIONS, f"functions {functions}: move, minimise, close only"
    assert decorations == MWM_DECORATIONS, f"decorations {decorations}: title, menu, min, max"

    # An ordinary window that the task bar lists.
    assert xwatch.transient_for(main.xid) is None
    window_type = xwatch.atoms(main.xid, "_NET_WM_WINDOW_TYPE")
    assert window_type in (None, [xwatch.d.intern_atom("_NET_WM_WINDOW_TYPE_NORMAL")])
    state = xwatch.atoms(main.xid, "_NET_WM_STATE") or []
    assert xwatch.d.intern_atom("_NET_WM_STATE_SKIP_TASKBAR") not in state, \
        "the window must be listed in the task bar"

    # The icon: the one 256 x 256 image of the artwork, handed over once (one copy serves every
    # window manager).
    icons = xwatch.net_wm_icon(main.xid)
    assert [(w, h) for w, h, _ in icons] == [(256, 256)], \
        f"_NET_WM_ICON sizes {[(w, h) for w, h, _ in icons]}"
    expected = icon_argb()
    for _, _, pixels in icons:
        assert pixels == expected, "the window icon is not the launcher's icon image"
    # The old-style icon of WM_HINTS, for window managers that read no _NET_WM_ICON: the image's
    # colours, and a mask of the pixels at least half opaque.
    pixmap_icon = xwatch.wm_hints_icon(main.xid)
    assert pixmap_icon is not None, "WM_HINTS holds no icon pixmap"
    width, height, colours, mask = pixmap_icon
    assert (width, height) == (256, 256)
    assert colours == [argb & 0xFFFFFF for argb in expected], \
        "the WM_HINTS icon pixmap is not the icon's colours"
    assert mask == [argb >> 24 >= 128 for argb in expected], \
        "the WM_HINTS icon mask is not the icon's half-opaque pixels"


# ---- placement on other screens -------------------------------------------------------------------

# Screens of the X server, server options, Xft.dpi (None: not set), window size, window position.
PLACEMENTS = [
    pytest.param(["400x200x24"], [], 96, (420, 240), (-10, -20), id="screen-smaller-than-window"),
    pytest.param(["401x203x24"], [], 96, (420, 240), (-9, -18),
                 id="negative-odd-halves-truncate-toward-zero"),
    pytest.param(["1000x700x24"], [], 144, (630, 360), (185, 170), id="1000x700-at-144dpi"),
    pytest.param(["800x600x24", "1024x768x24"], ["+xinerama"], 96, (420, 240), (190, 180),
                 id="two-monitors-centred-on-monitor-0"),
    pytest.param(["1280x1024x24"], ["-dpi", "120"], None, (525, 300), (377, 362),
                 id="no-xft-dpi-physical-120dpi"),
    pytest.param(["1280x1024x24"], ["-dpi", "96"], None, (420, 240), (430, 392),
                 id="no-xft-dpi-physical-96dpi"),
]


@pytest.fixture
def sized_display(workdir):
    """Starts X servers with chosen screens; each with its own watcher. Stopped at the end."""
    made = []

    def make(screens, options):
        server = XServer(workdir, screens, options)
        made.append(server)
        watch = XWatch(server.name)
        made.append(watch)
        return server, watch

    yield make
    for thing in reversed(made):
        if isinstance(thing, XWatch):
            thing.close()
        else:
            thing.stop()


@pytest.mark.parametrize("screens, options, dpi, size, position", PLACEMENTS)
def test_window_is_centred_on_monitor_0_without_clamping(sized_display, launch, screens,
                                                         options, dpi, size, position):
    server, watch = sized_display(screens, options)
    launched, main = start_main_window(server, watch, launch, dpi, display=server.name)
    assert watch.geometry(main.xid) == (*position, *size)
    hints = watch.normal_hints(main.xid)
    assert (hints["min_width"], hints["min_height"]) == size
    assert (hints["max_width"], hints["max_height"]) == size
    assert launched.alive()


# ---- what the window draws ---------------------------------------------------------------------------


def banner_faults(shot: Screenshot, layout: Layout) -> list[str]:
    """The unscaled picture from the banner control's top-left corner, clipped to it."""
    picture = banner_pixels()
    area = layout.picture()
    faults = []
    for x, y in area.points():
        want = picture.getpixel((x - area.x, y - area.y))
        got = shot.pixel(x, y)
        if any(abs(a - b) > BANNER_TOLERANCE for a, b in zip(got, want)):
            faults.append(f"banner ({x},{y}) drawn {got}, picture {want}")
    return faults


def background_faults(shot: Screenshot, layout: Layout,
                      background: tuple) -> list[str]:
    """Outside the three controls, and in the banner control beyond the picture, only the
    window's background shows (no credit text outside its box, no stray picture)."""
    picture = layout.picture()
    faults = []
    for y in range(shot.height):
        for x in range(shot.width):
            plain = not layout.in_a_control(x, y) or \
                (layout.image.contains(x, y) and not picture.contains(x, y))
            if plain and shot.pixel(x, y) != background:
                faults.append(f"({x},{y}) is {shot.pixel(x, y)}, background {background}")
    return faults


def credit_faults(shot: Screenshot, layout: Layout, background: tuple) -> list[str]:
    """Grey text (anti-aliased over the background) at the box's top-left corner, in a font
    of layout.label_font pixels."""
    box = layout.label
    ink = [(x, y, shot.pixel(x, y)) for x, y in box.points() if shot.pixel(x, y) != background]
    if not ink:
        return [f"no credit text in its box {box}"]
    faults = []
    for x, y, colour in ink:
        if max(colour) - min(colour) > NEUTRAL_SPREAD:
            faults.append(f"credit pixel ({x},{y}) {colour} is not grey")
        elif min(colour) < CREDIT_GREY[0] - GREY_TOLERANCE:
            faults.append(f"credit pixel ({x},{y}) {colour} is darker than the text colour")
        elif any(c > b + GREY_TOLERANCE for c, b in zip(colour, background)):
            faults.append(f"credit pixel ({x},{y}) {colour} is lighter than the background")
    if not any(all(abs(c - g) <= GREY_TOLERANCE for c, g in zip(colour, CREDIT_GREY))
               for _, _, colour in ink):
        faults.append(f"no credit pixel has the text colour {CREDIT_GREY}: "
                      f"darkest {min((colour for _, _, colour in ink), key=sum)}")
    left = min(x for x, _, _ in ink)
    top = min(y for _, y, _ in ink)
    height = max(y for _, y, _ in ink) - top + 1
    em = layout.label_font
    if left - box.x > INK_OFFSET_EMS * em or top - box.y > INK_OFFSET_EMS * em:
        faults.append(f"the text starts at ({left},{top}), not at the box's corner "
                      f"({box.x},{box.y})")
    low, high = INK_HEIGHT_RANGE
    if not low * em <= height <= high * em:
        faults.append(f"the text is {height} pixels high; a {em}-pixel font gives "
                      f"{low * em:.1f}..{high * em:.1f}")
    return faults


def drawing_faults(shot: Screenshot, layout: Layout) -> list[str]:
    if (shot.width, shot.height) != layout.client:
        return [f"window is {shot.width}x{shot.height}"]
    background = shot.pixel(0, 0)
    return (banner_faults(shot, layout) + background_faults(shot, layout, background)
            + credit_faults(shot, layout, background))


@pytest.mark.parametrize("dpi, layout", RESOLUTIONS)
def test_banner_background_and_credit_line_are_drawn_in_place(xserver, xwatch, launch,
                                                               dpi, layout):
    launched, main = start_main_window(xserver, xwatch, launch, dpi)
    # The pointer away from the window: nothing is highlighted.
    xdotool(xserver.name, "mousemove", "--sync", "0", "0")
    xwatch.screenshot_when(main.xid, lambda shot: drawing_faults(shot, layout),
                           f"the main window drawn as at {dpi} dpi")
    assert launched.alive()


# ---- the open button: glyph states, pointer shape ------------------------------------------------


def wait_glyph(xwatch: XWatch, xid: int, layout: Layout, transform,
               expected: tuple[int, int], what: str) -> tuple[int, int]:
    """Waits until the glyph, with its colours transformed, is drawn in the button; returns
    where. On a timeout the faults are those at the expected place."""
    found = None

    def check(shot):
        nonlocal found
        found = find_glyph(shot, layout.button, transform)
        return glyph_faults(shot, found or expected, transform)

    xwatch.screenshot_when(xid, check, f"the glyph {what}")
    return found


# Largest shift of the glyph while the button is pressed (the theme's child displacement).
PRESS_SHIFT = 2


@pytest.mark.parametrize("dpi", [72, 96, 144])
def test_glyph_follows_pointer_and_press_and_release_outside_does_not_click(
        xserver, xwatch, launch, dpi):
    layout = LAYOUTS[dpi]
    launched, main = start_main_window(xserver, xwatch, launch, dpi)
    record = main.wait_focus_on_button()
    probe_glyph = only_widget(only_widget(record["tree"], "GtkButton"), "GtkImage")
    # The glyph is drawn unscaled, centred in the place the toolkit gives it.
    expected = (probe_glyph["win_x"] + (probe_glyph["w"] - GLYPH_SIZE) // 2,
                probe_glyph["win_y"] + (probe_glyph["h"] - GLYPH_SIZE) // 2)
    display, xid = xserver.name, main.xid
    away = (1, 1)  # window background, outside every control
    over = (layout.button.right - 5, layout.button.y + layout.button.h // 2)

    # Step, action, glyph colours expected afterwards (None: not looked at).
    steps = [
        ("pointer away", lambda: move_pointer(xwatch, xid, *away), unchanged),
        ("pointer over the button", lambda: move_pointer(xwatch, xid, *over), lightened),
        ("button pressed", lambda: xdotool(display, "mousedown", "1"), darkened),
        ("pressed pointer moved off", lambda: move_pointer(xwatch, xid, *away), None),
        ("released outside", lambda: xdotool(display, "mouseup", "1"), unchanged),
        ("pointer back over the button", lambda: move_pointer(xwatch, xid, *over), lightened),
    ]
    for name, action, transform in steps:
        action()
        if transform is None:
            continue
        where = wait_glyph(xwatch, xid, layout, transform, expected,
                           f"{transform.__name__} after '{name}' at {dpi} dpi")
        assert abs(where[0] - expected[0]) <= PRESS_SHIFT and \
            abs(where[1] - expected[1]) <= PRESS_SHIFT, \
            f"after '{name}' the glyph is drawn at {where}, expected {expected}"
        if transform is unchanged:
            assert where[0] == expected[0], f"the glyph is drawn at {where}, expected {expected}"
            b = layout.button
            assert abs((where[1] * 2 + GLYPH_SIZE) - (b.y * 2 + b.h)) <= 1, \
                f"the glyph at y {where[1]} is not centred vertically in the button {b}"

    # The release happened outside the button: no click, so no file chooser. The redraw for
    # the last step came after the release had been handled, so a chooser would be mapped.
    xwatch.d.sync()
    assert [m.xid for m in xwatch.toplevel_maps()] == [xid], \
        f"a window opened: {xwatch.describe_maps()}"
    assert launched.alive()


# Extra environment of the launcher (and of the reference client).
CURSOR_SETUPS = [
    pytest.param({}, id="desktop-cursor-theme"),
    pytest.param({"XCURSOR_PATH": "/nonexistent"}, id="no-cursor-theme"),
]


@pytest.mark.parametrize("extra_env", CURSOR_SETUPS)
@pytest.mark.parametrize("dpi", [96, 144])
def test_pointer_is_the_hand_over_the_button_only(xserver, xwatch, launch, dpi, extra_env):
    layout = LAYOUTS[dpi]
    launched, main = start_main_window(xserver, xwatch, launch, dpi, env=extra_env)
    client_env = {"PATH": "/usr/bin:/bin", "HOME": str(launched.home), **extra_env}
    hand = xlib_hand_cursor(xwatch, client_env)
    if extra_env:
        # Without a cursor theme, Xlib's hand is the cursor font's hand2 glyph itself.
        assert hand == font_glyph_hand_cursor(xwatch)

    b = layout.button
    inside = [("button centre", b.centre()), ("button top-left", (b.x + 2, b.y + 2)),
              ("button bottom-right", (b.right - 3, b.bottom - 3))]
    outside = [("banner", layout.image.centre()), ("credit box", layout.label.centre()),
               ("margin", (1, 1)), ("gap above the button", (b.x + b.w // 2, b.y - 3))]
    # In and out by turns, starting inside: each place must change the shape, so a shape
    # that the server has not updated yet is never taken for the answer.
    tour = [stop for pair in zip(inside + inside[:1], outside) for stop in pair]
    for where, point in tour:
        move_pointer(xwatch, main.xid, *point)
        if (where, point) in inside:
            wait_cursor(xwatch, lambda shape: shape == hand, f"the hand over the {where}")
        else:
            wait_cursor(xwatch, lambda shape: shape != hand, f"no hand over the {where}")


# ---- activation by keyboard and mouse ------------------------------------------------------------


# Input given to the main window (keys, or None for a mouse click on the button); each ends
# with the file chooser open.
ACTIVATIONS = [
    pytest.param(["Return"], id="enter"),
    pytest.param(["space"], id="space"),
    pytest.param(["Tab", "space"], id="tab-keeps-focus-then-space"),
    pytest.param(["shift+Tab", "space"], id="shift-tab-keeps-focus-then-space"),
    pytest.param(["Escape", "Return"], id="escape-does-nothing-then-enter"),
    pytest.param(None, id="mouse-click"),
]


@pytest.mark.parametrize("keys", ACTIVATIONS)
def test_button_activation_opens_the_file_chooser_and_focus_returns(xserver, xwatch, launch,
                                                                    keys):
    launched, main = start_main_window(xserver, xwatch, launch, 96)
    main.wait_focus_on_button()
    if keys is None:
        main.click_open_button()
    else:
        main.press_keys(*keys)

    chooser = xwatch.wait_map(DIALOG_TITLE, alive=launched.alive, why=launched.diagnostics)
    # Nothing else opened or closed before the chooser (Escape and Tab did nothing).
    assert [m.xid for m in xwatch.toplevel_maps()] == [main.xid, chooser.xid], \
        xwatch.describe_maps()
    assert main.xid not in xwatch.unmaps

    press_keys(xwatch, xserver.name, chooser.xid, "Escape")
    xwatch.wait_unmapped(chooser.xid)
    assert launched.alive(), launched.diagnostics()
    assert xwatch.is_mapped(main.xid)
    assert main.xid not in xwatch.unmaps
    main.wait_focus_on_button()
