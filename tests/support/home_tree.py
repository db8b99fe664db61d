"""The fixture tree under /home: files, folders and links made in the test's work folder and
bind-mounted over /home inside the launcher's mount namespace (the real /home is never
touched). Names are given as bytes or text and made byte for byte."""

from __future__ import annotations

import os
import shlex
from pathlib import Path
from typing import Union

from .waiting import HarnessError

# Where the tree appears inside the namespace.
MOUNT_POINT = b"/home/"
# What a fixture file holds unless a test says otherwise: the start of an SWF header.
SWF_CONTENT = b"FWS\x0a"

Name = Union[str, bytes]


def as_bytes(name: Name) -> bytes:
    return name if isinstance(name, bytes) else name.encode("utf-8")


class HomeTree:
    """Files, folders and links made in a host folder that the namespace sees as /home."""

    def __init__(self, workdir: Path):
        self.root = workdir / "home-tree"
        self.root.mkdir()
        self.root.chmod(0o755)

    def host(self, inner: Name) -> bytes:
        """Host path of a path given relative to /home."""
        return os.path.join(bytes(self.root), as_bytes(inner))

    def folder(self, inner: Name) -> bytes:
        os.makedirs(self.host(inner), exist_ok=True)
        return MOUNT_POINT + as_bytes(inner)

    def file(self, inner: Name, content: bytes = SWF_CONTENT) -> bytes:
        """Makes a file (and its folders); returns its path inside the namespace."""
        path = self.host(inner)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(content)
        return MOUNT_POINT + as_bytes(inner)

    def link(self, inner: Name, target: Name) -> bytes:
        """Makes a symbolic link whose text is target; returns its path inside the namespace."""
        path = self.host(inner)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        os.symlink(as_bytes(target), path)
        return MOUNT_POINT + as_bytes(inner)

    def content(self, path: Name) -> bytes:
        """The bytes of the file that a path inside the namespace (/home/...) opens, read through
        the host folder; links with relative targets lead to the same file there."""
        inner = as_bytes(path)
        if not inner.startswith(MOUNT_POINT):
            raise HarnessError(f"{inner!r} is not in the tree")
        with open(self.host(inner[len(MOUNT_POINT):]), "rb") as source:
            return source.read()

    def snapshot(self) -> set[bytes]:
        """Every path below the tree's root, links not followed: a command hidden in a name,
        or a pattern expanded into files, would add to it."""
        found = set()
        for folder, dirs, files in os.walk(bytes(self.root)):
            for name in dirs + files:
                found.add(os.path.relpath(os.path.join(folder, name), bytes(self.root)))
        return found

    def setup_command(self) -> str:
        """Shell command, run as root inside the namespace, that shows the tree as /home."""
        return f"mount --bind {shlex.quote(str(self.root))} /home"
