"""The launcher in a private mount namespace: its /etc and /usr/bin are overlays on a tmpfs,
with the marker file /etc/tulmar_version in a chosen state and, optionally, a stand-in player at
/usr/bin/rirovazizar and an unprivileged user (scripts/namespace.sh does the setting up). Also
the work folders of the tests, the guard that the machine's own marker and player stay
untouched, and copies of programs that "nobody" could not reach where they were built."""

from __future__ import annotations

import os
import shutil
import signal
import subprocess
import tempfile
from dataclasses import dataclass, field
from pathlib import Path
from typing import Iterable, Optional

from .desktop_home import differences, entries, make_desktop_home
from .paths import REPO_DIR
from .probe_log import ProbeLog
from .waiting import WAIT_TIMEOUT, HarnessError

# The marker file by which the launcher recognises its operating system.
MARKER_PATH = "/etc/tulmar_version"
# Where the launcher starts the external player.
PLAYER_PATH = "/usr/bin/rirovazizar"
# User and group id of the unprivileged user ("nobody").
NOBODY = 65534
# Locale of the launcher in the tests: UTF-8 with the toolkit's untranslated stock labels.
TEST_LOCALE = "C.UTF-8"
# The script that sets the namespace up as root, then executes the program (the one that the
# benchmark, the screenshot and try-it use too).
NAMESPACE_SCRIPT = REPO_DIR / "scripts" / "namespace.sh"
# Folders whose modes the guard of the machine's own files records.
GUARDED_FOLDERS = ("/etc", "/usr/bin")
# Prefix of the work folders the tests make.
WORKDIR_PREFIX = "tulmar-e2e-"

# States of the marker file /etc/tulmar_version that the namespace can be set up with (the
# cases of scripts/namespace.sh).
MARKER_CASES = (
    "absent",             # no such name
    "empty",              # an empty regular file
    "directory",          # a directory
    "symlink-file",       # a symbolic link to an existing file
    "symlink-directory",  # a symbolic link to an existing directory
    "dangling-symlink",   # a symbolic link to a name that does not exist
    "unreadable",         # a file with mode 000 owned by root
    "etc-unsearchable",   # a regular file, but /etc is mode 0700 (root only)
)
# Users the program can run as: None (root) or "nobody".
USERS = (None, "nobody")


def real_system_state() -> dict:
    """What the machine's own marker file and player look like, and the modes of their
    folders: none of it may change while the tests run."""
    def describe(path: str):
        try:
            st = os.lstat(path)
        except FileNotFoundError:
            return None
        link = os.readlink(path) if os.path.islink(path) else None
        return (st.st_mode, st.st_uid, st.st_gid, st.st_size, st.st_mtime_ns, st.st_ino, link)
    state = {path: describe(path) for path in (MARKER_PATH, PLAYER_PATH)}
    state.update({folder: os.stat(folder).st_mode for folder in GUARDED_FOLDERS})
    return state


@dataclass
class Launched:
    """One run of the launcher."""
    proc: subprocess.Popen
    workdir: Path
    probe: ProbeLog
    stdout_path: Path
    stderr_path: Path
    ns_root: Path
    player_out: Path
    home: Path
    returncode: Optional[int] = field(default=None)
    # The home's entries as the launcher started (see desktop_home.entries).
    home_at_start: dict = field(default_factory=dict)

    @property
    def pid(self) -> int:
        return self.proc.pid

    def alive(self) -> bool:
        return self.proc.poll() is None

    def stderr(self) -> str:
        return self.stderr_path.read_text(errors="replace") if self.stderr_path.exists() else ""

    def stdout(self) -> str:
        return self.stdout_path.read_text(errors="replace") if self.stdout_path.exists() else ""

    def diagnostics(self) -> str:
        return (f"exit status {self.proc.poll()}; stderr: {self.stderr()[-2000:]!r}")

    def wait_exit(self, timeout: float = WAIT_TIMEOUT) -> int:
        """Waits for the program to end; returns its exit status (negative: killed by signal)."""
        try:
            self.returncode = self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise HarnessError(f"the program did not end within {timeout:.0f} s; "
                               f"{self.diagnostics()}") from None
        return self.returncode

    def in_namespace(self, command: str, user: Optional[int] = None) -> subprocess.CompletedProcess:
        """Runs a shell command inside the program's mount namespace (as root, or as a uid)."""
        # The program's root and working folder too: under a chroot (a test bed) entering the
        # namespace alone would put the command at the root of the whole namespace.
        argv = ["nsenter", "-t", str(self.pid), "-m", "-r", "-w"]
        if user is not None:
            argv += ["-S", str(user), "-G", str(user)]
        return subprocess.run(argv + ["/bin/sh", "-c", command], capture_output=True,
                              encoding="utf-8", errors="surrogateescape", timeout=WAIT_TIMEOUT)

    def home_changes(self) -> list[str]:
        """What the run created, removed or changed in its home (fontconfig's cache aside)."""
        return differences(self.home_at_start, entries(self.home))

    def dump(self) -> list[dict]:
        return self.probe.dump(self.pid)

    def kill(self) -> None:
        """Ends the program and everything in its process group (a started player too)."""
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
        try:
            self.proc.wait(timeout=WAIT_TIMEOUT)
        except subprocess.TimeoutExpired:
            pass


def make_workdir(prefix: str = WORKDIR_PREFIX) -> Path:
    """A directory every user may enter (the program may run as "nobody")."""
    path = Path(tempfile.mkdtemp(prefix=prefix))
    path.chmod(0o755)
    return path


def remove_workdir(path: Path) -> None:
    """Removes a work directory once no namespace keeps its tmpfs mount point busy."""
    shutil.rmtree(path, ignore_errors=True)


def reachable_by_others(path: Path, mode: int = 0o005) -> bool:
    """Whether a user outside root's group could use the file: every folder on the way
    searchable by others, the file itself allowing them `mode` (read and execute)."""
    path = path.resolve()
    if path.stat().st_mode & mode != mode:
        return False
    return all(folder.stat().st_mode & 0o001 for folder in path.parents)


def for_every_user(path: Path, folder: Path, name: Optional[str] = None,
                   mode: int = 0o005) -> Path:
    """The program itself when "nobody" can run it where it is, else a copy of it in `folder`
    (made searchable by everyone; `name` as the copy's path inside it). A clone of the project
    under a private folder such as /root would otherwise hide the programs from the tests that
    run as "nobody"."""
    if reachable_by_others(path, mode):
        return path
    copy = folder / (name or path.name)
    copy.parent.mkdir(parents=True, exist_ok=True)
    for made in [folder, *copy.relative_to(folder).parents]:
        (folder / made).chmod(0o755)
    shutil.copy2(path, copy)
    copy.chmod(0o755)
    return copy


def start_launcher(binary: Path, probe: Path, *, display: Optional[str], marker: str = "empty",
                   args: Iterable[str] = (), env: Optional[dict] = None,
                   player: Optional[Path] = None, user: Optional[str] = None,
                   setup: str = "", workdir: Optional[Path] = None,
                   home_files: Optional[dict[str, bytes]] = None) -> Launched:
    """Starts the launcher in a private mount namespace, with a home as a desktop has it.

    marker: one of MARKER_CASES. player: a program copied to /usr/bin/rirovazizar inside the
    namespace. user: None (root) or "nobody". setup: shell commands run as root inside the
    namespace after the marker case is made. env: extra environment (wins over the defaults; None unsets a variable).
    display: the DISPLAY variable, or None to leave it unset. home_files: the files of the
    home, by path inside it (default: desktop_home.LIVED_IN).
    """
    if marker not in MARKER_CASES:
        raise ValueError(f"unknown marker case {marker!r}")
    if user not in USERS:
        raise ValueError(f"unknown user {user!r}")
    workdir = workdir or make_workdir()
    workdir.chmod(0o755)
    ns_root = Path(tempfile.mkdtemp(prefix="ns-", dir=workdir))
    home = Path(tempfile.mkdtemp(prefix="home-", dir=workdir))
    probe_out = workdir / f"probe-{ns_root.name}.jsonl"
    player_out = workdir / f"player-{ns_root.name}"  # the stand-in player writes files here
    probe_out.touch()
    probe_out.chmod(0o666)
    player_out.mkdir()
    player_out.chmod(0o777)
    make_desktop_home(home, home_files, NOBODY if user == "nobody" else None)
    # The session's runtime folder, as a desktop session has it: the user's own, where the
    # libraries keep their sockets (the accessibility bridge's among them) out of the home.
    runtime = Path(tempfile.mkdtemp(prefix="runtime-", dir=workdir))
    if user == "nobody":
        os.chown(runtime, NOBODY, NOBODY)
    run_env = {
        "PATH": "/usr/bin:/bin",
        "HOME": str(home),
        "XDG_RUNTIME_DIR": str(runtime),
        "LANG": TEST_LOCALE,
        "LC_ALL": TEST_LOCALE,
        "GTK_MODULES": str(probe),
        "WIDGET_PROBE_OUT": str(probe_out),
        "FAKE_PLAYER_OUT": str(player_out),
        "NO_AT_BRIDGE": "1",
    }
    if display is not None:
        run_env["DISPLAY"] = display
    for name, value in (env or {}).items():
        if value is None:
            run_env.pop(name, None)
        else:
            run_env[name] = value
    at_start = entries(home)
    stdout_path = workdir / f"stdout-{ns_root.name}.txt"
    stderr_path = workdir / f"stderr-{ns_root.name}.txt"
    # The script makes the mounts private itself, also where / is no mount point (a test bed).
    argv = ["unshare", "-m", "--propagation", "unchanged", "--", "/bin/sh", str(NAMESPACE_SCRIPT),
            "--marker", marker, "--player", str(player or ""), "--user", user or "root",
            "--setup", setup, str(ns_root), str(binary), *args]
    with open(stdout_path, "wb") as out, open(stderr_path, "wb") as err:
        proc = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                env=run_env, cwd=str(home), start_new_session=True)
    return Launched(proc, workdir, ProbeLog(probe_out), stdout_path, stderr_path, ns_root,
                    player_out, home, home_at_start=at_start)
