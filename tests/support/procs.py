"""Process facts read from /proc, and the child subreaper: whatever the launcher leaves behind
(a player, an intermediate process never waited for) becomes the test's own child and can be
seen."""

from __future__ import annotations

import contextlib
import ctypes
import os
import signal
from dataclasses import dataclass, field
from typing import Iterable

from .waiting import HarnessError

# The null device, which a started program reads as its standard input and which stands in for
# a closed standard descriptor.
NULL_DEVICE = "/dev/null"
# prctl(2) option that makes a process the child subreaper of its descendants.
PR_SET_CHILD_SUBREAPER = 36
# State letter of a defunct process in /proc/PID/stat.
DEFUNCT = "Z"


def signal_bit(number: int) -> int:
    """The bit of a signal in a /proc status signal mask (bit n-1 for signal n)."""
    return 1 << (number - 1)


def proc_status_field(pid: int, key: str) -> str:
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith(key + ":"):
                return line.split(":", 1)[1].strip()
    raise HarnessError(f"no {key} in /proc/{pid}/status")


@dataclass(frozen=True)
class ProcessStat:
    """A process's state letter, parent and process group, from /proc/PID/stat."""
    pid: int
    state: str
    ppid: int
    pgid: int

    @property
    def defunct(self) -> bool:
        return self.state == DEFUNCT


@dataclass(frozen=True)
class FileId:
    """What a path leads to, by device and inode; the path it was read from (or the text of the
    link) is kept for messages only. The text of a /proc/PID/fd/N or /proc/PID/cwd link is no
    guide: read from outside the program's mount namespace and root, it carries the prefix of
    the folder that is the program's root (a test bed's, a chroot's)."""
    device: int
    inode: int
    shown: str = field(default="", compare=False)


def file_id(path: str) -> FileId:
    """The file that `path` leads to (a /proc link to a descriptor or folder is followed)."""
    info = os.stat(path)
    try:
        shown = os.readlink(path)
    except OSError:
        shown = str(path)
    return FileId(info.st_dev, info.st_ino, shown)


def proc_stat(pid: int) -> ProcessStat:
    with open(f"/proc/{pid}/stat", "rb") as stat:
        text = stat.read()
    rest = text[text.rindex(b")") + 2:].split()
    return ProcessStat(pid, rest[0].decode(), int(rest[1]), int(rest[2]))


def processes() -> list[ProcessStat]:
    """Every process that exists now."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            found.append(proc_stat(int(entry)))
        except (FileNotFoundError, ProcessLookupError, ValueError):
            continue
    return found


def zombies_of(parents: Iterable[int]) -> list[tuple[int, int]]:
    """(pid, ppid) of every defunct process whose parent is one of parents."""
    wanted = set(parents)
    return [(p.pid, p.ppid) for p in processes() if p.defunct and p.ppid in wanted]


def group_members(pgid: int) -> list[int]:
    """Processes of the process group that are still running (not defunct)."""
    return [p.pid for p in processes() if p.pgid == pgid and not p.defunct]


def is_running(pid: int) -> bool:
    """True while the process exists and is not defunct."""
    try:
        return not proc_stat(pid).defunct
    except FileNotFoundError:
        return False


def inherited_state(pid: int) -> dict:
    """What a program started by the process inherits from it, read while it runs: process
    group, session, working folder and standard descriptors (as FileId), ignored and blocked
    signals and the environment."""
    with open(f"/proc/{pid}/environ", "rb") as environ:
        env = sorted(e for e in environ.read().split(b"\0") if e)
    return {
        "pid": pid,
        "pgid": os.getpgid(pid),
        "sid": os.getsid(pid),
        "cwd": file_id(f"/proc/{pid}/cwd"),
        "stdin": file_id(f"/proc/{pid}/fd/0"),
        "stdout": file_id(f"/proc/{pid}/fd/1"),
        "stderr": file_id(f"/proc/{pid}/fd/2"),
        "sigign": int(proc_status_field(pid, "SigIgn"), 16),
        "sigblk": int(proc_status_field(pid, "SigBlk"), 16),
        "env": env,
    }


@contextlib.contextmanager
def adopting_orphans():
    """Makes the test process the child subreaper while the block runs: whatever the launcher
    leaves behind is re-parented to the test process instead of to init, where a defunct
    process would be reaped unseen."""
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise HarnessError(f"prctl(PR_SET_CHILD_SUBREAPER): errno {ctypes.get_errno()}")
    try:
        yield
    finally:
        libc.prctl(PR_SET_CHILD_SUBREAPER, 0, 0, 0, 0)


def reap_adopted(pids: Iterable[int]) -> None:
    """Kills and reaps processes that were adopted by the test process."""
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        try:
            os.waitpid(pid, 0)
        except ChildProcessError:
            pass
