"""Decoding the text of X window properties (WM_NAME and the like) by their type."""

from __future__ import annotations

# COMPOUND_TEXT designations of 96-character sets into the right half (ESC - F), by F.
COMPOUND_TEXT_GR_SETS = {
    b"A": "iso8859-1", b"B": "iso8859-2", b"C": "iso8859-3", b"D": "iso8859-4",
    b"F": "iso8859-7", b"G": "iso8859-6", b"H": "iso8859-8", b"L": "iso8859-5",
    b"M": "iso8859-9",
}
# Property types of text, by the name of their atom.
UTF8_STRING = "UTF8_STRING"
COMPOUND_TEXT = "COMPOUND_TEXT"


def decode_text_property(raw: bytes, type_name: str) -> str:
    """The text of a property of type UTF8_STRING, COMPOUND_TEXT or (any other) STRING,
    which is Latin-1."""
    if type_name == UTF8_STRING:
        return raw.decode("utf-8", "replace")
    if type_name == COMPOUND_TEXT:
        return decode_compound_text(raw)
    return raw.decode("latin-1")


def decode_compound_text(raw: bytes) -> str:
    """Decodes the COMPOUND_TEXT that Xlib makes of a title: ASCII on the left half, ISO 8859
    sets designated to the right half (ESC - F) and UTF-8 segments (ESC % G ... ESC % @).
    Other sets come out as U+FFFD."""
    out = []
    gr = "iso8859-1"
    i = 0
    while i < len(raw):
        if raw.startswith(b"\x1b%G", i):
            end = raw.find(b"\x1b%@", i + 3)
            end = len(raw) if end < 0 else end
            out.append(raw[i + 3:end].decode("utf-8", "replace"))
            i = end + 3
        elif raw.startswith(b"\x1b-", i) and i + 2 < len(raw):
            gr = COMPOUND_TEXT_GR_SETS.get(raw[i + 2:i + 3], "")
            i += 3
        elif raw.startswith(b"\x1b(B", i):
            i += 3
        elif raw[i] == 0x1B:
            out.append("\ufffd")
            i += 1
        elif raw[i] < 0x80:
            out.append(chr(raw[i]))
            i += 1
        else:
            out.append(bytes([raw[i]]).decode(gr, "replace") if gr else "\ufffd")
            i += 1
    return "".join(out)
