#!/usr/bin/python3
"""Checks that no file of the component library names a header by a path that reaches around
the layers' include folders: one that climbs out of a folder ("../widgets/form.h") or an
absolute one.

    check_layers.py COMPONENTS_DIR     the check; exits with status 1 and lists every such include
    check_layers.py --self-test        runs the check on a small tree with known violations

The build enforces the layering itself: each layer is compiled seeing only its own folder, the
folders of the layers below it and the outside libraries it may use, and each header is compiled
on its own in the same way (components/CMakeLists.txt). A path written into the #include gets
round that, as the compiler then looks next to the including file or at the path as given.
"""

from __future__ import annotations

import re
import sys
import tempfile
from pathlib import Path, PurePosixPath

SOURCE_SUFFIXES = {".h", ".cpp"}
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')


def reaches_around(header: str) -> bool:
    path = PurePosixPath(header.strip())
    return path.is_absolute() or ".." in path.parts


def violations(components: Path) -> list[str]:
    """Every include by a climbing or absolute path, as "path:line: text"."""
    found = []
    for path in sorted(components.rglob("*")):
        if path.suffix not in SOURCE_SUFFIXES:
            continue
        lines = path.read_text(encoding="utf-8", errors="replace").splitlines()
        for number, line in enumerate(lines, start=1):
            match = INCLUDE.match(line)
            if match and reaches_around(match.group(1)):
                found.append(f"{path.relative_to(components.parent)}:{number}: includes "
                             f"{match.group(1)} by a path around the layers' include folders")
    return found


def check(components: Path) -> int:
    if not components.is_dir():
        print(f"check_layers: no folder {components}")
        return 1
    found = violations(components)
    for line in found:
        print(line)
    if found:
        print(f"check_layers: {len(found)} include(s) name a header by its path; name it by its "
              f"file name alone")
        return 1
    return 0


# A tree for the self-test: each file with the lines the check must find in it.
SELF_TEST_FILES = {
    "components/base/plain.h": ('#include <string>\n#include "arith.h"\n#include <sys/stat.h>\n'
                                '#include <gdk-pixbuf/gdk-pixbuf.h>\n', []),
    "components/base/arith.cpp": ('#include "../widgets/form.h"\n  #  include <../app/loader.h>\n'
                                  '// #include "../widgets/form.h"\n#include "sub/../x.h"\n',
                                  [1, 2, 4]),
    "components/data/reader.h": ('#include "/usr/include/gtk-2.0/gtk/gtk.h"\n'
                                 '#include </work/components/app/loader.h>\n#include "..x.h"\n',
                                 [1, 2]),
    "components/app/loader.h": ('#include "../../src/unit1.h"\n#include "form.h"\n', [1]),
    "components/app/notes.txt": ('#include "../../src/unit1.h"\n', []),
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
