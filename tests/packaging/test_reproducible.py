"""Two builds of the same source give the same packages, byte for byte: the package made for the
other packaging tests (scripts/package.sh from a copy of the tree in one temporary folder) and a
second one made here from a copy in another folder, deeper and of another name, later, with
another umask, time zone and locale, and without the build tests (on every core). On a
difference the test names it: diffoscope's report where diffoscope is installed, else the
differing members of the two packages' file trees and control archives."""

from __future__ import annotations

import hashlib
import io
import os
import shutil
import subprocess
import tarfile
from pathlib import Path

from package_build import build_package

# What the second build varies, besides the folder and the time.
VARIED_UMASK = 0o002
VARIED_ENVIRONMENT = {"TZ": "Asia/Vladivostok", "LC_ALL": "C", "LANG": "C",
                      "DEB_BUILD_OPTIONS": f"nocheck parallel={os.cpu_count() or 1}"}
# Longest time diffoscope may take to explain a difference, in seconds.
DIFFOSCOPE_TIMEOUT = 600


def members(deb: Path, part: str) -> dict[str, str]:
    """Name -> a digest of each member's metadata and bytes, of the package's file tree
    (part "fsys") or control archive (part "ctrl")."""
    option = "--fsys-tarfile" if part == "fsys" else "--ctrl-tarfile"
    data = subprocess.run(["dpkg-deb", option, deb], capture_output=True, check=True).stdout
    found = {}
    with tarfile.open(fileobj=io.BytesIO(data)) as tar:
        for info in tar:
            body = tar.extractfile(info).read() if info.isfile() else b""
            meta = f"{info.mode:o} {info.uid}:{info.gid} {info.uname}:{info.gname} {info.mtime}"
            found[f"{part}:{info.name}"] = meta + " " + hashlib.sha256(body).hexdigest()
    return found


def explain(first: Path, second: Path) -> str:
    if shutil.which("diffoscope"):
        result = subprocess.run(["diffoscope", "--text", "-", first, second],
                                capture_output=True, text=True, timeout=DIFFOSCOPE_TIMEOUT)
        return result.stdout[-20000:] + result.stderr[-2000:]
    lines = []
    for part in ("ctrl", "fsys"):
        a, b = members(first, part), members(second, part)
        for name in sorted(set(a) | set(b)):
            if a.get(name) != b.get(name):
                lines.append(f"{name}: {a.get(name)} != {b.get(name)}")
    return "\n".join(lines) or "the archives differ outside their members (ar or compression)"


def test_a_second_build_elsewhere_later_gives_identical_packages(deb_dir, tmp_path):
    # No white space: dpkg-buildflags leaves -ffile-prefix-map out for such a path, and
    # scripts/package.sh refuses it.
    elsewhere = tmp_path / "a-much-longer-folder-name" / "for-the-second-build"
    elsewhere.mkdir(parents=True)
    out = tmp_path / "out"
    build_package(out, env={**VARIED_ENVIRONMENT, "TMPDIR": str(elsewhere)}, umask=VARIED_UMASK)
    first = sorted(p.name for p in deb_dir.glob("*.deb"))
    second = sorted(p.name for p in out.glob("*.deb"))
    # The launcher's package and its debugging symbols.
    assert len(first) == 2 and first == second, (first, second)
    different = [name for name in first
                 if (deb_dir / name).read_bytes() != (out / name).read_bytes()]
    assert not different, "\n\n".join(f"{name}:\n{explain(deb_dir / name, out / name)}"
                                      for name in different)
