"""The main window's layout at each desktop resolution, read from the table that the unit tests
share (tests/data/main_window_layout.tsv): tab-separated columns ppi (the Xft.dpi, possibly with
a fraction); client width, height; banner, button and credit box as left, top, width, height;
top spacing; the credit line's font height in pixels. The first line that is neither blank nor
a comment ('#') names the columns."""

from __future__ import annotations

from dataclasses import dataclass
from functools import lru_cache
from pathlib import Path
from typing import Iterable, NamedTuple, Union

from .artwork import BANNER_SIZE
from .paths import DATA_DIR

# The shared layout table.
LAYOUT_TABLE = DATA_DIR / "main_window_layout.tsv"
# Columns of a row: ppi, client w/h, three rectangles of four, top spacing, label font px.
COLUMNS = 1 + 2 + 3 * 4 + 1 + 1
# Marks a comment line.
COMMENT = "#"

# A resolution as the table gives it: whole pixels per inch, or with a fraction.
Ppi = Union[int, float]


class Rect(NamedTuple):
    """A rectangle in window coordinates; right and bottom are exclusive."""
    x: int
    y: int
    w: int
    h: int

    @property
    def right(self) -> int:
        return self.x + self.w

    @property
    def bottom(self) -> int:
        return self.y + self.h

    def contains(self, x: int, y: int) -> bool:
        return self.x <= x < self.right and self.y <= y < self.bottom

    def points(self) -> Iterable[tuple[int, int]]:
        for y in range(self.y, self.bottom):
            for x in range(self.x, self.right):
                yield x, y

    def centre(self) -> tuple[int, int]:
        return self.x + self.w // 2, self.y + self.h // 2


@dataclass(frozen=True)
class Layout:
    """Where the main window's parts are at one screen resolution."""
    client: tuple[int, int]  # width, height of the client area (= the X window)
    image: Rect              # the banner control
    button: Rect             # the open button
    label: Rect              # the credit line's box
    top_spacing: int         # space above the banner (and between banner and button)
    label_font: int          # the credit line's character height in pixels

    def picture(self) -> Rect:
        """The part of the banner control that the unscaled picture covers."""
        return Rect(self.image.x, self.image.y, min(self.image.w, BANNER_SIZE[0]),
                    min(self.image.h, BANNER_SIZE[1]))

    def in_a_control(self, x: int, y: int) -> bool:
        return any(r.contains(x, y) for r in (self.image, self.button, self.label))


def parse_ppi(text: str) -> Ppi:
    """A resolution: an integer when it is whole, so that Xft.dpi is set as written."""
    return int(text) if text.isdigit() else float(text)


def parse_row(fields: list[str], where: str) -> tuple[Ppi, Layout]:
    """The resolution and the layout of one row of the table."""
    if len(fields) != COLUMNS:
        raise ValueError(f"{where}: {len(fields)} columns, expected {COLUMNS}")
    try:
        ppi = parse_ppi(fields[0])
        v = [int(f) for f in fields[1:]]
    except ValueError:
        raise ValueError(f"{where}: a column is not a number: {fields}") from None
    return ppi, Layout((v[0], v[1]), Rect(*v[2:6]), Rect(*v[6:10]), Rect(*v[10:14]),
                       v[14], v[15])


def read_layouts(path: Path) -> dict[Ppi, Layout]:
    """Every row of a layout table, by resolution, in the table's order."""
    rows = [(number, [f.strip() for f in line.split("\t")])
            for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), start=1)
            if line.strip() and not line.lstrip().startswith(COMMENT)]
    if len(rows) < 2:
        raise ValueError(f"{path} holds no layout after its header line")
    layouts: dict[Ppi, Layout] = {}
    for number, fields in rows[1:]:  # the first line names the columns
        ppi, layout = parse_row(fields, f"{path}:{number}")
        if ppi in layouts:
            raise ValueError(f"{path}:{number}: a second row for {ppi} ppi")
        layouts[ppi] = layout
    return layouts


@lru_cache(maxsize=None)
def layouts() -> dict[Ppi, Layout]:
    """The shared table's layouts, by resolution."""
    return read_layouts(LAYOUT_TABLE)
