"""Fixtures of the end-to-end tests: the programs under test, a private X server per test,
the launcher started in private mount namespaces, and a guard that the machine's own
/etc/tulmar_version and /usr/bin/rirovazizar are left as they were."""

from __future__ import annotations

import os
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent))

import harness  # noqa: E402

# The repository's default build folder, used when an option is not given.
DEFAULT_BUILD_DIR = Path(__file__).resolve().parents[2] / "build"
# Build products the tests need, by option, with their place in the default build folder.
BUILD_PRODUCTS = {
    "binary": ("--binary", "tulmarflashplayer", "the launcher under test"),
    "fake_player": ("--fake-player", "tests/fake_player", "the stand-in for the external player"),
    "probe": ("--probe", "tests/libwidget_probe.so", "the widget_probe GTK module"),
}


def pytest_addoption(parser):
    group = parser.getgroup("tulmar-e2e")
    for dest, (option, default_path, what) in BUILD_PRODUCTS.items():
        group.addoption(option, dest=dest, default=None,
                        help=f"path of {what} (default: {DEFAULT_BUILD_DIR / default_path})")


def _product(config, dest: str) -> Path:
    option, default_path, what = BUILD_PRODUCTS[dest]
    value = config.getoption(dest)
    path = Path(value) if value else DEFAULT_BUILD_DIR / default_path
    if not path.is_file():
        pytest.fail(f"{what} not found at {path}; build it or pass {option}=PATH", pytrace=False)
    return path.resolve()


@pytest.fixture(scope="session")
def programs_folder():
    """Where programs go that "nobody" could not reach in the build folder."""
    path = harness.make_workdir("tulmar-e2e-programs-")
    yield path
    harness.remove_workdir(path)


@pytest.fixture(scope="session")
def binary(pytestconfig, programs_folder) -> Path:
    return harness.for_every_user(_product(pytestconfig, "binary"), programs_folder)


@pytest.fixture(scope="session")
def fake_player(pytestconfig, programs_folder) -> Path:
    return harness.for_every_user(_product(pytestconfig, "fake_player"), programs_folder)


@pytest.fixture(scope="session")
def probe(pytestconfig, programs_folder) -> Path:
    return harness.for_every_user(_product(pytestconfig, "probe"), programs_folder)


@pytest.fixture(scope="session", autouse=True)
def real_system_untouched():
    """The tests change /etc and /usr/bin only inside private namespaces; prove it."""
    if os.geteuid() != 0:
        pytest.exit("the end-to-end tests need root (mount namespaces, overlays)", returncode=4)
    before = harness.real_system_state()
    yield
    after = harness.real_system_state()
    assert after == before, f"the machine's own files changed: {before} -> {after}"


@pytest.fixture
def workdir():
    path = harness.make_workdir()
    yield path
    harness.remove_workdir(path)


@pytest.fixture
def xserver(workdir):
    """A fresh Xvfb for this test, without a window manager."""
    server = harness.XServer(workdir)
    yield server
    server.stop()


@pytest.fixture
def xwatch(xserver):
    """Watches the test's X server from before the program starts."""
    watch = harness.XWatch(xserver.name)
    yield watch
    watch.close()


@pytest.fixture
def launch(binary, probe, xserver, xwatch, workdir):
    """Starts the launcher: launch(marker=..., args=..., user=..., player=..., env=...,
    setup=..., display=...). DISPLAY defaults to the test's X server. Every program started
    is killed with its process group when the test ends."""
    started: list[harness.Launched] = []

    def start(**kwargs) -> harness.Launched:
        kwargs.setdefault("display", xserver.name)
        launched = harness.start_launcher(binary, probe, workdir=workdir, **kwargs)
        started.append(launched)
        return launched

    yield start
    for launched in started:
        launched.kill()
