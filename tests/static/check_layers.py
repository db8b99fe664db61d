#!/usr/bin/python3
"""Checks the layering of the component library: every file of a layer includes only headers
of its own layer and of the layers below it, and only the outside libraries its layer may use.

    check_layers.py COMPONENTS_DIR     the check; exits with status 1 and lists every violation
    check_layers.py --self-test        runs the check on a small tree with known violations

The layers, lowest first, are the folders of COMPONENTS_DIR; the launcher's own headers in src/
(beside COMPONENTS_DIR) stand above them all. A quoted or angled #include is taken as a project
header when a layer (or src/) holds a file of that name, looked up as the compiler would: next to
the including file first, then in each layer's folder.
"""

from __future__ import annotations

import re
import sys
import tempfile
from pathlib import Path

# The layers, lowest first.
LAYERS = ["base", "data", "widgets", "app"]
# What stands above every layer: the launcher, which none of them may know.
LAUNCHER = "src"
# Outside headers each layer may not include, by the start of their include path. Base is plain
# C++ and POSIX; data adds GLib and GdkPixbuf; the toolkit (GTK, GDK and the libraries that come
# with it) starts with widgets.
TOOLKIT = ("gtk/", "gdk/", "pango/", "cairo", "atk/")
GLIB = ("glib.h", "glib/", "glib-object.h", "gobject/", "gio/", "gmodule.h", "gdk-pixbuf/")
FORBIDDEN_OUTSIDE = {
    "base": GLIB + TOOLKIT,
    "data": TOOLKIT,
}
# Files whose includes are checked.
SOURCE_SUFFIXES = {".h", ".cpp"}
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def owner_layer(header: str, including: Path, components: Path) -> str | None:
    """The layer (or LAUNCHER) that holds the header an #include names, or None for an outside
    header."""
    candidates = [including.parent / header] + [components / layer / header for layer in LAYERS]
    for candidate in candidates:
        if candidate.is_file():
            folder = candidate.resolve().parent
            for layer in LAYERS:
                if folder == (components / layer).resolve():
                    return layer
    if (components.parent / LAUNCHER / header).is_file():
        return LAUNCHER
    return None


def rank(layer: str) -> int:
    return LAYERS.index(layer) if layer in LAYERS else len(LAYERS)


def violations(components: Path) -> list[str]:
    """Every include that runs upward or reaches a library its layer may not use, as
    "path:line: text"."""
    found = []
    for layer in LAYERS:
        for path in sorted((components / layer).rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES:
                continue
            lines = path.read_text(encoding="utf-8", errors="replace").splitlines()
            for number, line in enumerate(lines, start=1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                header = match.group(2).strip()
                where = f"{path.relative_to(components.parent)}:{number}"
                owner = owner_layer(header, path, components)
                if owner is not None:
                    if rank(owner) > rank(layer):
                        found.append(f"{where}: {layer} includes {header} of {owner}, a layer "
                                     f"above it")
                elif header.startswith(FORBIDDEN_OUTSIDE.get(layer, ())):
                    found.append(f"{where}: {layer} includes <{header}>, a library it may not use")
    return found


def check(components: Path) -> int:
    missing = [layer for layer in LAYERS if not (components / layer).is_dir()]
    if missing:
        print(f"check_layers: {components} has no layer folder {', '.join(missing)}")
        return 1
    found = violations(components)
    for line in found:
        print(line)
    if found:
        print(f"check_layers: {len(found)} include(s) break the layering")
        return 1
    return 0


# A tree for the self-test: each file with the violations it must be found to have (by line).
SELF_TEST_FILES = {
    "components/base/plain.h": ('#include <string>\n#include "arith.h"\n', []),
    "components/base/arith.h": ('#include <glib.h>\n#include "form.h"\n#include <vector>\n',
                                [1, 2]),
    "components/base/arith.cpp": ('#include "arith.h"\n  #  include <gio/gio.h>\n'
                                  '// #include "form.h"\n#include "unit1.h"\n', [2, 4]),
    "components/data/reader.h": ('#include <glib.h>\n#include <gdk-pixbuf/gdk-pixbuf.h>\n'
                                 '#include "plain.h"\n#include <gtk/gtk.h>\n#include <gdk/gdkx.h>\n'
                                 '#include "../widgets/form.h"\n', [4, 5, 6]),
    "components/widgets/form.h": ('#include <gtk/gtk.h>\n#include "reader.h"\n'
                                  '#include "loader.h"\n', [3]),
    "components/app/loader.h": ('#include "form.h"\n#include "plain.h"\n#include <gtk/gtk.h>\n',
                                []),
    "src/unit1.h": ('#include "loader.h"\n', []),
}


def self_test() -> int:
    with tempfile.TemporaryDirectory() as folder:
        root = Path(folder)
        expected = set()
        for name, (text, lines) in SELF_TEST_FILES.items():
            path = root / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text, encoding="utf-8")
            expected |= {f"{name}:{line}" for line in lines}
        found = {v.split(": ", 1)[0] for v in violations(root / "components")}
    if found != expected:
        print(f"check_layers self-test: missed {sorted(expected - found)}, "
              f"wrongly found {sorted(found - expected)}")
        return 1
    return 0


def main(argv: list[str]) -> int:
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) != 2:
        print(__doc__)
        return 2
    return check(Path(argv[1]))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
