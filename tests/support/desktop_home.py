"""The home the launcher starts with in every end-to-end test, as a desktop has it: ~/.config,
~/.local/share and ~/.cache, owned by the user, with what the user's other programs keep there
(a recently used list), and the check that the launcher leaves it as it found it: it keeps no
state, and the toolkit's files there are the user's."""

from __future__ import annotations

import os
import stat
from pathlib import Path
from typing import Optional

# The folders of a desktop's home (the toolkit's recent manager writes its list only where
# ~/.local/share exists).
DESKTOP_FOLDERS = (".config", ".local/share", ".cache")
# fontconfig's cache, which the font library keeps up to date under any program.
FONTCONFIG_CACHE = ".cache/fontconfig"
# The toolkit's files in the home, as the user's own.
CHOOSER_SETTINGS = ".config/gtk-2.0/gtkfilechooser.ini"
RECENT_LIST = ".local/share/recently-used.xbel"
# The user's recently used list: one file opened with another program.
USERS_RECENT_LIST = b"""<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0"
      xmlns:bookmark="http://www.freedesktop.org/standards/desktop-bookmarks"
      xmlns:mime="http://www.freedesktop.org/standards/shared-mime-info"
>
  <bookmark href="file:///home/user/notes.txt" added="2026-12-01T10:00:00Z" \
modified="2026-12-01T10:00:00Z" visited="2026-12-01T10:00:00Z">
    <info>
      <metadata owner="http://freedesktop.org">
        <mime:mime-type type="text/plain"/>
        <bookmark:applications>
          <bookmark:application name="gedit" exec="&apos;gedit %u&apos;" \
modified="2026-12-01T10:00:00Z" count="1"/>
        </bookmark:applications>
      </metadata>
    </info>
  </bookmark>
</xbel>
"""
# What a lived-in home holds unless a test says otherwise.
LIVED_IN = {RECENT_LIST: USERS_RECENT_LIST}


def make_desktop_home(home: Path, files: Optional[dict[str, bytes]] = None,
                      owner: Optional[int] = None) -> None:
    """Fills the (empty) folder `home` as a desktop's: its folders and `files` (by path inside
    it; LIVED_IN unless given), all owned by `owner` (a uid, also the gid) when given."""
    made = [home]
    for inner in DESKTOP_FOLDERS:
        path = home
        for part in Path(inner).parts:
            path = path / part
            path.mkdir(mode=0o700, exist_ok=True)
            made.append(path)
    for inner, content in (LIVED_IN if files is None else files).items():
        path = home / inner
        for folder in reversed(path.relative_to(home).parents[:-1]):
            (home / folder).mkdir(mode=0o700, exist_ok=True)
            made.append(home / folder)
        path.write_bytes(content)
        path.chmod(0o600)
        made.append(path)
    if owner is not None:
        for path in made:
            os.chown(path, owner, owner)


def entries(home: Path, identity: bool = True) -> dict[str, dict]:
    """Every entry below home but fontconfig's cache: its mode, a file's bytes, a link's
    target; with identity, also a file's inode and modification time, which a file written
    again with the same bytes does not keep. (A folder's own times are left out: what is made
    or removed in it is an entry of its own, and fontconfig may make its cache in ~/.cache.)"""
    found = {}
    for folder, dirs, files in os.walk(home):
        for name in dirs + files:
            path = os.path.join(folder, name)
            inner = os.path.relpath(path, home)
            if inner == FONTCONFIG_CACHE or inner.startswith(FONTCONFIG_CACHE + "/"):
                continue
            info = os.lstat(path)
            facts: dict = {"mode": stat.filemode(info.st_mode), "owner": info.st_uid}
            if stat.S_ISREG(info.st_mode):
                facts["content"] = Path(path).read_bytes()
            elif stat.S_ISLNK(info.st_mode):
                facts["target"] = os.readlink(path)
            if identity and not stat.S_ISDIR(info.st_mode):
                facts.update(inode=info.st_ino, mtime_ns=info.st_mtime_ns)
            found[inner] = facts
    return found


def differences(before: dict[str, dict], after: dict[str, dict]) -> list[str]:
    """What was created, removed or changed between two `entries` of a home."""
    found = [f"created {p}" for p in sorted(after.keys() - before.keys())]
    found += [f"removed {p}" for p in sorted(before.keys() - after.keys())]
    for path in sorted(before.keys() & after.keys()):
        changed = [k for k in before[path] if before[path][k] != after[path].get(k)]
        if changed:
            found.append(f"changed {path} ({', '.join(changed)})"
                         + (f": now {after[path]['content']!r}" if "content" in changed else ""))
    return found
