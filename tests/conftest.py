"""Fixtures that the end-to-end tests (tests/e2e) and the packaging tests (tests/packaging)
share: the options naming the build products under test and copies of them that every user can
run, the guard that the machine's own /etc/tulmar_version and /usr/bin/rirovazizar are left as
they were, a work folder and a private X server per test, and the launcher started in private
mount namespaces. The support code they use is the package tests/support."""

from __future__ import annotations

import os
import sys
from dataclasses import dataclass
from pathlib import Path

import pytest

# The tests' root folder, from which the support package is imported.
TESTS_DIR = Path(__file__).resolve().parent
if str(TESTS_DIR) not in sys.path:
    sys.path.insert(0, str(TESTS_DIR))

from support import failure_record, sandbox  # noqa: E402
from support.paths import DEFAULT_BUILD_DIR  # noqa: E402
from support.waiting import HarnessError  # noqa: E402
from support.window_manager import WindowManager  # noqa: E402
from support.xserver import XServer  # noqa: E402
from support.xwatch import XWatch  # noqa: E402


@dataclass(frozen=True)
class Product:
    """A build product the tests need: its options, its place in the build folder, what it is."""
    options: tuple[str, ...]
    in_build_dir: str
    what: str


# The option naming the build folder, where products not named by their own option are found.
BUILD_DIR_OPTION = "--build-dir"
# The variable that names the launcher under test when --binary does not: the installed
# package's tests (debian/tests) point it at /usr/bin/tulmarflashplayer.
PROGRAM_VARIABLE = "TULMAR_PROGRAM"
# Build products, by fixture name. The widget probe has a second spelling, the one the
# packaging tests are given.
PRODUCTS = {
    "binary": Product(("--binary",), "tulmarflashplayer", "the launcher under test"),
    "fake_player": Product(("--fake-player",), "tests/fake_player",
                           "the stand-in for the external player"),
    "probe": Product(("--probe", "--widget-probe"), "tests/libwidget_probe.so",
                     "the widget_probe GTK module"),
    "demo_player": Product(("--demo-player",), "demo/demo_player", "the demonstration player"),
    "a11y_probe": Product(("--a11y-probe",), "tests/liba11y_probe.so",
                          "the a11y_probe GTK module"),
}


def pytest_addoption(parser):
    group = parser.getgroup("tulmar", "the build products under test")
    group.addoption(BUILD_DIR_OPTION, dest="build_dir", default=None,
                    help=f"the CMake build folder (default: {DEFAULT_BUILD_DIR})")
    for dest, product in PRODUCTS.items():
        group.addoption(*product.options, dest=dest, default=None,
                        help=f"path of {product.what} (default: BUILD_DIR/{product.in_build_dir})")


def _build_dir(config) -> Path:
    value = config.getoption("build_dir")
    return Path(value).resolve() if value else DEFAULT_BUILD_DIR


def _product(config, dest: str) -> Path:
    product = PRODUCTS[dest]
    value = config.getoption(dest)
    if not value and dest == "binary":
        value = os.environ.get(PROGRAM_VARIABLE)
    path = Path(value) if value else _build_dir(config) / product.in_build_dir
    if not path.is_file():
        pytest.fail(f"{product.what} not found at {path}; build it or pass "
                    f"{product.options[0]}=PATH or {BUILD_DIR_OPTION}=PATH", pytrace=False)
    return path.resolve()


@pytest.fixture(scope="session")
def build_dir(pytestconfig) -> Path:
    path = _build_dir(pytestconfig)
    if not path.is_dir():
        pytest.fail(f"no build folder at {path}; pass {BUILD_DIR_OPTION}=PATH", pytrace=False)
    return path


@pytest.fixture(scope="session")
def programs_folder():
    """Where programs go that "nobody" could not reach in the build folder."""
    path = sandbox.make_workdir("tulmar-test-programs-")
    yield path
    sandbox.remove_workdir(path)


def _program(dest: str):
    """A session fixture: the build product `dest`, where every user can run it."""
    @pytest.fixture(scope="session", name=dest)
    def fixture(pytestconfig, programs_folder) -> Path:
        return sandbox.for_every_user(_product(pytestconfig, dest), programs_folder)
    return fixture


binary = _program("binary")
fake_player = _program("fake_player")
probe = _program("probe")
demo_player = _program("demo_player")
a11y_probe = _program("a11y_probe")


@pytest.fixture(scope="session")
def real_system_untouched():
    """The launcher runs in private namespaces only, which needs root; prove that the
    machine's own marker file and player stayed as they were."""
    if os.geteuid() != 0:
        pytest.skip("running the launcher in mount namespaces needs root")
    before = sandbox.real_system_state()
    yield
    after = sandbox.real_system_state()
    assert after == before, f"the machine's own files changed: {before} -> {after}"


@pytest.fixture
def workdir(request, real_system_untouched):
    """A work folder of the test's own, which every user may enter."""
    path = sandbox.make_workdir(f"tulmar-{request.path.parent.name}-")
    yield path
    sandbox.remove_workdir(path)


@pytest.fixture
def xft_dpi():
    """The desktop's font resolution (Xft.dpi) on the test's X server; None leaves it unset,
    so that the toolkit uses the screen's physical resolution."""
    return None


@pytest.fixture
def manager():
    """The window manager on the test's X server (a key of support.window_manager.MANAGERS),
    or None for none; a test runs under the table of them with
    support.window_manager.under_window_managers."""
    return None


@pytest.fixture
def xserver(workdir, xft_dpi, manager):
    """A fresh Xvfb for this test, with the test's window manager (none unless it asks). A
    manager that cannot start here skips the test with the reason."""
    server = XServer(workdir)
    if xft_dpi is not None:
        server.set_dpi(xft_dpi)
    running = None
    if manager is not None:
        try:
            running = WindowManager(manager, server.name, str(workdir / "wm-home"))
        except HarnessError as why:
            server.stop()
            pytest.skip(f"the window manager {manager} cannot start here: {why}")
    yield server
    if running is not None:
        running.stop()
    server.stop()


@pytest.fixture
def xwatch(xserver):
    """Watches the test's X server from before the program starts."""
    watch = XWatch(xserver.name)
    yield watch
    watch.close()


# Folders where failed tests kept their records, for the summary at the end of the run.
KEPT_FAILURES: list[str] = []


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    """Notes each phase's report on the test, so that its fixtures can see it failed."""
    outcome = yield
    report = outcome.get_result()
    setattr(item, f"report_{report.when}", report)


def pytest_terminal_summary(terminalreporter):
    if KEPT_FAILURES:
        terminalreporter.section("records kept by failed tests")
        for line in KEPT_FAILURES:
            terminalreporter.write_line(line)


def failed(request) -> bool:
    return any(getattr(request.node, f"report_{when}", None) is not None
               and getattr(request.node, f"report_{when}").failed for when in ("setup", "call"))


@pytest.fixture
def launch(request, binary, probe, xserver, xwatch, workdir):
    """Starts the launcher: launch(marker=..., args=..., user=..., player=..., env=...,
    setup=..., display=..., home_files=...), with a home as a desktop has it, which the launcher
    must leave as it found it (checked at the end). DISPLAY defaults to the test's X server. Every program started
    is killed with its process group when the test ends; when the test failed, what shows why
    (the screen, the windows, each run's standard error and widget trees) is kept first (see
    support/failure_record.py) and its folder named at the end of the run."""
    started: list[sandbox.Launched] = []

    def start(**kwargs) -> sandbox.Launched:
        kwargs.setdefault("display", xserver.name)
        launched = sandbox.start_launcher(binary, probe, workdir=workdir, **kwargs)
        started.append(launched)
        return launched

    yield start
    if failed(request):
        folder = failure_record.keep(request.node.nodeid, xwatch, started)
        KEPT_FAILURES.append(f"{request.node.nodeid}: {folder}")
    for launched in started:
        launched.kill()
    # The launcher keeps no state: whatever the test did, it leaves the user's home as it was.
    changed = {launched.pid: launched.home_changes() for launched in started}
    changed = {pid: changes for pid, changes in changed.items() if changes}
    if changed and not failed(request):
        pytest.fail(f"the launcher changed the user's home: {changed}", pytrace=False)
