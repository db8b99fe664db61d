"""Fixtures of the packaging tests: the build products under test, the Debian package made from
the build folder, the package unpacked into a scratch root, and (for the tests that run the
launcher) a private X server and a guard that the machine's own /etc/tulmar_version and
/usr/bin/rirovazizar are left as they were. The end-to-end harness is shared, read-only."""

from __future__ import annotations

import os
import subprocess
import sys
from pathlib import Path

import pytest

# The repository's root folder.
REPO_DIR = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO_DIR / "tests" / "e2e"))

import harness  # noqa: E402

# Build products the tests may need, by option.
PRODUCTS = {
    "build_dir": ("--build-dir", "the CMake build folder (with CPackConfig.cmake)"),
    "binary": ("--binary", "the launcher"),
    "demo_player": ("--demo-player", "the demonstration player"),
    "a11y_probe": ("--a11y-probe", "the a11y_probe GTK module"),
    "widget_probe": ("--widget-probe", "the widget_probe GTK module"),
}
# Longest time any packaging tool (cpack, lintian, dpkg) may take, in seconds.
TOOL_TIMEOUT = 300


def pytest_addoption(parser):
    group = parser.getgroup("tulmar-packaging")
    for dest, (option, what) in PRODUCTS.items():
        group.addoption(option, dest=dest, default=None, help=f"path of {what}")


def _product(config, dest: str) -> Path:
    option, what = PRODUCTS[dest]
    value = config.getoption(dest)
    if not value:
        pytest.fail(f"{what} not given: pass {option}=PATH", pytrace=False)
    path = Path(value).resolve()
    if not path.exists():
        pytest.fail(f"{what} not found at {path}", pytrace=False)
    return path


@pytest.fixture(scope="session")
def build_dir(pytestconfig) -> Path:
    return _product(pytestconfig, "build_dir")


@pytest.fixture(scope="session")
def programs_folder():
    """Where programs go that "nobody" could not reach in the build folder."""
    path = harness.make_workdir("tulmar-packaging-programs-")
    yield path
    harness.remove_workdir(path)


@pytest.fixture(scope="session")
def binary(pytestconfig, programs_folder) -> Path:
    return harness.for_every_user(_product(pytestconfig, "binary"), programs_folder)


@pytest.fixture(scope="session")
def demo_player(pytestconfig, programs_folder) -> Path:
    return harness.for_every_user(_product(pytestconfig, "demo_player"), programs_folder)


@pytest.fixture(scope="session")
def a11y_probe(pytestconfig, programs_folder) -> Path:
    return harness.for_every_user(_product(pytestconfig, "a11y_probe"), programs_folder)


@pytest.fixture(scope="session")
def widget_probe(pytestconfig, programs_folder) -> Path:
    return harness.for_every_user(_product(pytestconfig, "widget_probe"), programs_folder)


def run_tool(argv: list, **kwargs) -> subprocess.CompletedProcess:
    """Runs a tool to its end and returns its result; output is text, nothing is checked."""
    return subprocess.run([str(a) for a in argv], capture_output=True, text=True,
                          timeout=TOOL_TIMEOUT, **kwargs)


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


@pytest.fixture(scope="session")
def real_system_untouched():
    """The launcher runs in private namespaces only; prove that the machine's own marker file
    and player stayed as they were."""
    if os.geteuid() != 0:
        pytest.skip("running the launcher in mount namespaces needs root")
    before = harness.real_system_state()
    yield
    after = harness.real_system_state()
    assert after == before, f"the machine's own files changed: {before} -> {after}"


@pytest.fixture
def workdir(real_system_untouched):
    path = harness.make_workdir("tulmar-packaging-")
    yield path
    harness.remove_workdir(path)


@pytest.fixture
def xserver(workdir):
    """A fresh Xvfb, without a window manager, at 96 dots per inch."""
    server = harness.XServer(workdir)
    server.set_dpi(96)
    yield server
    server.stop()


@pytest.fixture
def xwatch(xserver):
    watch = harness.XWatch(xserver.name)
    yield watch
    watch.close()
