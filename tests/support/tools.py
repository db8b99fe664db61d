"""Running the packaging tools (dpkg-buildpackage, dpkg, lintian, readelf...) to their end."""

from __future__ import annotations

import subprocess

# Longest time any packaging tool (dpkg-buildpackage, lintian, dpkg) may take, in seconds.
TOOL_TIMEOUT = 300


def run_tool(argv: list, **kwargs) -> subprocess.CompletedProcess:
    """Runs a tool to its end and returns its result; output is text, nothing is checked."""
    return subprocess.run([str(a) for a in argv], capture_output=True, text=True,
                          timeout=TOOL_TIMEOUT, **kwargs)
