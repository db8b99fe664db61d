"""scripts/try-it.sh, the way to try the launcher without Tulmar Linux SE: under Xvfb it shows the
whole flow (main window, file chooser, the demonstration player's message naming the chosen
file), as root and as a normal user, with overlays and with the bind-mount fallback; without the
marker it shows the refusal; and it says what is missing when it cannot run.

The launcher and the player load the widget_probe GTK module, which reports their windows and
the chooser's state; the machine's own /etc and /usr/bin are checked to stay untouched."""

from __future__ import annotations

import os
import signal
import subprocess
from dataclasses import dataclass
from pathlib import Path
from typing import Optional

import pytest

from support.main_window import MAIN_TITLE
from support.paths import REPO_DIR
from support.probe_log import ProbeLog, find_widgets, fs_bytes
from support.sandbox import NOBODY, TEST_LOCALE, for_every_user
from support.waiting import WAIT_TIMEOUT, HarnessError, wait_until
from support.xinput import look_at, press_keys, xdotool
from support.xserver import free_display_name
from support.xwatch import XWatch

SCRIPT = REPO_DIR / "scripts/try-it.sh"
# The namespace script that try-it calls beside itself.
NAMESPACE_SCRIPT = REPO_DIR / "scripts/namespace.sh"
# Title of the file chooser and of the demonstration player's message.
CHOOSER_TITLE = "Укажите файл формата .swf"
PLAYER_TITLE = "rirovazizar (демо)"
# What the player's message says above the file name.
PLAYER_TEXT = "Демонстрационный проигрыватель получил файл:"
# The exit status by which the script says that something it needs is missing.
MISSING_STATUS = 3
# Milliseconds between two typed characters.
TYPING_DELAY_MS = 15
PATH = "/usr/bin:/bin:/usr/sbin:/sbin"


@dataclass
class TryIt:
    """One run of scripts/try-it.sh."""
    proc: subprocess.Popen
    output: Path
    probe: ProbeLog

    def alive(self) -> bool:
        return self.proc.poll() is None

    def text(self) -> str:
        return self.output.read_text(errors="replace")

    def why(self) -> str:
        return f"exit status {self.proc.poll()}; output: {self.text()[-3000:]!r}"

    def wait_exit(self) -> int:
        try:
            return self.proc.wait(timeout=WAIT_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise HarnessError(f"try-it did not end; {self.why()}") from None

    def pid_of(self, title: str) -> int:
        """The process that mapped the window with that title, from the probe's records."""
        record = self.probe.wait_map(title=title)
        return record["pid"]

    def kill(self) -> None:
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
        self.proc.wait(timeout=WAIT_TIMEOUT)


def script_for_every_user(folder: Path) -> Path:
    """try-it.sh where "nobody" can read it, with the namespace script beside it."""
    for_every_user(NAMESPACE_SCRIPT, folder, "scripts/namespace.sh", mode=0o004)
    return for_every_user(SCRIPT, folder, "scripts/try-it.sh", mode=0o004)


@pytest.fixture
def try_it(binary, demo_player, probe, xserver, workdir, programs_folder):
    """Starts scripts/try-it.sh: try_it(user=None or "nobody", mounts=..., args=...)."""
    runs: list[TryIt] = []

    def start(user: Optional[str] = None, mounts: str = "overlay", args: tuple = ()) -> TryIt:
        home = workdir / f"home-{len(runs)}"
        home.mkdir()
        probe_out = workdir / f"probe-{len(runs)}.jsonl"
        output = workdir / f"try-it-{len(runs)}.txt"
        probe_out.touch()
        probe_out.chmod(0o666)
        script = script_for_every_user(programs_folder)
        argv = ["bash", str(script), *args]
        if user == "nobody":
            os.chown(home, NOBODY, NOBODY)
            argv = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}",
                    "--clear-groups", "--", *argv]
        env = {"PATH": PATH, "HOME": str(home), "LANG": TEST_LOCALE,
               "LC_ALL": TEST_LOCALE, "DISPLAY": xserver.name, "NO_AT_BRIDGE": "1",
               "GTK_MODULES": str(probe), "WIDGET_PROBE_OUT": str(probe_out),
               "TRY_IT_BINARY": str(binary), "TRY_IT_PLAYER": str(demo_player),
               "TRY_IT_MOUNTS": mounts}
        with open(output, "wb") as out:
            proc = subprocess.Popen(argv, env=env, stdin=subprocess.DEVNULL, stdout=out,
                                    stderr=subprocess.STDOUT, cwd=str(home),
                                    start_new_session=True)
        run = TryIt(proc, output, ProbeLog(probe_out))
        runs.append(run)
        return run

    yield start
    for run in runs:
        run.kill()


def chooser_filename(run: TryIt, pid: int) -> Optional[bytes]:
    """The chooser's selected file name, from a fresh dump of the launcher's windows."""
    for record in run.probe.dump(pid):
        if record.get("title") == CHOOSER_TITLE:
            found = find_widgets(record["tree"], lambda w: "filename" in w)
            if found:
                return fs_bytes(found[0]["filename"])
    return None


def choose_file(run: TryIt, xwatch: XWatch, display: str, path: Path) -> None:
    """Opens the chooser with the open button (Return), types the path and accepts it."""
    main = xwatch.wait_map(MAIN_TITLE, alive=run.alive, why=run.why)
    launcher = run.pid_of(MAIN_TITLE)
    press_keys(xwatch, display, main.xid, "Return")
    chooser = xwatch.wait_map(CHOOSER_TITLE, alive=run.alive, why=run.why)
    look_at(xwatch, chooser.xid)
    press_keys(xwatch, display, chooser.xid, "ctrl+l")
    xdotool(display, "type", "--delay", str(TYPING_DELAY_MS), str(path))
    wanted = os.fsencode(path)
    wait_until(lambda: chooser_filename(run, launcher) == wanted,
               what=f"the chooser to hold {path}")
    press_keys(xwatch, display, chooser.xid, "Return")


def media_file(workdir: Path) -> Path:
    """An SWF file in a folder with a blank in its name, readable by every user."""
    folder = workdir / "my clips"
    folder.mkdir(mode=0o755)
    path = folder / "demo clip.swf"
    path.write_bytes(b"FWS\x0a")
    path.chmod(0o644)
    return path


def in_namespace_of(pid: int, command: str) -> subprocess.CompletedProcess:
    """Runs a shell command as root in the mount namespace of a process."""
    return subprocess.run(["nsenter", "-t", str(pid), "-m", "/bin/sh", "-c", command],
                          capture_output=True, text=True, timeout=WAIT_TIMEOUT)


# Who runs the script, and how /etc and /usr/bin are covered: the mount that is asked for, and
# what /etc/passwd then is inside the namespace (a link into the real /etc for bind mounts).
FLOWS = [
    pytest.param(None, "overlay", "file", id="root-overlay"),
    pytest.param("nobody", "overlay", "file", id="user-namespace-overlay"),
    pytest.param("nobody", "bind", "link", id="user-namespace-bind-fallback"),
]


@pytest.mark.parametrize("user, mounts, passwd", FLOWS)
def test_whole_flow_ends_in_the_demo_players_message(try_it, xserver, xwatch, workdir,
                                                     demo_player, user, mounts, passwd):
    path = media_file(workdir)
    run = try_it(user=user, mounts=mounts)
    choose_file(run, xwatch, xserver.name, path)

    player = xwatch.wait_map(PLAYER_TITLE, why=run.why)
    record = run.probe.wait_map(title=PLAYER_TITLE)
    texts = [w.get("text") for w in find_widgets(record["tree"],
                                                 lambda w: w["type"] == "GtkLabel")]
    assert PLAYER_TEXT in texts and str(path) in texts, texts
    assert record["pid"] != run.pid_of(MAIN_TITLE)
    # The launcher ended as soon as it had started the player; the script reports its status.
    assert run.wait_exit() == 0, run.why()
    output = run.text()
    assert "the launcher ended with status 0" in output
    assert f"{PLAYER_TITLE}: argument 1: {path}\n" in output, output
    assert "received 1 argument(s)" in output
    assert "bind mounts instead" not in output, output

    # What the player's namespace holds, while the machine's own files stay as they are.
    seen = in_namespace_of(record["pid"], 'test -e /etc/tulmar_version && echo marker; '
                           'cmp -s /usr/bin/rirovazizar "$1" && echo player; '
                           'if test -L /etc/passwd; then echo link; else echo file; fi'
                           .replace('"$1"', f"'{demo_player}'"))
    assert seen.stdout.split() == ["marker", "player", passwd], seen

    # The player's message closes with its OK button (Return), and the player ends.
    press_keys(xwatch, xserver.name, player.xid, "Return")
    xwatch.wait_gone([player.xid])


def test_without_the_marker_the_launcher_refuses(try_it, xserver, xwatch):
    run = try_it(args=("--without-marker",))
    box = xwatch.wait_map(None, alive=run.alive, why=run.why)
    record = run.probe.wait_map(xid=box.xid)
    assert record["type"] == "GtkMessageDialog"
    texts = [w.get("text") for w in find_widgets(record["tree"],
                                                 lambda w: w["type"] == "GtkLabel")]
    assert "Требуется ОС Tulmar Linux SE!" in texts
    look_at(xwatch, box.xid)
    press_keys(xwatch, xserver.name, box.xid, "Return")
    assert run.wait_exit() == 0, run.why()
    assert MAIN_TITLE not in [m.title for m in xwatch.toplevel_maps()]


def run_without_user_namespaces(argv: list[str], env: dict) -> subprocess.CompletedProcess:
    """Runs argv as "nobody" inside a user namespace that allows no further user namespaces
    (user.max_user_namespaces = 0 there), the way a machine that forbids them behaves."""
    # The shell waits until the ids are mapped, then starts afresh as root of the namespace
    # (a program started before the mapping has no privileges there), shuts the door and
    # becomes nobody.
    limit = 'echo 0 > /proc/sys/user/max_user_namespaces && exec "$@"'
    holder = subprocess.Popen(
        ["unshare", "-U", "--", "/bin/sh", "-c",
         'read go && exec /bin/sh -c "$0" limit "$@"', limit,
         "setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups",
         "--", *argv],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env,
        text=True)
    own = os.readlink("/proc/self/ns/user")
    wait_until(lambda: os.readlink(f"/proc/{holder.pid}/ns/user") != own,
               what="the user namespace")
    # root and nobody keep their ids inside it.
    mapping = f"0 0 1\n{NOBODY} {NOBODY} 1\n"
    Path(f"/proc/{holder.pid}/uid_map").write_text(mapping)
    Path(f"/proc/{holder.pid}/gid_map").write_text(mapping)
    output, _ = holder.communicate("go\n", timeout=WAIT_TIMEOUT)
    return subprocess.CompletedProcess(argv, holder.returncode, output, "")


def test_says_what_is_missing_without_user_namespaces(binary, demo_player, programs_folder,
                                                      real_system_untouched):
    env = {"PATH": PATH, "LANG": TEST_LOCALE, "DISPLAY": free_display_name(),
           "TRY_IT_BINARY": str(binary), "TRY_IT_PLAYER": str(demo_player)}
    script = script_for_every_user(programs_folder)
    result = run_without_user_namespaces(["bash", str(script)], env)
    assert result.returncode == MISSING_STATUS, result.stdout
    said = " ".join(result.stdout.split())
    assert "cannot make a private mount namespace as nobody" in said, said
    assert "user namespaces are switched off (sysctl user.max_user_namespaces = 0)" in said
    assert "sudo bash scripts/try-it.sh" in said


def test_says_what_is_missing_without_a_display(binary, demo_player, real_system_untouched):
    env = {"PATH": PATH, "TRY_IT_BINARY": str(binary), "TRY_IT_PLAYER": str(demo_player)}
    result = subprocess.run(["bash", str(SCRIPT)], env=env, capture_output=True, text=True,
                            timeout=WAIT_TIMEOUT)
    assert result.returncode == MISSING_STATUS
    assert "DISPLAY is not set" in result.stderr


def test_rejects_unknown_arguments():
    result = subprocess.run(["bash", str(SCRIPT), "--frobnicate"], capture_output=True,
                            text=True, timeout=WAIT_TIMEOUT, env={"PATH": PATH})
    assert result.returncode == 2
    assert "usage: bash scripts/try-it.sh [--without-marker]" in result.stderr
