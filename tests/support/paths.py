"""Where the repository's folders are, seen from the tests."""

from __future__ import annotations

from pathlib import Path

REPO_DIR = Path(__file__).resolve().parents[2]
TESTS_DIR = REPO_DIR / "tests"
# The pictures the launcher carries inside itself.
ARTWORK_DIR = REPO_DIR / "artwork"
# Tables shared by the unit tests and the end-to-end tests.
DATA_DIR = TESTS_DIR / "data"
# Used when no build folder is given.
DEFAULT_BUILD_DIR = REPO_DIR / "build"
