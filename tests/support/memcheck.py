"""Running the real launcher under valgrind's memcheck in the end-to-end sandbox.

start_launcher starts any program in the private mount namespace; here that program is
/usr/bin/valgrind (reachable inside, since /usr/bin is only overlaid), with the launcher as its
argument. The widget probe is left out (GTK_MODULES empty) so that only the launcher's own code
and the toolkit run under memcheck, and GLib hands every allocation to malloc (G_SLICE) so that
memcheck sees each one. Memcheck writes its findings as XML; MemcheckReport reads them back.
The toolkit's one-time allocations are suppressed by tests/valgrind/toolkit.supp.
"""

from __future__ import annotations

import xml.etree.ElementTree as ElementTree
from dataclasses import dataclass
from pathlib import Path
from typing import Optional

from .paths import TESTS_DIR
from .sandbox import Launched, start_launcher

# Valgrind, the same program inside the namespace as outside.
VALGRIND = Path("/usr/bin/valgrind")
# The toolkit's one-time allocations, each entry with its reason.
SUPPRESSIONS = TESTS_DIR / "valgrind" / "toolkit.supp"
# Seconds the launcher may take to show a window under memcheck (it runs 20 to 50 times slower).
START_TIMEOUT = 300.0
# Seconds it may take to end and for memcheck to search for leaks and write its report.
END_TIMEOUT = 300.0
# Frames of each stack that memcheck records.
STACK_DEPTH = 40
# A widget probe that does not exist: none is loaded under memcheck.
NO_PROBE = Path("/nonexistent")


@dataclass
class Frame:
    function: str
    file: str    # source file with its folder, "" when memcheck does not know it
    line: str
    library: str

    def __str__(self) -> str:
        where = f"{self.file}:{self.line}" if self.file else self.library
        return f"{self.function} ({where})"


@dataclass
class MemcheckError:
    kind: str   # e.g. Leak_DefinitelyLost, InvalidRead, UninitCondition
    what: str
    stack: list[Frame]

    def describe(self) -> str:
        return "\n".join([f"{self.kind}: {self.what}"] + [f"    {frame}" for frame in self.stack])


class MemcheckReport:
    """Memcheck's XML report of one run: whether it finished, and the errors left after the
    suppressions (leaks of the kinds asked for included)."""

    def __init__(self, path: Path):
        self.root = ElementTree.parse(path).getroot()

    def finished(self) -> bool:
        return any(s.findtext("state") == "FINISHED" for s in self.root.findall("status"))

    def program(self) -> str:
        return self.root.findtext("args/argv/exe") or ""

    def errors(self) -> list[MemcheckError]:
        found = []
        for error in self.root.findall("error"):
            what = error.findtext("xwhat/text") or error.findtext("what") or ""
            stack = [Frame(frame.findtext("fn") or "??",
                           _source(frame), frame.findtext("line") or "",
                           Path(frame.findtext("obj") or "").name)
                     for frame in error.findall("stack/frame")]
            found.append(MemcheckError(error.findtext("kind") or "", what, stack))
        return found


def _source(frame) -> str:
    folder, name = frame.findtext("dir"), frame.findtext("file")
    return f"{folder}/{name}" if folder and name else (name or "")


@dataclass
class MemcheckRun:
    launched: Launched
    report_path: Path

    def report(self) -> MemcheckReport:
        return MemcheckReport(self.report_path)


def start_under_memcheck(binary: Path, *, display: str, workdir: Path, marker: str,
                         env: Optional[dict] = None) -> MemcheckRun:
    """Starts the launcher under memcheck in a private namespace with the given marker case.
    Definite leaks are searched for at the end and count as errors."""
    report_path = workdir / "memcheck.xml"
    options = ["--tool=memcheck", "--leak-check=full", "--show-leak-kinds=definite",
               "--errors-for-leak-kinds=definite", f"--num-callers={STACK_DEPTH}",
               f"--suppressions={SUPPRESSIONS}", "--xml=yes", f"--xml-file={report_path}",
               "--trace-children=no"]
    run_env = {"GTK_MODULES": "", "G_SLICE": "always-malloc", "G_DEBUG": "gc-friendly"}
    run_env.update(env or {})
    launched = start_launcher(VALGRIND, NO_PROBE, display=display, marker=marker,
                              args=[*options, str(binary)], env=run_env, workdir=workdir)
    return MemcheckRun(launched, report_path)
