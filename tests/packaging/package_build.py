"""Making the Debian packages with scripts/package.sh, as the packaging tests need them."""

from __future__ import annotations

import os
import subprocess
from pathlib import Path

from support.paths import REPO_DIR

# Longest time one build of the package may take, in seconds (two cores shared with others).
PACKAGE_BUILD_TIMEOUT = 1800


def build_package(out: Path, *, env: dict | None = None, umask: int | None = None) -> str:
    """Runs scripts/package.sh into `out` and returns what it printed; fails the test if it fails.
    env replaces variables of this process's environment."""
    def set_umask():
        if umask is not None:
            os.umask(umask)
    result = subprocess.run(["bash", REPO_DIR / "scripts/package.sh", out],
                            env={**os.environ, **(env or {})}, preexec_fn=set_umask,
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            timeout=PACKAGE_BUILD_TIMEOUT)
    assert result.returncode == 0, result.stdout[-20000:]
    return result.stdout
