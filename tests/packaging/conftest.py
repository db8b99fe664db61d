"""Fixtures of the packaging tests only: the Debian packages made by scripts/package.sh, the
package unpacked into a scratch root, the SWF file the build writes for trying the launcher, and
the desktop resolution of their X servers. The
shared fixtures (build products, X server, the guard of the machine's own files) are in
tests/conftest.py."""

from __future__ import annotations

import os
from pathlib import Path

import pytest

from package_build import build_package
from support.sandbox import for_every_user
from support.tools import run_tool

# The desktop's font resolution of the tests that run the launcher: the design resolution.
DESKTOP_DPI = 96
# Where the build writes the SWF file that scripts/try-it.sh offers (demo/CMakeLists.txt).
DEMO_SWF_IN_BUILD = "demo/tulmar-demo.swf"
# The folder of a package already made by scripts/package.sh (CI makes it once, first); without
# it the tests make their own.
DEB_DIR_VARIABLE = "TULMAR_DEB_DIR"


@pytest.fixture
def xft_dpi():
    return DESKTOP_DPI


@pytest.fixture(scope="session")
def deb_dir(tmp_path_factory) -> Path:
    """The folder with everything scripts/package.sh made: the packages, the source package,
    .buildinfo and .changes."""
    given = os.environ.get(DEB_DIR_VARIABLE)
    if given:
        return Path(given).resolve()
    out = tmp_path_factory.mktemp("deb")
    build_package(out, env={"DEB_BUILD_OPTIONS": "nocheck"})
    return out


@pytest.fixture(scope="session")
def deb(deb_dir) -> Path:
    """The launcher's binary package."""
    arch = run_tool(["dpkg", "--print-architecture"]).stdout.strip()
    debs = list(deb_dir.glob(f"tulmarflashplayer_*_{arch}.deb"))
    assert len(debs) == 1, (deb_dir, debs)
    return debs[0]


@pytest.fixture(scope="session")
def installed(deb, tmp_path_factory) -> Path:
    """A scratch root with the package's files unpacked into it (dpkg -x)."""
    root = tmp_path_factory.mktemp("root")
    result = run_tool(["dpkg", "-x", deb, root])
    assert result.returncode == 0, result.stderr
    return root


@pytest.fixture(scope="session")
def demo_swf(build_dir, programs_folder) -> Path:
    """The SWF file the build writes for trying the launcher, where every user can read it."""
    path = build_dir / DEMO_SWF_IN_BUILD
    if not path.is_file():
        pytest.fail(f"no demonstration SWF file at {path}; build the target demo_swf",
                    pytrace=False)
    return for_every_user(path, programs_folder, DEMO_SWF_IN_BUILD, mode=0o004)
