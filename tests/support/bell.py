"""The keyboard bell of a test's X server, heard through the X keyboard extension: a program's
gdk_window_beep (behind the toolkit's error bell) rings it with XkbBell, and the server tells
every client that asked for bell notices (XkbBellNotify), with no sound card needed."""

from __future__ import annotations

import time

from Xlib import display as xdisplay
from Xlib.protocol import rq

from .waiting import WAIT_TIMEOUT, HarnessError

# The extension's name, version, and the codes used here (XKBproto.h).
XKB_NAME = "XKEYBOARD"
XKB_VERSION = (1, 0)
XKB_USE_EXTENSION = 0
XKB_SELECT_EVENTS = 1
XKB_USE_CORE_KBD = 0x0100
XKB_BELL_NOTIFY = 8  # the xkbType of a bell notice
XKB_BELL_NOTIFY_MASK = 1 << XKB_BELL_NOTIFY


class _UseExtension(rq.ReplyRequest):
    _request = rq.Struct(rq.Card8("opcode"), rq.Opcode(XKB_USE_EXTENSION), rq.RequestLength(),
                         rq.Card16("wanted_major"), rq.Card16("wanted_minor"))
    _reply = rq.Struct(rq.ReplyCode(), rq.Bool("supported"), rq.Card16("sequence_number"),
                       rq.ReplyLength(), rq.Card16("server_major"), rq.Card16("server_minor"),
                       rq.Pad(20))


class _SelectEvents(rq.Request):
    _request = rq.Struct(rq.Card8("opcode"), rq.Opcode(XKB_SELECT_EVENTS), rq.RequestLength(),
                         rq.Card16("device_spec"), rq.Card16("affect_which"), rq.Card16("clear"),
                         rq.Card16("select_all"), rq.Card16("affect_map"), rq.Card16("map"))


class BellWatch:
    """Counts the bells rung on the display from the moment it is made."""

    def __init__(self, display_name: str):
        self.d = xdisplay.Display(display_name)
        ext = self.d.query_extension(XKB_NAME)
        if not ext.present:
            self.d.close()
            raise HarnessError(f"the X server {display_name} has no {XKB_NAME} extension")
        self.first_event = ext.first_event
        reply = _UseExtension(display=self.d.display, opcode=ext.major_opcode,
                              wanted_major=XKB_VERSION[0], wanted_minor=XKB_VERSION[1])
        if not reply.supported:
            self.d.close()
            raise HarnessError(f"{XKB_NAME} {XKB_VERSION} not supported")
        _SelectEvents(display=self.d.display, opcode=ext.major_opcode,
                      device_spec=XKB_USE_CORE_KBD, affect_which=XKB_BELL_NOTIFY_MASK, clear=0,
                      select_all=XKB_BELL_NOTIFY_MASK, affect_map=0, map=0)
        self.d.sync()
        self.rung = 0

    def count(self) -> int:
        """Bells rung so far."""
        self.d.sync()
        while self.d.pending_events():
            event = self.d.next_event()
            # An extension's event: its code, then the extension's own kind of event.
            if event.type == self.first_event and getattr(event, "detail", None) == XKB_BELL_NOTIFY:
                self.rung += 1
        return self.rung

    def wait_rung(self, at_least: int, timeout: float = WAIT_TIMEOUT) -> int:
        deadline = time.monotonic() + timeout
        while self.count() < at_least:
            if time.monotonic() >= deadline:
                raise HarnessError(f"{at_least} bells expected, {self.rung} rung")
            time.sleep(0.02)
        return self.rung

    def close(self) -> None:
        self.d.close()
