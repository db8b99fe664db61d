"""Stress: the launcher started and ended many times in a row on one X server.

* 200 runs, normal starts and refusals in turn: each is closed as a user would (the window
  manager's close request on the main window, Return on the refusal box) and must end with
  status 0, leaving no process behind, running or defunct.
* 50 runs that each hand a file with a hostile name to the stand-in player through the real
  file chooser (Return on the open button, Ctrl+L, the path typed, Return): the player must get
  the path byte for byte as its one argument, and no command hidden in a name may run.
"""

from __future__ import annotations

import os
import random

from support.file_dialog import START_FOLDER
from support.gate import REFUSAL, START_UP
from support.home_tree import HomeTree
from support.procs import ProcessStat, adopting_orphans, processes
from support.sandbox import PLAYER_PATH
from support.session import Session

# Runs of the launcher in the start-and-end stress.
START_RUNS = 200
# Runs that each hand one hostile name to the player.
HOSTILE_RUNS = 50
# Seed of the hostile names, so that every run of the suite types the same ones.
HOSTILE_SEED = 1871
# Pieces that hostile names are made of: everything a shell or a pattern would act on, option
# look-alikes, blanks, Cyrillic, and whole commands that would leave a file behind if they ran.
HOSTILE_PIECES = (
    "'", '"', ";", "$", "`", "&", "|", "*", "?", "(", ")", "\\", "<", ">", "{", "}", "[", "]",
    "~", "#", "!", " ", "  ", "Клип", "Мой фильм", "-rf", "--help", "&&", "||", "$HOME",
    "${IFS}", "\\n", "%s%n", "*.swf", "?.swf", "..", "$(touch pwned-a)", "`touch pwned-b`",
    "; touch pwned-c #", "| touch pwned-d", "> pwned-e",
)
# Pieces in one folder or file name.
PIECES_PER_NAME = (2, 6)
# Endings of the chosen files: mostly the listed one, some that are only accepted when typed.
ENDINGS = (".swf", ".swf", ".swf", ".SWF", "", ".swf ")


# ---- processes --------------------------------------------------------------------------------


def left_behind(group: int, test_pid: int, known: set[int]) -> list[ProcessStat]:
    """Processes still in the launcher's process group, and children of the test process (its
    orphans, adopted by the subreaper) other than the known ones, running or defunct."""
    return [p for p in processes()
            if p.pgid == group or (p.ppid == test_pid and p.pid not in known)]


# ---- 200 starts and ends ----------------------------------------------------------------------

# Normal starts and refusals in turn: marker case, the window that shows, how it is closed.
RUN_KINDS = (START_UP, REFUSAL)


def test_200_starts_and_ends_all_end_with_status_0_and_leave_nothing(launch, xserver, xwatch):
    test_pid = os.getpid()
    known = {xserver.proc.pid}
    failures = []
    with adopting_orphans():
        for run in range(START_RUNS):
            marker, title, close = RUN_KINDS[run % len(RUN_KINDS)]
            # The widget probe is not needed here: the X events show each window.
            launched = launch(marker=marker, env={"GTK_MODULES": ""})
            window = xwatch.wait_map(title, alive=launched.alive, why=launched.diagnostics)
            close(xwatch, xserver.name, window)
            status = launched.wait_exit()
            xwatch.wait_gone([window.xid])
            leftovers = left_behind(launched.pid, test_pid, known)
            if status != 0 or leftovers:
                failures.append((run, marker, status, leftovers, launched.stderr()[-500:]))
        # Windows of every run were mapped one at a time, one per run.
        assert len(xwatch.toplevel_maps()) == START_RUNS, xwatch.describe_maps()
    assert not failures, "runs that failed (run, marker, status, processes left, stderr):\n" + \
        "\n".join(map(repr, failures))


# ---- 50 hostile names -------------------------------------------------------------------------


def hostile_name(rng: random.Random) -> str:
    """A file or folder name made of hostile pieces; never "", "." or "..", never with "/"."""
    count = rng.randint(*PIECES_PER_NAME)
    name = "".join(rng.choice(HOSTILE_PIECES) for _ in range(count))
    return name if name.strip(".") else name + "x"


def hostile_paths() -> list[str]:
    """HOSTILE_RUNS paths below /home, each unique: a hostile folder (or none) and file name."""
    rng = random.Random(HOSTILE_SEED)
    paths: list[str] = []
    while len(paths) < HOSTILE_RUNS:
        folder = hostile_name(rng) + "/" if rng.random() < 0.6 else ""
        path = folder + hostile_name(rng) + rng.choice(ENDINGS)
        if path not in paths:
            paths.append(path)
    return paths


def test_50_hostile_names_reach_the_player_byte_exact(launch, xserver, xwatch, workdir,
                                                      fake_player):
    failures = []
    for run, inner in enumerate(hostile_paths()):
        run_dir = workdir / f"hostile-{run:02}"
        run_dir.mkdir()
        run_dir.chmod(0o755)
        tree = HomeTree(run_dir)
        chosen = tree.file(inner)
        # A plain file listed first: the chooser selects it once /home is loaded, which
        # wait_folder waits for before typing starts.
        tree.file("0-listed.swf")
        before = tree.snapshot()

        session = Session(launch, xwatch, xserver.name, run_dir, tree, fake_player)
        chooser = session.main.open_dialog("return")
        chooser.wait_folder(START_FOLDER)
        chooser.accept_typed(chosen)
        status = session.wait_end()
        argv = session.player.wait_done().argv()

        expected = [PLAYER_PATH.encode(), chosen]
        # A command hidden in a name would have made a file in the tree or in the launcher's
        # working folder (its home).
        ran = sorted(tree.snapshot() - before) + \
            sorted(n for n in os.listdir(session.launched.home) if n.startswith("pwned"))
        if status != 0 or argv != expected or ran:
            failures.append((run, chosen, status, argv, ran))
    assert not failures, "runs that failed (run, path, status, player's argv, files made):\n" + \
        "\n".join(map(repr, failures))
