"""End-to-end tests of the file chooser's size on screens of several sizes and resolutions: the
toolkit's default size grows with the font, and the chooser must still open with its frame and
its buttons on the screen (within the work area a window manager announces), while on a screen
where the toolkit's size fits, that size is kept.

Each test runs the real launcher on its own Xvfb with the chosen screen and the desktop's Xft.dpi
set as a desktop session does (no window manager), on a small fixture tree under /home.
"""

from __future__ import annotations

import pytest
from Xlib import Xatom

from support.file_dialog import START_FOLDER, action_button
from support.xserver import XServer

# The toolkit's default size of the chooser at 96 dpi with its default 10-point font: a font
# of 13 pixels, 60 characters wide and 45 lines high. Kept as it is where it fits.
TOOLKIT_SIZE_96_DPI = (780, 585)
# The stock items of the chooser's two buttons.
BUTTONS = ("gtk-open", "gtk-cancel")


@pytest.fixture
def xserver(workdir, screen, dpi):
    """This module's X server: one screen of the test's size, with the test's Xft.dpi."""
    server = XServer(workdir, [f"{screen}x24"])
    server.set_dpi(dpi)
    yield server
    server.stop()


def screen_size(screen: str) -> tuple[int, int]:
    width, height = screen.split("x")
    return int(width), int(height)


def set_cardinals(xwatch, xid: int, name: str, values: list[int]) -> None:
    """Sets a CARDINAL property as a window manager does."""
    window = xwatch.d.create_resource_object("window", xid)
    window.change_property(xwatch.d.intern_atom(name), Xatom.CARDINAL, 32, values)
    xwatch.d.sync()


def placement(chooser) -> dict:
    """Where the chooser and its two buttons lie on the screen, after the chooser has shown
    /home (its size is settled by then)."""
    chooser.wait_folder(START_FOLDER)
    x, y, width, height = chooser.owner.xwatch.geometry(chooser.window.xid)
    record = chooser.dump_record()
    buttons = {}
    for stock in BUTTONS:
        button = action_button(record, stock)
        buttons[stock] = (x + button["win_x"], y + button["win_y"], button["w"], button["h"])
    return {"window": (x, y, width, height), "buttons": buttons}


def lies_within(box: tuple[int, int, int, int], area: tuple[int, int, int, int]) -> bool:
    x, y, width, height = box
    ax, ay, aw, ah = area
    return width > 0 and height > 0 and x >= ax and y >= ay and \
        x + width <= ax + aw and y + height <= ay + ah


@pytest.mark.parametrize("screen, dpi", [
    ("1920x1080", 192),
    ("1024x768", 192),
    ("800x600", 144),
])
def test_chooser_and_its_buttons_lie_on_a_dense_screen(start, tree, screen, dpi):
    tree.file("clip.swf")
    session = start()
    where = placement(session.main.open_dialog())
    whole = (0, 0, *screen_size(screen))
    assert lies_within(where["window"], whole), \
        f"the chooser at {where['window']} must lie on the {screen} screen; {session.why()}"
    for stock, box in where["buttons"].items():
        assert lies_within(box, whole), \
            f"the {stock} button at {box} must be on the {screen} screen; {where}"
    assert session.launched.alive(), session.why()


@pytest.mark.parametrize("screen, dpi", [("1280x1024", 96)])
def test_toolkit_size_is_kept_where_it_fits(start, tree, screen, dpi):
    tree.file("clip.swf")
    session = start()
    where = placement(session.main.open_dialog())
    assert where["window"][2:] == TOOLKIT_SIZE_96_DPI, \
        f"the chooser must keep the toolkit's size where it fits: {where}"


# A work area less a panel of 40 pixels at the top and one of 30 at the bottom, and the frame
# (left, right, top, bottom) that a window manager draws around each window.
WORK_AREA = (0, 40, 1024, 768 - 40 - 30)
FRAME = (4, 4, 24, 4)


@pytest.mark.parametrize("screen, dpi", [("1024x768", 192)])
def test_chooser_with_its_frame_fits_the_announced_work_area(start, tree, xwatch, screen, dpi):
    # What a window manager announces: the work area of its one desktop, and the frame it has
    # drawn around the main window (which a new window gets as well).
    set_cardinals(xwatch, xwatch.root.id, "_NET_CURRENT_DESKTOP", [0])
    set_cardinals(xwatch, xwatch.root.id, "_NET_WORKAREA", list(WORK_AREA))
    tree.file("clip.swf")
    session = start()
    set_cardinals(xwatch, session.main.xid, "_NET_FRAME_EXTENTS", list(FRAME))
    where = placement(session.main.open_dialog())
    left, right, top, bottom = FRAME
    _, _, width, height = where["window"]
    assert width + left + right <= WORK_AREA[2] and height + top + bottom <= WORK_AREA[3], \
        f"the chooser in its frame must fit the work area {WORK_AREA}: {where}"



# A chooser whose native window is made before the toolkit shows it is made at its smallest
# size and grown only as it maps: its first paint shows that small layout in the top left
# corner, and its places pane keeps the width of the small layout. (The launcher's message
# boxes go the same way, but their smallest size is the size they are shown at.)
@pytest.mark.parametrize("screen, dpi", [("1280x1024", 96)])
def test_chooser_is_made_at_the_size_it_is_shown_at(start, tree, xwatch, screen, dpi):
    tree.file("clip.swf")
    session = start()
    chooser = session.main.open_dialog()
    chooser.wait_folder(START_FOLDER)
    xwatch.pump()
    # Every size the X server gave the window, from the one it was made at.
    sizes = xwatch.sizes.get(chooser.window.xid, [])
    final = xwatch.geometry(chooser.window.xid)
    assert sizes == [final[2:]], \
        f"the chooser must be made at the size it is shown at, and keep it: sizes {sizes}, " \
        f"shown at {final}; {session.why()}"
