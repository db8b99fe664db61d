"""One run of the launcher for the tests of the file chooser and the hand-off to the player:
the launcher on a fixture tree under /home with its main window mapped, a folder that receives
what the stand-in player records, and the launcher's own process facts read while it runs."""

from __future__ import annotations

from pathlib import Path
from typing import Callable, Optional

from .home_tree import HomeTree
from .main_window import MainWindow
from .player_facts import PlayerFacts
from .procs import inherited_state
from .sandbox import PLAYER_PATH, Launched
from .xwatch import XWatch


class Session:
    """The launcher started on a fixture tree, with its main window mapped.

    launch: starts the launcher in its namespace (the `launch` fixture or one like it);
    player: the program put at /usr/bin/rirovazizar, or None; stay: the stand-in player keeps
    running after it has recorded; setup: further shell commands run as root in the namespace;
    home_files: the files of the launcher's home (see sandbox.start_launcher)."""

    def __init__(self, launch: Callable[..., Launched], xwatch: XWatch, display: str,
                 workdir: Path, tree: HomeTree, player: Optional[Path], stay: bool = False,
                 setup: str = "", home_files: Optional[dict[str, bytes]] = None):
        self.xwatch = xwatch
        self.display = display
        self.tree = tree
        self.player = PlayerFacts.make(workdir / "player-facts")
        commands = [tree.setup_command()] + ([setup] if setup else [])
        self.launched: Launched = launch(player=player, env=self.player.env(stay),
                                         setup="\n".join(commands), home_files=home_files)
        self.main = MainWindow(self.launched, xwatch, display)
        # Once the probe has reported the window, the launcher is idle: what the player must
        # inherit can be read now.
        _ = self.main.record
        self.own = inherited_state(self.launched.pid)

    def why(self) -> str:
        return self.launched.diagnostics()

    def wait_end(self) -> int:
        """Waits for the launcher to end and for all of its windows to be gone."""
        status = self.launched.wait_exit()
        self.xwatch.wait_gone()
        return status

    def windows_mapped(self) -> list[int]:
        return [m.xid for m in self.xwatch.toplevel_maps()]

    def handed_on(self) -> bytes:
        """Waits for the launcher to end with status 0 and returns the player's one argument
        (the player must get its own path and exactly one argument)."""
        assert self.wait_end() == 0, self.why()
        argv = self.player.wait_done().argv()
        assert len(argv) == 2 and argv[0] == PLAYER_PATH.encode(), \
            f"the player must get its own path and one argument: {argv!r}; {self.why()}"
        return argv[1]
