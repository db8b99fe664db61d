"""The launcher is built hardened the way Debian builds its packages, in the build folder and as
packaged (stripped): a position-independent executable, full RELRO (read-only relocations,
bound at start), a non-executable stack, a stack protector and checked (fortified) functions."""

from __future__ import annotations

import re
from pathlib import Path

import pytest

from support.tools import run_tool


def readelf(program: Path, *options: str) -> str:
    result = run_tool(["readelf", "-W", *options, program])
    assert result.returncode == 0, result.stderr
    return result.stdout


def dynamic_flags(program: Path) -> set[str]:
    """The words of the FLAGS and FLAGS_1 entries of the dynamic section."""
    flags = set()
    for line in readelf(program, "-d").splitlines():
        match = re.search(r"\((FLAGS|FLAGS_1)\)\s+(?:Flags:\s*)?(.*)$", line)
        if match:
            flags.update(match.group(2).split())
    return flags


def segments(program: Path) -> dict[str, str]:
    """Program header types with their flags (R, W, E)."""
    found = {}
    for line in readelf(program, "-l").splitlines():
        fields = line.split()
        if fields and fields[0].startswith(("GNU_", "LOAD", "DYNAMIC")):
            found[fields[0]] = " ".join(f for f in fields[6:-1] if re.fullmatch(r"[RWE]+", f))
    return found


def imported_symbols(program: Path) -> set[str]:
    names = set()
    for line in readelf(program, "--dyn-syms").splitlines():
        fields = line.split()
        if len(fields) >= 8 and fields[6] == "UND":
            names.add(fields[7].split("@")[0])
    return names


@pytest.fixture(params=["built", "packaged"])
def program(request, binary, installed) -> Path:
    return binary if request.param == "built" else installed / "usr/bin/tulmarflashplayer"


def test_position_independent_executable(program):
    assert re.search(r"Type:\s+DYN ", readelf(program, "-h"))
    assert "PIE" in dynamic_flags(program)


def test_full_relro(program):
    assert "GNU_RELRO" in segments(program)
    flags = dynamic_flags(program)
    assert "BIND_NOW" in flags or "NOW" in flags, flags


def test_stack_is_not_executable(program):
    assert "E" not in segments(program)["GNU_STACK"]


def test_stack_protector_and_checked_functions(program):
    symbols = imported_symbols(program)
    assert "__stack_chk_fail" in symbols
    checked = {s for s in symbols if re.fullmatch(r"__\w+_chk", s)} - {"__stack_chk_fail"}
    assert checked, "no checked (_FORTIFY_SOURCE) function is imported"
