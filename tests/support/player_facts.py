"""What the stand-in player (tests/fixtures/fake_player.c) recorded about how it was started:
the files it writes into its FAKE_PLAYER_OUT folder."""

from __future__ import annotations

from pathlib import Path

from .waiting import WAIT_TIMEOUT, wait_until

# Seconds a player that must outlive the launcher stays; longer than any wait of the tests.
PLAYER_STAY_SECONDS = 120
# The file the player writes last, once everything else is recorded.
DONE_FILE = "done"


class PlayerFacts:
    """The files the stand-in player writes into its FAKE_PLAYER_OUT folder."""

    def __init__(self, folder: Path):
        self.folder = folder

    @classmethod
    def make(cls, folder: Path) -> "PlayerFacts":
        """A new, empty folder for the record, writable by every user."""
        folder.mkdir()
        folder.chmod(0o777)
        return cls(folder)

    def env(self, stay: bool = False) -> dict:
        """The environment that tells the player where to write (and, with stay, to keep
        running after it has written, so that it outlives the launcher)."""
        env = {"FAKE_PLAYER_OUT": str(self.folder)}
        if stay:
            env["FAKE_PLAYER_STAY"] = str(PLAYER_STAY_SECONDS)
        return env

    def started(self) -> bool:
        return (self.folder / DONE_FILE).exists()

    def wait_done(self, timeout: float = WAIT_TIMEOUT) -> "PlayerFacts":
        wait_until(self.started, timeout, f"the player's record (file {DONE_FILE})")
        return self

    def raw(self, name: str) -> bytes:
        return (self.folder / name).read_bytes()

    def number(self, name: str) -> int:
        return int(self.raw(name).decode())

    def argv(self) -> list[bytes]:
        return [self.raw(f"arg{i}") for i in range(self.number("argc"))]

    def mask(self, name: str) -> int:
        return int(self.raw(name).decode(), 16)

    def environment(self) -> list[bytes]:
        return sorted(e for e in self.raw("env").split(b"\0") if e)

    def descriptors(self) -> list[int]:
        """The descriptor numbers that the player found open when it started."""
        return [int(line.split(b" ", 1)[0]) for line in self.raw("fds").splitlines()]
