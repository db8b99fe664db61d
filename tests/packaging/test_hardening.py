"""The launcher is built hardened the way Debian builds its packages, in the build folder and as
packaged (stripped): devscripts' hardening-check finds a position-independent executable, a
stack protector, checked (fortified) functions, read-only relocations and immediate binding.
One check it does not make is made here: the stack is not executable."""

from __future__ import annotations

import re
from pathlib import Path

import pytest

from support.tools import run_tool

# Checks of hardening-check that Debian 12's default build flags do not ask for: control-flow
# protection (-fcf-protection) comes only with hardening=+all. Stack clash protection is reported
# as "unknown" when the program has no large stack frames, which does not fail.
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
