"""Fixtures of the packaging tests only: the Debian package made from the build folder, the
package unpacked into a scratch root, and the desktop resolution of their X servers. The
shared fixtures (build products, X server, the guard of the machine's own files) are in
tests/conftest.py."""

from __future__ import annotations

from pathlib import Path

import pytest

from support.tools import run_tool

# The desktop's font resolution of the tests that run the launcher: the design resolution.
DESKTOP_DPI = 96


@pytest.fixture
def xft_dpi():
    return DESKTOP_DPI


@pytest.fixture(scope="session")
def deb(build_dir, tmp_path_factory) -> Path:
    """The Debian package, made by CPack from the build folder into a folder of its own."""
    out = tmp_path_factory.mktemp("deb")
    result = run_tool(["cpack", "-G", "DEB", "--config", build_dir / "CPackConfig.cmake",
                       "-B", out])
    assert result.returncode == 0, result.stdout + result.stderr
    debs = list(out.glob("*.deb"))
    assert len(debs) == 1, (debs, result.stdout)
    return debs[0]


@pytest.fixture(scope="session")
def installed(deb, tmp_path_factory) -> Path:
    """A scratch root with the package's files unpacked into it (dpkg -x)."""
    root = tmp_path_factory.mktemp("root")
    result = run_tool(["dpkg", "-x", deb, root])
    assert result.returncode == 0, result.stderr
    return root
