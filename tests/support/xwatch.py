"""The X event watcher: an Xlib connection that sees every top-level window that is created,
mapped, unmapped or destroyed (SubstructureNotify on the root window, and StructureNotify on
each window created there, so that a program's window put into a window manager's frame is
still followed), reads window properties and geometry, sends WM_DELETE_WINDOW as a window
manager would, gives keyboard focus and takes screenshots."""

from __future__ import annotations

import select
import time
from dataclasses import dataclass
from typing import Callable, Iterable, Optional

from Xlib import X, Xatom, Xutil, display as xdisplay, error as xerror
from Xlib.ext import res as xres
from Xlib.protocol import event as xevent

from .waiting import POLL_INTERVAL, WAIT_TIMEOUT, HarnessError, wait_until
from .xtext import COMPOUND_TEXT, UTF8_STRING, decode_text_property

# Seconds the watcher goes on reading events after the program ended, for a last map.
LAST_EVENTS_SECONDS = 0.5
# Longest single wait for events inside a longer wait, in seconds.
EVENT_SLICE = 0.2
# Plane mask of a screenshot: every bit of every pixel.
ALL_PLANES = 0xFFFFFFFF


@dataclass
class MappedWindow:
    """A top-level window seen being mapped, with its title at that moment."""
    xid: int
    title: Optional[str]
    override_redirect: bool
    time: float


@dataclass
class Screenshot:
    """Pixels of a window: width, height and packed RGB bytes, row by row."""
    width: int
    height: int
    rgb: bytes

    def pixel(self, x: int, y: int) -> tuple:
        i = (y * self.width + x) * 3
        return tuple(self.rgb[i:i + 3])


class XWatch:
    """Watches the top-level windows of one X server and acts on them like a window manager."""

    def __init__(self, display_name: str):
        self.d = xdisplay.Display(display_name)
        self.root = self.d.screen().root
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.d.sync()
        self.created: set[int] = set()
        self.alive: set[int] = set()
        # Every map seen, window managers' frames among them (see `maps`).
        self.all_maps: list[MappedWindow] = []
        self.unmaps: list[int] = []
        # The sizes each top-level window has had, by X id, in order: the size it was created
        # at, then each size the server gave it (repeats left out).
        self.sizes: dict[int, list[tuple[int, int]]] = {}
        self._taken: set[int] = set()
        # When each window on the screen was first seen drawn (time.monotonic()), by X id; a
        # window unmapped or destroyed is forgotten (the server reuses the ids of a client that
        # has gone for the next one).
        self.first_seen_drawn: dict[int, float] = {}
        # Windows a window manager has put into a frame of its own (their events come through
        # their own StructureNotify).
        self.framed: set[int] = set()
        # The X clients whose windows belong to no program under test (a window manager seen
        # framing a window: its frames among them; and the server itself, which makes a
        # compositing manager's overlay), by the base of their window ids.
        self._id_mask = self.d.display.info.resource_id_mask
        self.manager_clients: set[int] = {0}
        # The windows mapped now, as the events told: a window framed before the watcher heard
        # of it may be found mapped and then be told mapped once more by its own notice.
        self._mapped_now: set[int] = set()

    def close(self) -> None:
        try:
            self.d.close()
        except Exception:
            pass

    # -- event pump --

    def pump(self, timeout: float = 0.0) -> None:
        """Handles the events that arrive within timeout (at least those already queued)."""
        deadline = time.monotonic() + timeout
        while True:
            while self.d.pending_events():
                self._handle(self.d.next_event())
            left = deadline - time.monotonic()
            if left <= 0:
                return
            ready, _, _ = select.select([self.d], [], [], min(left, POLL_INTERVAL))
            if not ready and time.monotonic() >= deadline:
                return

    def _handle(self, ev) -> None:
        if ev.type == X.CreateNotify:
            if ev.parent.id != self.root.id:
                return  # a window made inside a frame by the manager
            self.created.add(ev.window.id)
            self.alive.add(ev.window.id)
            self.sizes[ev.window.id] = [(ev.width, ev.height)]
            # Followed wherever a window manager puts it.
            ev.window.change_attributes(event_mask=X.StructureNotifyMask,
                                        onerror=xerror.CatchError(xerror.BadWindow))
            self._framed_meanwhile(ev.window)
            return
        if ev.type == X.ReparentNotify:
            if ev.event.id != self.root.id:
                return  # the same reparenting, seen once more by the window itself
            if ev.parent.id == self.root.id:
                self.framed.discard(ev.window.id)
            elif ev.window.id in self.alive:
                self._framed_in(ev.window.id, ev.parent.id)
            return
        if not hasattr(ev, "window") or not hasattr(ev, "event"):
            return
        # Each event once: a window at the root's level through the root, a framed one through
        # its own notices.
        own = ev.event.id == ev.window.id
        if own != (ev.window.id in self.framed):
            return
        if ev.type == X.ConfigureNotify:
            sizes = self.sizes.setdefault(ev.window.id, [])
            if not sizes or sizes[-1] != (ev.width, ev.height):
                sizes.append((ev.width, ev.height))
        elif ev.type == X.MapNotify:
            self._mapped(ev.window.id, bool(ev.override))
        elif ev.type == X.UnmapNotify:
            self._mapped_now.discard(ev.window.id)
            self.unmaps.append(ev.window.id)
            self.first_seen_drawn.pop(ev.window.id, None)
        elif ev.type == X.DestroyNotify:
            self._mapped_now.discard(ev.window.id)
            self.alive.discard(ev.window.id)
            self.framed.discard(ev.window.id)
            self.first_seen_drawn.pop(ev.window.id, None)

    def _framed_meanwhile(self, window) -> None:
        """A window that a window manager put into a frame, and perhaps mapped there, before
        the watcher heard of it and followed it: that map reached only the frame's manager."""
        try:
            parent = window.query_tree().parent.id
            attributes = window.get_attributes()
        except xerror.BadWindow:
            return
        if parent == self.root.id:
            return
        self._framed_in(window.id, parent)
        if attributes.map_state != X.IsUnmapped:
            self._mapped(window.id, bool(attributes.override_redirect))

    def _framed_in(self, xid: int, frame: int) -> None:
        self.framed.add(xid)
        self.manager_clients.add(self.client_of(frame))

    def _mapped(self, xid: int, override_redirect: bool) -> None:
        """Records a map of the window, once while it stays mapped."""
        if xid in self._mapped_now:
            return
        self._mapped_now.add(xid)
        self.all_maps.append(MappedWindow(xid, self.title(xid), override_redirect,
                                          time.monotonic()))

    def client_of(self, xid: int) -> int:
        """The base of the window ids of the X client that made the window."""
        return xid & ~self._id_mask

    def of_programs(self, xids: Iterable[int]) -> set[int]:
        """The windows of those made by programs, not by a window manager or the server."""
        return {xid for xid in xids if self.client_of(xid) not in self.manager_clients}

    @property
    def maps(self) -> list[MappedWindow]:
        """Every top-level window of a program mapped so far (a window manager's frames are
        left out)."""
        return [m for m in self.all_maps if self.client_of(m.xid) not in self.manager_clients]

    def toplevel_maps(self) -> list[MappedWindow]:
        """Every managed (not override-redirect) top-level window mapped so far."""
        self.pump()
        return [m for m in self.maps if not m.override_redirect]

    def wait_map(self, title: Optional[str] = None, timeout: float = WAIT_TIMEOUT,
                 alive: Optional[Callable[[], bool]] = None,
                 why: Callable[[], str] = lambda: "") -> MappedWindow:
        """Waits for a MapNotify of a managed top-level window with the given title (any title
        when None) that no earlier wait_map has returned. alive: when it turns false (the
        program ended) the wait fails at once; why: text added to the failure."""
        deadline = time.monotonic() + timeout
        while True:
            self.pump(0.0)
            found = self._take_map(title)
            if found is not None:
                return found
            if alive is not None and not alive():
                self.pump(LAST_EVENTS_SECONDS)
                found = self._take_map(title)
                if found is not None:
                    return found
                raise HarnessError(f"the program ended before a window titled {title!r} mapped; "
                                   f"seen: {self.describe_maps()}; {why()}")
            left = deadline - time.monotonic()
            if left <= 0:
                raise HarnessError(f"no window titled {title!r} mapped within {timeout:.0f} s; "
                                   f"seen: {self.describe_maps()}; {why()}")
            self.pump(min(left, EVENT_SLICE))

    def _take_map(self, title: Optional[str]) -> Optional[MappedWindow]:
        for i, m in enumerate(self.all_maps):
            if i in self._taken or m.override_redirect or \
                    self.client_of(m.xid) in self.manager_clients:
                continue
            if title is None or m.title == title:
                self._taken.add(i)
                return m
        return None

    def wait_gone(self, windows: Optional[Iterable[int]] = None,
                  timeout: float = WAIT_TIMEOUT) -> None:
        """Waits until the given windows (default: every window programs created so far) are
        destroyed. After a client has exited this proves the server has handled all of its
        requests."""
        targets = self.of_programs(self.created) if windows is None else set(windows)
        deadline = time.monotonic() + timeout
        while targets & self.alive:
            left = deadline - time.monotonic()
            if left <= 0:
                left_over = sorted(targets & self.alive)
                raise HarnessError(f"windows {left_over} still exist: "
                                   + "; ".join(self.describe_window(w) for w in left_over))
            self.pump(min(left, EVENT_SLICE))

    def wait_unmapped(self, xid: int) -> None:
        """Waits until a window is no longer mapped (closed or hidden)."""
        def gone():
            self.pump()
            return not self.is_mapped(xid)
        wait_until(gone, what=f"window 0x{xid:x} to close")

    def describe_maps(self) -> str:
        return ", ".join(f"0x{m.xid:x} {m.title!r}{' (override)' if m.override_redirect else ''}"
                         for m in self.maps) or "nothing"

    def owner_pid(self, xid: int) -> Optional[int]:
        """The process id of the client that made the window (X-Resource extension), or None
        when the server cannot tell."""
        try:
            reply = self.d.res_query_client_ids([{"client": xid, "mask": xres.LocalClientPIDMask}])
        except (xerror.XError, AttributeError):
            return None
        # Only the process id was asked for: any value that comes back is it.
        for found in reply.ids:
            if found.value:
                return int(found.value[0])
        return None

    def describe_window(self, xid: int) -> str:
        """A window for a failure message: its title, whether it is mapped, and the process that
        made it, with that process's command line and state."""
        pid = self.owner_pid(xid)
        owner = "owner unknown"
        if pid is not None:
            try:
                with open(f"/proc/{pid}/cmdline", "rb") as cmdline:
                    command = cmdline.read().replace(b"\0", b" ").decode(errors="replace")
                with open(f"/proc/{pid}/stat", "rb") as stat:
                    state = stat.read().rsplit(b")", 1)[1].split()[0].decode()
                owner = f"made by pid {pid} ({command.strip()!r}, state {state})"
            except OSError:
                owner = f"made by pid {pid}, which no longer exists"
        return (f"0x{xid:x} {self.title(xid)!r} "
                f"{'mapped' if self.is_mapped(xid) else 'unmapped'}, {owner}")

    def stacking_order(self) -> list[int]:
        """The top-level windows from the bottom up (without a window manager they are the root
        window's children)."""
        return [child.id for child in self.root.query_tree().children]

    # -- properties --

    def _window(self, xid: int):
        return self.d.create_resource_object("window", xid)

    def _property(self, xid: int, name: str, type_=X.AnyPropertyType):
        atom = self.d.intern_atom(name)
        try:
            return self._window(xid).get_full_property(atom, type_)
        except (xerror.BadWindow, xerror.BadMatch):
            return None

    def title(self, xid: int) -> Optional[str]:
        """The title a window manager shows: _NET_WM_NAME, else WM_NAME; None when neither."""
        net = self.net_wm_name(xid)
        return net if net is not None else self.wm_name(xid)

    def net_wm_name(self, xid: int) -> Optional[str]:
        prop = self._property(xid, "_NET_WM_NAME", self.d.intern_atom(UTF8_STRING))
        if prop is None:
            return None
        return bytes(prop.value).decode("utf-8", "replace")

    def wm_name(self, xid: int) -> Optional[str]:
        prop = self._property(xid, "WM_NAME")
        if prop is None:
            return None
        raw = bytes(prop.value) if not isinstance(prop.value, str) else prop.value.encode("latin-1")
        text_types = {self.d.intern_atom(name): name for name in (UTF8_STRING, COMPOUND_TEXT)}
        return decode_text_property(raw, text_types.get(prop.property_type, "STRING"))

    def transient_for(self, xid: int) -> Optional[int]:
        prop = self._property(xid, "WM_TRANSIENT_FOR", Xatom.WINDOW)
        return int(prop.value[0]) if prop is not None and len(prop.value) else None

    def normal_hints(self, xid: int) -> Optional[dict]:
        """WM_NORMAL_HINTS as a dict (flags, min/max size, position, ...)."""
        try:
            hints = self._window(xid).get_wm_normal_hints()
        except (xerror.BadWindow, xerror.BadMatch):
            return None
        if hints is None:
            return None
        return {k: getattr(hints, k) for k in hints._data}  # pylint: disable=protected-access

    def motif_hints(self, xid: int) -> Optional[list[int]]:
        """_MOTIF_WM_HINTS: flags, functions, decorations, input mode, status."""
        prop = self._property(xid, "_MOTIF_WM_HINTS")
        return [int(v) for v in prop.value] if prop is not None else None

    def atoms(self, xid: int, name: str) -> Optional[list[int]]:
        """A window property that holds a list of atoms (or None when it is not set)."""
        prop = self._property(xid, name, Xatom.ATOM)
        return [int(v) for v in prop.value] if prop is not None else None

    def net_wm_icon(self, xid: int) -> list[tuple[int, int, list[int]]]:
        """_NET_WM_ICON as (width, height, ARGB pixels) per size."""
        prop = self._property(xid, "_NET_WM_ICON", Xatom.CARDINAL)
        icons = []
        values = [int(v) for v in prop.value] if prop is not None else []
        i = 0
        while i + 2 <= len(values):
            w, h = values[i], values[i + 1]
            icons.append((w, h, values[i + 2:i + 2 + w * h]))
            i += 2 + w * h
        return icons

    def wm_hints_icon(self, xid: int) -> Optional[tuple[int, int, list[int], list[bool]]]:
        """The WM_HINTS icon pixmap and mask, read back from the server: width, height, the
        pixmap's pixels as 0xRRGGBB (a 24-bit true-colour pixmap in 32-bit ZPixmap units), the
        mask's bits, row after row. None when the hints carry no icon pixmap."""
        hints = self._window(xid).get_wm_hints()
        if hints is None or not hints.flags & Xutil.IconPixmapHint:
            return None
        pixmap = hints.icon_pixmap  # python-xlib hands the pixmaps over as resource objects
        g = pixmap.get_geometry()
        width, height = g.width, g.height
        image = pixmap.get_image(0, 0, width, height, X.ZPixmap, 0xFFFFFFFF)
        data = image.data
        colours = [int.from_bytes(data[i:i + 4], "little") & 0xFFFFFF
                   for i in range(0, width * height * 4, 4)]
        bits: list[bool] = []
        if hints.flags & Xutil.IconMaskHint:
            data = hints.icon_mask.get_image(0, 0, width, height, X.ZPixmap, 1).data
            pad = self.d.display.info.bitmap_format_scanline_pad
            stride = (width + pad - 1) // pad * pad // 8
            lsb_first = self.d.display.info.bitmap_format_bit_order == X.LSBFirst
            for y in range(height):
                for x in range(width):
                    byte = data[y * stride + x // 8]
                    bits.append(bool(byte >> (x % 8 if lsb_first else 7 - x % 8) & 1))
        return width, height, colours, bits

    def wm_hints_icon_ids(self, xid: int) -> Optional[tuple[int, int]]:
        """The ids of the WM_HINTS icon pixmap and mask (0 for no mask); None when the hints
        carry no icon pixmap."""
        hints = self._window(xid).get_wm_hints()
        if hints is None or not hints.flags & Xutil.IconPixmapHint:
            return None
        mask = hints.icon_mask.id if hints.flags & Xutil.IconMaskHint else 0
        return hints.icon_pixmap.id, mask

    def geometry(self, xid: int) -> tuple[int, int, int, int]:
        """Position on the root window and size: (x, y, width, height)."""
        win = self._window(xid)
        g = win.get_geometry()
        origin = win.translate_coords(self.root, 0, 0)
        return (-origin.x, -origin.y, g.width, g.height)

    def placed_geometry(self, xid: int) -> tuple[int, int, int, int]:
        """Where the program placed the window, and its size: its position on the root less
        the frame that a window manager put round it (_NET_FRAME_EXTENTS; the toolkit's windows
        have north-west gravity, so the frame's corner takes the position the program asked
        for). Without a manager, its position."""
        x, y, width, height = self.geometry(xid)
        extents = self._property(xid, "_NET_FRAME_EXTENTS", Xatom.CARDINAL)
        if extents is not None and len(extents.value) == 4:
            left, _, top, _ = (int(v) for v in extents.value)
            return x - left, y - top, width, height
        return x, y, width, height

    def is_mapped(self, xid: int) -> bool:
        try:
            return self._window(xid).get_attributes().map_state != X.IsUnmapped
        except xerror.BadWindow:
            return False

    # -- acting like a window manager --

    def send_delete(self, xid: int) -> None:
        """Asks a window to close with a WM_DELETE_WINDOW client message."""
        protocols = self.d.intern_atom("WM_PROTOCOLS")
        delete = self.d.intern_atom("WM_DELETE_WINDOW")
        msg = xevent.ClientMessage(window=self._window(xid), client_type=protocols,
                                   data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        self._window(xid).send_event(msg, event_mask=X.NoEventMask,
                                     onerror=xerror.CatchError(xerror.BadWindow))
        self.d.sync()

    def focus(self, xid: int, timeout: float = WAIT_TIMEOUT) -> None:
        """Gives a window the keyboard focus, as a window manager does on a click."""
        win = self._window(xid)
        deadline = time.monotonic() + timeout
        while True:
            # BadMatch while the window is not viewable yet: try again.
            win.set_input_focus(X.RevertToPointerRoot, X.CurrentTime,
                                onerror=xerror.CatchError(xerror.BadMatch, xerror.BadWindow))
            self.d.sync()
            focus = self.d.get_input_focus().focus
            if not isinstance(focus, int) and focus.id == xid:
                return
            if time.monotonic() >= deadline:
                raise HarnessError(f"window 0x{xid:x} did not take the keyboard focus")
            self.pump(POLL_INTERVAL)

    # -- pictures --

    def drawn(self, xid: int) -> bool:
        """Whether the program has drawn into the window: before it paints, the server shows a
        mapped window as its background colour alone; a painted dialog has text and buttons."""
        win = self._window(xid)
        try:
            g = win.get_geometry()
            data = bytes(win.get_image(0, 0, g.width, g.height, X.ZPixmap, ALL_PLANES).data)
        except (xerror.BadWindow, xerror.BadMatch, xerror.BadDrawable):
            return False  # not viewable yet, or gone
        pixel = data[:4]
        return data.count(pixel) != len(data) // 4

    def wait_drawn(self, xid: int, timeout: float = WAIT_TIMEOUT) -> float:
        """Waits until the window has been drawn; returns when it was first seen so
        (time.monotonic()) since it was last mapped."""
        self.pump()
        if xid not in self.first_seen_drawn:
            def drawn_or_gone():
                self.pump()
                if xid not in self.alive:
                    raise HarnessError(f"window 0x{xid:x} was destroyed before it was drawn")
                return self.drawn(xid)
            wait_until(drawn_or_gone, timeout, f"window 0x{xid:x} to be drawn")
            self.first_seen_drawn[xid] = time.monotonic()
        return self.first_seen_drawn[xid]

    def screenshot(self, xid: int) -> Screenshot:
        """The window's pixels (XGetImage of the window) as RGB."""
        win = self._window(xid)
        g = win.get_geometry()
        image = win.get_image(0, 0, g.width, g.height, X.ZPixmap, ALL_PLANES)
        return Screenshot(g.width, g.height, zpixmap_to_rgb(bytes(image.data), g.width, g.height))

    def screenshot_when(self, xid: int, check: Callable[[Screenshot], list[str]],
                        what: str) -> Screenshot:
        """Takes screenshots until check finds no faults in one; fails with the last faults."""
        faults: list[str] = []

        def good():
            nonlocal faults
            shot = self.screenshot(xid)
            faults = check(shot)
            return shot if not faults else None

        try:
            return wait_until(good, what=what)
        except HarnessError:
            shown = "; ".join(faults[:12])
            raise AssertionError(f"{what}: {len(faults)} faults, e.g. {shown}") from None


def zpixmap_to_rgb(data: bytes, width: int, height: int) -> bytes:
    """Converts a 24-bit-depth, 32-bits-per-pixel little-endian ZPixmap (BGRX) to packed RGB."""
    if len(data) < width * height * 4:
        raise HarnessError(f"unexpected image size {len(data)} for {width}x{height}")
    out = bytearray(width * height * 3)
    stride = len(data) // height if height else 0
    for y in range(height):
        row = data[y * stride:y * stride + width * 4]
        o = y * width * 3
        out[o + 0:o + width * 3:3] = row[2::4]
        out[o + 1:o + width * 3:3] = row[1::4]
        out[o + 2:o + width * 3:3] = row[0::4]
    return bytes(out)
