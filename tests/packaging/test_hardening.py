"""The launcher is built hardened the way Debian builds its packages, in the build folder (by the
project's own flags) and as packaged (stripped; by dpkg-buildflags' flags alone): devscripts'
hardening-check finds a position-independent executable, a stack protector, checked (fortified)
functions, read-only relocations and immediate binding. One check it does not make is made
here: the stack is not executable. And with its hardening turned off, as the package's build
does, CMake adds no flag of its own over those the build is given."""

from __future__ import annotations

import json
import os
import re
import subprocess
from pathlib import Path

import pytest

from support.paths import REPO_DIR
from support.tools import run_tool

# Checks of hardening-check that Debian 12's build flags do not ask for: control-flow protection
# (-fcf-protection), not even with hardening=+all, which the package's build asks for. Stack
# clash protection is reported as "unknown" when the program has no large stack frames, which
# does not fail.
NOT_REQUIRED = ["--nocfprotection"]
# The lines hardening-check must report as met.
REQUIRED = ["Position Independent Executable", "Stack protected", "Fortify Source functions",
            "Read-only relocations", "Immediate binding"]


@pytest.fixture(params=["built", "packaged"])
def program(request, binary, installed) -> Path:
    return binary if request.param == "built" else installed / "usr/bin/tulmarflashplayer"


def test_hardening_check_finds_every_feature(program):
    result = run_tool(["hardening-check", *NOT_REQUIRED, program])
    assert result.returncode == 0, result.stdout + result.stderr
    for feature in REQUIRED:
        assert re.search(rf"^ {re.escape(feature)}: yes", result.stdout, re.MULTILINE), \
            result.stdout


def test_stack_is_not_executable(program):
    result = run_tool(["readelf", "-W", "-l", program])
    assert result.returncode == 0, result.stderr
    stack = [line.split() for line in result.stdout.splitlines()
             if line.split()[:1] == ["GNU_STACK"]]
    assert len(stack) == 1, result.stdout
    flags = "".join(f for f in stack[0][6:-1] if re.fullmatch(r"[RWE]+", f))
    assert "E" not in flags, stack


# The flags of a build that dpkg-buildflags decides: stack protector, fortify level,
# position-independent executable, read-only relocations, immediate binding.
HARDENING_FLAG = re.compile(r"(?<!\S)(-fstack-protector\S*|-[UD]_FORTIFY_SOURCE\S*|-fPIE|-pie|"
                            r"\S*relro\S*|\S*-z,now\S*)(?!\S)")
# What a package build might ask for, unlike the project's own choice: CMake must keep it as is.
PACKAGE_FLAGS = "-O2 -fstack-protector-all -D_FORTIFY_SOURCE=3"
PACKAGE_LDFLAGS = "-Wl,-z,relro"
# Longest time configuring the project may take, in seconds.
CONFIGURE_TIMEOUT = 300


def test_without_its_hardening_cmake_adds_nothing_over_the_package_flags(tmp_path):
    # As the package's build configures it (debian/rules): HARDENING off, the build type None.
    build = tmp_path / "build"
    env = {**os.environ, "CFLAGS": PACKAGE_FLAGS, "CXXFLAGS": PACKAGE_FLAGS,
           "LDFLAGS": PACKAGE_LDFLAGS}
    result = subprocess.run(["cmake", "-S", REPO_DIR, "-B", build, "-DHARDENING=OFF",
                             "-DBUILD_TESTING=OFF", "-DCMAKE_BUILD_TYPE=None"],
                            env=env, capture_output=True, text=True, timeout=CONFIGURE_TIMEOUT)
    assert result.returncode == 0, result.stdout[-5000:] + result.stderr[-5000:]
    given = HARDENING_FLAG.findall(PACKAGE_FLAGS)
    commands = json.loads((build / "compile_commands.json").read_text())
    assert commands
    for entry in commands:
        assert HARDENING_FLAG.findall(entry["command"]) == given, entry
    link = (build / "src/CMakeFiles/tulmarflashplayer.dir/link.txt").read_text()
    assert sorted(HARDENING_FLAG.findall(link)) == sorted(given + [PACKAGE_LDFLAGS]), link
