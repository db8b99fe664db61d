"""scripts/try-it.sh, the way to try the launcher without Tulmar Linux SE: under Xvfb it shows the
whole flow (main window, file chooser, the demonstration player's message naming the chosen
file), as root and as a normal user, with overlays and with the bind-mount fallback; the chooser
offers the SWF file the build writes, in /home/ beside what the machine's /home holds, and the
player shows that file's header; without the marker it shows the refusal; and it says what is
missing when it cannot run. Also the parts it is made of: the demonstration player's account
of a file's header, the namespace's /home/ with the file in it, and scripts/run.sh, which
names try-it where the marker is missing.

The launcher and the player load the widget_probe GTK module, which reports their windows and
the chooser's state; the machine's own /etc, /usr/bin and /home are checked to stay untouched."""

from __future__ import annotations

import os
import shutil
import signal
import subprocess
import zlib
from dataclasses import dataclass
from pathlib import Path
from typing import Callable, Optional

import pytest

from support.file_dialog import START_FOLDER
from support.main_window import MAIN_TITLE, MainWindow
from support.paths import REPO_DIR
from support.probe_log import ProbeLog, find_widgets, fs_bytes, label_texts
from support.sandbox import NOBODY, TEST_LOCALE, for_every_user, start_launcher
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
# Where the namespace shows the SWF file the build writes.
LISTED_SWF = "/home/tulmar-demo.swf"
# What the player says of that file's header.
DEMO_SWF_HEADER = ("Заголовок SWF: FWS (без сжатия), версия 10\n"
                   "Размер кадра: 550 × 400 пикселей\n"
                   "Частота кадров: 24 в секунду\n"
                   "Число кадров: 1")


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
def try_it(binary, demo_player, demo_swf, probe, xserver, workdir, programs_folder):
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
               "TRY_IT_SWF": str(demo_swf), "TRY_IT_MOUNTS": mounts}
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


@dataclass
class LauncherOfRun:
    """The launcher that a run of try-it started, as the main window's page object drives it."""
    run: TryIt
    pid: int

    @property
    def probe(self) -> ProbeLog:
        return self.run.probe

    def alive(self) -> bool:
        return self.run.alive()

    def diagnostics(self) -> str:
        return self.run.why()

    def dump(self) -> list[dict]:
        return self.run.probe.dump(self.pid)


def real_home_state() -> tuple:
    """The names in the machine's /home and the folder's own times: neither may change."""
    st = os.stat("/home")
    return sorted(os.listdir("/home")), st.st_mtime_ns, st.st_ctime_ns


def own_home_folders() -> set[bytes]:
    """The folders of the machine's /home, as the chooser lists them (not those with a dot)."""
    return {os.path.join(b"/home", entry.name) for entry in os.scandir(b"/home")
            if not entry.name.startswith(b".") and entry.is_dir()}


@pytest.mark.parametrize("user, mounts", [pytest.param(*flow.values[:2], id=flow.id)
                                          for flow in FLOWS])
def test_chooser_offers_the_demo_file_and_the_player_shows_its_header(try_it, xserver, xwatch,
                                                                       user, mounts):
    if os.path.lexists(LISTED_SWF):
        pytest.skip(f"the machine's own /home already holds {LISTED_SWF}")
    home_before = real_home_state()
    own = own_home_folders()
    run = try_it(user=user, mounts=mounts)
    launcher = LauncherOfRun(run, run.pid_of(MAIN_TITLE))
    told = " ".join(run.text().split())
    assert "choose tulmar-demo.swf in /home/" in told, told

    # The chooser opens in /home/ and lists the file beside the machine's own folders.
    dialog = MainWindow(launcher, xwatch, xserver.name).open_dialog()
    dialog.wait_folder(START_FOLDER)
    rows = dialog.list_rows(len(own) + 1)
    assert os.fsencode(LISTED_SWF) in rows, rows
    assert own <= set(rows), (own, rows)
    dialog.select_row(LISTED_SWF)
    dialog.keys("Return")

    player = xwatch.wait_map(PLAYER_TITLE, why=run.why)
    record = run.probe.wait_map(title=PLAYER_TITLE)
    texts = label_texts(record["tree"])
    assert PLAYER_TEXT in texts and LISTED_SWF in texts and DEMO_SWF_HEADER in texts, texts
    assert run.wait_exit() == 0, run.why()
    output = run.text()
    assert f"{PLAYER_TITLE}: argument 1: {LISTED_SWF}\n" in output, output
    assert f"{PLAYER_TITLE}: Число кадров: 1\n" in output, output

    # The player's message closes, the namespace with it; the machine's /home is as it was.
    press_keys(xwatch, xserver.name, player.xid, "Return")
    xwatch.wait_gone([player.xid])
    assert real_home_state() == home_before
    assert not os.path.lexists(LISTED_SWF)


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


def test_says_what_is_missing_without_user_namespaces(binary, demo_player, demo_swf,
                                                      programs_folder, real_system_untouched):
    env = {"PATH": PATH, "LANG": TEST_LOCALE, "DISPLAY": free_display_name(),
           "TRY_IT_BINARY": str(binary), "TRY_IT_PLAYER": str(demo_player),
           "TRY_IT_SWF": str(demo_swf)}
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


def swf_rectangle(x_min: int, x_max: int, y_min: int, y_max: int, bits: int = 20) -> bytes:
    """An SWF header's frame rectangle: the width of its fields in five bits, then the four
    coordinates in twips, each a signed field of that width, padded to a whole byte."""
    value = bits
    for twips in (x_min, x_max, y_min, y_max):
        value = value << bits | (twips & ((1 << bits) - 1))
    length = 5 + 4 * bits
    padding = -length % 8
    return (value << padding).to_bytes((length + padding) // 8, "big")


# A header's rest with fractions: 551 × 400 twips (27.55 × 20 pixels) from (-10, -10),
# 12.5 frames a second (0x0c80), 3 frames.
FRACTIONS = swf_rectangle(-10, 541, -10, 390) + bytes([0x80, 0x0c, 3, 0])
# The file the player is given, made from the build's demonstration file (None: no file at
# all), and what the player says of its header.
HEADER_CASES = [
    pytest.param(lambda demo: demo, DEMO_SWF_HEADER, id="demo-file"),
    pytest.param(lambda demo: b"CWS" + demo[3:8] + zlib.compress(demo[8:]),
                 DEMO_SWF_HEADER.replace("FWS (без сжатия)", "CWS (сжатие zlib)"), id="zlib"),
    pytest.param(lambda demo: b"FWS\x06" + (8 + len(FRACTIONS)).to_bytes(4, "little") + FRACTIONS,
                 "Заголовок SWF: FWS (без сжатия), версия 6\nРазмер кадра: 27.55 × 20 пикселей\n"
                 "Частота кадров: 12.5 в секунду\nЧисло кадров: 3", id="fractions"),
    pytest.param(lambda demo: b"ZWS\x0d" + bytes(30),
                 "Заголовок SWF: ZWS (сжатие LZMA), версия 13\nОстальное сжато: "
                 "демонстрационный проигрыватель его не распаковывает.", id="lzma"),
    pytest.param(lambda demo: b"CWS\x0a\x1e\x00\x00\x00 no zlib stream",
                 "Заголовок SWF: CWS (сжатие zlib), версия 10\nСжатые данные повреждены.",
                 id="damaged-zlib"),
    pytest.param(lambda demo: demo[:12],
                 "Файл начинается как SWF (FWS (без сжатия)), но обрывается в заголовке.",
                 id="cut-short"),
    pytest.param(lambda demo: b"\x89PNG\r\n\x1a\n" + bytes(24),
                 "Это не файл SWF: он не начинается с FWS, CWS или ZWS.", id="not-swf"),
    pytest.param(None, "Файл не удалось прочитать: No such file or directory", id="no-file"),
]


@pytest.mark.parametrize("content, said", HEADER_CASES)
def test_demo_player_shows_what_the_header_says(demo_player, demo_swf, probe, xserver, xwatch,
                                                workdir, content: Optional[Callable], said):
    path = workdir / "clip.swf"
    if content is not None:
        path.write_bytes(content(demo_swf.read_bytes()))
    probe_log = ProbeLog(workdir / "probe.jsonl")
    output = workdir / "player.txt"
    env = {"PATH": PATH, "HOME": str(workdir), "LANG": TEST_LOCALE, "LC_ALL": TEST_LOCALE,
           "DISPLAY": xserver.name, "NO_AT_BRIDGE": "1", "GTK_MODULES": str(probe),
           "WIDGET_PROBE_OUT": str(probe_log.path)}
    with open(output, "wb") as out:
        proc = subprocess.Popen([str(demo_player), str(path)], env=env, stdin=subprocess.DEVNULL,
                                stdout=out, stderr=subprocess.STDOUT, start_new_session=True)
    try:
        player = xwatch.wait_map(PLAYER_TITLE, alive=lambda: proc.poll() is None,
                                 why=lambda: output.read_text(errors="replace"))
        texts = label_texts(probe_log.wait_map(title=PLAYER_TITLE)["tree"])
        assert said in texts and str(path) in texts, texts
        press_keys(xwatch, xserver.name, player.xid, "Return")
        assert proc.wait(timeout=WAIT_TIMEOUT) == 0
    finally:
        if proc.poll() is None:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait(timeout=WAIT_TIMEOUT)
    # The same on standard output, a line at a time.
    printed = output.read_text()
    for line in said.split("\n"):
        assert f"{PLAYER_TITLE}: {line}\n" in printed, printed


# How the namespace's /home is made: the mounts asked for, and whether a user's home is mounted
# below /home (an overlay would hide it, so bind mounts take the overlay's place).
HOME_LAYERS = [
    pytest.param("overlay", False, id="overlay"),
    pytest.param("bind", False, id="bind"),
    pytest.param("overlay", True, id="home-mounted-below"),
]
# Run as root of a private mount namespace: puts a stand-in for the machine's /home in place
# (a tmpfs with alice's folder, and bob's home as a tmpfs of its own where asked), then has
# scripts/namespace.sh, in a namespace below, show the file in /home and run a shell that reports
# what /home holds there and writes to it; last, whether the stand-in holds what it held.
HOME_STAND_IN = r"""
set -e
mount -t tmpfs machine-home /home
mkdir /home/alice && echo alice > /home/alice/notes
if [ "$1" = yes ]; then
  mkdir /home/bob && mount -t tmpfs bob-home /home/bob && echo bob > /home/bob/notes
fi
before=$(find /home -printf '%p %s %m\n' | sort)
unshare -m --propagation unchanged -- /bin/sh "$2" --mounts "$3" --home-file "$4" "$5" \
  /bin/sh -c 'ls /home; cat /home/*/notes; stat -c %a /home/tulmar-demo.swf
              cmp "$0" /home/tulmar-demo.swf && echo same
              echo scribble > /home/scribble && echo written' "$4"
test "$(find /home -printf '%p %s %m\n' | sort)" = "$before" && echo unchanged
"""


@pytest.mark.parametrize("mounts, mounted_below", HOME_LAYERS)
def test_namespace_shows_the_file_in_home_beside_its_entries(workdir, demo_swf, mounts,
                                                              mounted_below):
    ns_root = workdir / "ns"
    ns_root.mkdir()
    result = subprocess.run(
        ["unshare", "-m", "--propagation", "private", "--", "/bin/sh", "-c", HOME_STAND_IN, "sh",
         "yes" if mounted_below else "no", str(NAMESPACE_SCRIPT), mounts, str(demo_swf),
         str(ns_root)],
        capture_output=True, text=True, timeout=WAIT_TIMEOUT, env={"PATH": PATH})
    users = ["alice", "bob"] if mounted_below else ["alice"]
    assert result.stdout.split() == [*users, "tulmar-demo.swf", *users, "644", "same", "written",
                                     "unchanged"], result.stdout + result.stderr
    assert result.returncode == 0, result.stderr


# States of the marker file, and whether scripts/run.sh must say that it is missing: only its
# existence counts, as for the launcher (a link to nothing is no marker; a folder is one).
RUN_MARKER_CASES = [
    pytest.param("absent", True, id="absent"),
    pytest.param("dangling-symlink", True, id="dangling-link"),
    pytest.param("empty", False, id="empty-file"),
    pytest.param("directory", False, id="directory"),
]
# What the stand-in for the built launcher writes when it is started.
STAND_IN_STARTED = "stand-in launcher started with:"


def run_script_clone(folder: Path) -> Path:
    """scripts/run.sh in a clone of its own whose set-up and build do nothing and whose
    launcher is a stand-in that says it was started; returns the folder of a cmake that does
    nothing, for PATH (the real build folder and the machine's packages stay as they are)."""
    (folder / "scripts").mkdir(parents=True)
    shutil.copy2(REPO_DIR / "scripts/run.sh", folder / "scripts/run.sh")
    stand_ins = {
        "scripts/install-deps.sh": "exit 0\n",
        "tools/cmake": "#!/bin/sh\nexit 0\n",
        "build/tulmarflashplayer": f'#!/bin/sh\necho "{STAND_IN_STARTED} $*" >&2\n',
    }
    for name, text in stand_ins.items():
        path = folder / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
        path.chmod(0o755)
    return folder / "tools"


@pytest.mark.parametrize("marker, said", RUN_MARKER_CASES)
def test_run_script_says_what_to_do_without_the_marker(workdir, probe, marker, said):
    clone = workdir / "clone"
    tools = run_script_clone(clone)
    launched = start_launcher(Path("/bin/bash"), probe, display=None, marker=marker,
                              args=[str(clone / "scripts/run.sh"), "--an-argument"],
                              env={"PATH": f"{tools}:/usr/bin:/bin"}, workdir=workdir)
    assert launched.wait_exit() == 0, launched.diagnostics()
    stderr = launched.stderr()
    # The launcher is started all the same, with the script's arguments, after what is said.
    assert f"{STAND_IN_STARTED} --an-argument\n" in stderr, stderr
    before = stderr[:stderr.index(STAND_IN_STARTED)]
    words = " ".join(line.removeprefix("run.sh:").strip() for line in before.splitlines())
    if said:
        assert "/etc/tulmar_version is missing" in words, stderr
        assert "bash scripts/try-it.sh" in words, stderr
    else:
        assert "tulmar_version" not in before and "try-it" not in before, stderr
