"""Fixtures of the end-to-end tests only: they all need root and the machine's own files
untouched, and the tests of the file chooser start the launcher on a fixture tree under /home.
The shared fixtures (programs, X server, launch) are in tests/conftest.py."""

from __future__ import annotations

import os
from pathlib import Path

import pytest

from support import sandbox
from support.home_tree import HomeTree
from support.session import Session


@pytest.fixture(scope="session", autouse=True)
def as_root_with_the_real_system_untouched(request):
    """The tests change /etc and /usr/bin only inside private namespaces; prove it. Without
    root none of them can run, and the run stops at once."""
    if os.geteuid() != 0:
        pytest.exit("the end-to-end tests need root (mount namespaces, overlays)", returncode=4)
    request.getfixturevalue("real_system_untouched")


# Programs on the component library that the tests build beside the launcher, each found
# through the environment variable CTest sets, else at its place in the build folder:
# tests/fixtures/failing_app.cpp, whose handlers fail on purpose,
# tests/fixtures/label_paint.cpp, which compares labels laid out ahead and at the paint, and
# tests/fixtures/thread_probe.c, preloaded to record who starts each thread.
def _test_program(request, variable: str, in_build_dir: str) -> Path:
    named = os.environ.get(variable)
    path = Path(named) if named else request.getfixturevalue("build_dir") / in_build_dir
    if not path.is_file():
        pytest.fail(f"{path} not built", pytrace=False)
    return path


@pytest.fixture(scope="session")
def failing_app_program(request) -> Path:
    return _test_program(request, "FAILING_APP", "tests/failing_app")


@pytest.fixture(scope="session")
def label_paint_program(request) -> Path:
    return _test_program(request, "LABEL_PAINT", "tests/label_paint")


@pytest.fixture(scope="session")
def thread_probe_library(request) -> Path:
    return _test_program(request, "THREAD_PROBE", "tests/libthread_probe.so")


# The library of time faults (tests/fixtures/time_faults.c), preloaded into the X server and
# the launcher by the tests of a server clock past 2^31 ms and of late answers.
TIME_FAULTS_OPTION = "--time-faults"
TIME_FAULTS_IN_BUILD_DIR = "tests/libtime_faults.so"


def pytest_addoption(parser):
    parser.addoption(TIME_FAULTS_OPTION, dest="time_faults", default=None,
                     help=f"path of the time-fault library (default: BUILD_DIR/"
                          f"{TIME_FAULTS_IN_BUILD_DIR})")


@pytest.fixture(scope="session")
def time_faults(request, pytestconfig, programs_folder) -> Path:
    """The time-fault library where every user can load it; the tests that need it skip
    where it was not built (the installed package's tests build only the helpers they name)."""
    named = pytestconfig.getoption("time_faults")
    path = Path(named) if named else request.getfixturevalue("build_dir") / TIME_FAULTS_IN_BUILD_DIR
    if not path.is_file():
        pytest.skip(f"the time-fault library is not built ({path}): "
                    f"cmake --build BUILD --target time_faults")
    return sandbox.for_every_user(path.resolve(), programs_folder)


@pytest.fixture
def tree(workdir) -> HomeTree:
    """The fixture tree that the launcher sees as /home."""
    return HomeTree(workdir)


@pytest.fixture
def start(launch, xwatch, xserver, workdir, tree, fake_player):
    """start(player=True, stay=False, setup="", home_files=None): the launcher on the test's
    tree with the stand-in player (or none), main window up."""
    def run(player: bool = True, stay: bool = False, setup: str = "",
            home_files=None) -> Session:
        return Session(launch, xwatch, xserver.name, workdir, tree,
                       fake_player if player else None, stay=stay, setup=setup,
                       home_files=home_files)
    return run
