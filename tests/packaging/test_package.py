"""The Debian package made by dpkg-buildpackage (scripts/package.sh): its control fields and
dependencies, the tree it installs (unpacked into a scratch root with dpkg -x) compared with the
one CPack made before, the desktop entry, icon, AppStream metainfo and manual pages as the
validators and man see them, and lintian's verdict."""

from __future__ import annotations

import configparser
import gzip
import re
import struct
import xml.etree.ElementTree as ET
from pathlib import Path

import pytest

from support.main_window import MAIN_TITLE
from support.paths import REPO_DIR

DATA_DIR = Path(__file__).resolve().parent / "data"
from support.tools import run_tool

# What the package installs, besides the folders that lead to these files.
EXPECTED_FILES = {
    "usr/bin/tulmarflashplayer": 0o755,
    "usr/share/applications/ru.tulmar.tulmarflashplayer.desktop": 0o644,
    "usr/share/metainfo/ru.tulmar.tulmarflashplayer.metainfo.xml": 0o644,
    "usr/share/icons/hicolor/256x256/apps/ru.tulmar.tulmarflashplayer.png": 0o644,
    "usr/share/man/man1/tulmarflashplayer.1.gz": 0o644,
    "usr/share/man/ru/man1/tulmarflashplayer.1.gz": 0o644,
    "usr/share/doc/tulmarflashplayer/changelog.gz": 0o644,
    "usr/share/doc/tulmarflashplayer/copyright": 0o644,
}
# What `cmake --install` installs: the above less the package's documentation files, which
# debhelper adds from debian/.
DOC_DIR = "usr/share/doc/tulmarflashplayer/"
CMAKE_INSTALLED = {f for f in EXPECTED_FILES if not f.startswith(DOC_DIR)}
# The package that CPack made before the package was built by debhelper: its dpkg-deb --contents
# and control fields.
CPACK_CONTENTS = DATA_DIR / "cpack_contents.txt"
CPACK_CONTROL = DATA_DIR / "cpack_control.txt"
# Control fields that may differ from CPack's: the dependencies as dpkg-shlibdeps finds them for
# this build, and the installed size, which CPack and dpkg-gencontrol count differently.
COMPUTED_FIELDS = {"Depends", "Installed-Size"}
# The program's bytes depend on the compiler flags, which now come from dpkg-buildflags.
PROGRAM = "usr/bin/tulmarflashplayer"
MANUAL_PAGE_FOLDER = "usr/share/man/"
DESKTOP_FILE = "usr/share/applications/ru.tulmar.tulmarflashplayer.desktop"
METAINFO_FILE = "usr/share/metainfo/ru.tulmar.tulmarflashplayer.metainfo.xml"
CHANGELOG_FILE = "usr/share/doc/tulmarflashplayer/changelog.gz"
COPYRIGHT_FILE = "usr/share/doc/tulmarflashplayer/copyright"
# The main categories of freedesktop.org menus; a desktop entry needs one of them.
MAIN_CATEGORIES = {"AudioVideo", "Audio", "Video", "Development", "Education", "Game",
                   "Graphics", "Network", "Office", "Science", "Settings", "System", "Utility"}
# The PNG signature and the IHDR fields of a 256 x 256 RGBA image with 8 bits per channel.
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
ICON_IHDR = (256, 256, 8, 6)
# Matches the date in the signature line of a Debian changelog entry.
CHANGELOG_DATE = re.compile(r"^ -- .+>  \w{3}, (\d{1,2}) (\w{3}) (\d{4}) ", re.MULTILINE)
MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]
# gzip header flag: the original file name is stored.
GZIP_FNAME = 0x08
# Cyrillic letters, to tell a Russian text from an English one.
CYRILLIC = re.compile("[А-Яа-яЁё]")


def project_version(build_dir: Path) -> str:
    cache = (build_dir / "CMakeCache.txt").read_text()
    return re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.+)$", cache, re.MULTILINE).group(1)


def control_fields(text: str) -> dict[str, str]:
    """The fields of a control paragraph, continuation lines kept."""
    fields: dict[str, str] = {}
    name = None
    for line in text.splitlines():
        if line[:1] in (" ", "\t") and name:
            fields[name] += "\n" + line
        elif line:
            name, _, value = line.partition(":")
            fields[name] = value.strip()
    return fields


def contents(listing: str) -> dict[str, tuple[str, str, str]]:
    """Path -> (mode, owner, size) of each line of dpkg-deb --contents."""
    entries = {}
    for line in listing.splitlines():
        if line.startswith("#") or not line.strip():
            continue
        mode, owner, size, _date, _time, path = line.split(None, 5)
        entries[path.removeprefix("./").rstrip("/") or "."] = (mode, owner, size)
    return entries


def control_field(deb: Path, name: str) -> str:
    result = run_tool(["dpkg-deb", "--field", deb, name])
    assert result.returncode == 0, result.stderr
    return result.stdout.strip()


def read_desktop_entry(root: Path) -> dict:
    parser = configparser.ConfigParser(interpolation=None, strict=True)
    parser.optionxform = str  # keys are case-sensitive
    parser.read(root / DESKTOP_FILE, encoding="utf-8")
    return dict(parser["Desktop Entry"])


def changelog_top(root: Path) -> tuple[str, str]:
    """Version and date (YYYY-MM-DD) of the newest changelog entry."""
    text = gzip.decompress((root / CHANGELOG_FILE).read_bytes()).decode("utf-8")
    version = re.match(r"^tulmarflashplayer \(([^)]+)\) ", text).group(1)
    day, month, year = CHANGELOG_DATE.search(text).groups()
    return version, f"{year}-{MONTHS.index(month) + 1:02d}-{int(day):02d}"


def png_inside_icon_container(path: Path) -> bytes:
    """The one image of an icon container, read the way the format describes it."""
    data = path.read_bytes()
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    assert (reserved, kind, count) == (0, 1, 1)
    size, offset = struct.unpack_from("<II", data, 6 + 8)
    return data[offset:offset + size]


# ---- the package itself ---------------------------------------------------------------------


def test_control_fields_name_the_launcher_for_this_machine(deb, build_dir):
    assert control_field(deb, "Package") == "tulmarflashplayer"
    assert control_field(deb, "Version") == project_version(build_dir)
    architecture = run_tool(["dpkg", "--print-architecture"]).stdout.strip()
    assert control_field(deb, "Architecture") == architecture
    assert re.fullmatch(r".+ <[^@\s]+@[^@\s]+>", control_field(deb, "Maintainer"))
    description = control_field(deb, "Description")
    assert "/usr/bin/rirovazizar" in description and "/etc/tulmar_version" in description


def needed_libraries(program: Path) -> list[str]:
    """The sonames of the shared libraries the program is linked against (readelf -d)."""
    return re.findall(r"\(NEEDED\)\s+Shared library: \[(.+)\]",
                      run_tool(["readelf", "-dW", program]).stdout)


def shared_library_packages(program: Path) -> set[str]:
    """The packages that hold the shared libraries the program is linked against, found through
    the dynamic linker's cache and dpkg's database."""
    needed = needed_libraries(program)
    assert needed, "the program needs no shared library at all?"
    cache = run_tool(["/sbin/ldconfig", "-p"]).stdout
    packages = set()
    for soname in needed:
        paths = re.findall(rf"^\s+{re.escape(soname)} \(.*\) => (\S+)$", cache, re.MULTILINE)
        assert paths, f"{soname} is not in the dynamic linker's cache"
        packages.add(package_of(Path(paths[0])))
    return packages


def package_of(path: Path) -> str:
    """The package that owns a file, whether dpkg knows it under /lib or /usr/lib."""
    text = str(path)
    candidates = [text, str(path.resolve())]
    candidates += [c[len("/usr"):] if c.startswith("/usr/") else "/usr" + c for c in candidates]
    for candidate in candidates:
        result = run_tool(["dpkg", "-S", candidate])
        if result.returncode == 0:
            return result.stdout.split(":")[0].strip()
    raise AssertionError(f"no package owns {path}")


def test_dependencies_are_the_packages_of_the_programs_shared_libraries(deb, installed):
    program = installed / "usr/bin/tulmarflashplayer"
    depends = [d.strip() for d in control_field(deb, "Depends").split(",")]
    names = {re.match(r"[a-z0-9.+-]+", d).group(0) for d in depends}
    assert names == shared_library_packages(program), depends
    # dpkg-shlibdeps gives each one the lowest version that provides the symbols in use, and no
    # version at all where every version of the library has them (libx11-6 today).
    assert all(re.fullmatch(r"[a-z0-9.+-]+( \(>= [^)]+\))?", d) for d in depends), depends


def test_program_loads_the_cpp_run_time_the_distribution_updates(deb, installed):
    # No copy of libstdc++ or libgcc built in: the shared ones, which the package depends on.
    needed = needed_libraries(installed / "usr/bin/tulmarflashplayer")
    assert "libstdc++.so.6" in needed, needed
    depends = control_field(deb, "Depends")
    assert re.search(r"(^|, )libstdc\+\+6( |,|$)", depends), depends


# ---- the installed tree ---------------------------------------------------------------------


def test_holds_what_the_cpack_package_held_with_the_same_control_fields(deb):
    before = contents(CPACK_CONTENTS.read_text())
    now = contents(run_tool(["dpkg-deb", "--contents", deb]).stdout)
    # dpkg-deb lists the archive's root folder, which CPack's archive did not hold.
    now.pop(".", None)
    assert set(now) == set(before)
    for path, (mode, owner, size) in before.items():
        # The program and its manual pages have changed since the snapshot was taken, and so
        # have the copyright and the metainfo with the licence, and the changelog, whose entry
        # names the distribution it is built for; every other file must be the same to the byte
        # count.
        if (path in (PROGRAM, COPYRIGHT_FILE, METAINFO_FILE, CHANGELOG_FILE)
                or path.startswith(MANUAL_PAGE_FOLDER)):
            size = now[path][2]
        assert now[path] == (mode, owner, size), path
    fields_before = control_fields(CPACK_CONTROL.read_text())
    fields_now = control_fields(run_tool(["dpkg-deb", "--field", deb]).stdout)
    for name in COMPUTED_FIELDS:
        fields_before.pop(name)
        fields_now.pop(name)
    assert fields_now == fields_before


def test_file_times_are_the_changelogs(deb, installed):
    epoch = int(run_tool(["dpkg-parsechangelog", "-l", REPO_DIR / "debian/changelog",
                          "-S", "Timestamp"]).stdout)
    times = {str(p.relative_to(installed)): int(p.lstat().st_mtime)
             for p in installed.rglob("*")}
    assert times and set(times.values()) == {epoch}, times


def test_installs_exactly_its_files_with_debian_permissions(deb, installed):
    files = {str(p.relative_to(installed)): p.stat().st_mode & 0o7777
             for p in installed.rglob("*") if not p.is_dir()}
    assert files == EXPECTED_FILES
    folders = {str(p.relative_to(installed)): p.stat().st_mode & 0o7777
               for p in installed.rglob("*") if p.is_dir()}
    assert set(folders.values()) == {0o755}, folders
    listing = run_tool(["dpkg-deb", "--contents", deb]).stdout.splitlines()
    assert listing and all(line.split()[1] == "root/root" for line in listing), listing


def test_cmake_install_honours_destdir_and_prefix(build_dir, tmp_path):
    result = run_tool(["cmake", "--install", build_dir, "--prefix", "/opt/tulmar"],
                      env={"PATH": "/usr/bin:/bin", "DESTDIR": str(tmp_path)})
    assert result.returncode == 0, result.stdout + result.stderr
    files = {str(p.relative_to(tmp_path)) for p in tmp_path.rglob("*") if not p.is_dir()}
    assert files == {"opt/tulmar/" + f.removeprefix("usr/") for f in CMAKE_INSTALLED}


def test_packaged_program_is_stripped_and_runs(installed):
    program = installed / "usr/bin/tulmarflashplayer"
    assert ", stripped" in run_tool(["file", "-b", program]).stdout
    # Without a display the toolkit ends the process before any window, with its own status:
    # this shows that every shared library loads.
    result = run_tool([program], env={"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8"})
    assert result.returncode == 1, result
    assert "cannot open display" in result.stderr


def test_icon_is_the_window_icons_png_byte_for_byte(installed):
    entry = read_desktop_entry(installed)
    icon = installed / "usr/share/icons/hicolor/256x256/apps" / f"{entry['Icon']}.png"
    data = icon.read_bytes()
    assert data[:8] == PNG_SIGNATURE
    assert struct.unpack_from(">IIBB", data, 16) == ICON_IHDR
    assert data == png_inside_icon_container(REPO_DIR / "artwork/icon.ico")


def test_desktop_entry_validates_and_starts_the_launcher_without_arguments(installed):
    path = installed / DESKTOP_FILE
    result = run_tool(["desktop-file-validate", path])
    assert (result.returncode, result.stdout + result.stderr) == (0, "")
    entry = read_desktop_entry(installed)
    assert entry["Type"] == "Application"
    assert entry["Name"] == MAIN_TITLE  # the menus show the window's title as the program's name
    for key in ("Name[ru]", "Comment[ru]", "GenericName[ru]"):
        assert key in entry, key
    assert CYRILLIC.search(entry["Comment[ru]"]) and not CYRILLIC.search(entry["Comment"])
    # The launcher takes no files: no field codes such as %f or %U.
    assert entry["Exec"] == "tulmarflashplayer"
    assert (installed / "usr/bin" / entry["Exec"]).is_file()
    assert entry["Icon"] == path.name.removesuffix(".desktop")
    assert entry["Terminal"] == "false"
    categories = entry["Categories"].rstrip(";").split(";")
    assert MAIN_CATEGORIES & set(categories), categories


def test_metainfo_validates_and_matches_the_package(deb, installed):
    for argv in (["appstreamcli", "validate", "--no-net", "--pedantic", installed / METAINFO_FILE],
                 ["appstreamcli", "validate-tree", "--no-net", "--pedantic", installed]):
        result = run_tool(argv)
        assert result.returncode == 0, result.stdout + result.stderr
        assert not re.search(r"^\s*[EWIP]: ", result.stdout, re.MULTILINE), result.stdout
    component = ET.parse(installed / METAINFO_FILE).getroot()
    desktop_id = Path(DESKTOP_FILE).name
    assert component.findtext("id") == desktop_id.removesuffix(".desktop")
    assert component.findtext("launchable[@type='desktop-id']") == desktop_id
    assert component.findtext("name") == MAIN_TITLE
    assert component.findtext("provides/binary") == "tulmarflashplayer"
    assert component.find("summary[@{http://www.w3.org/XML/1998/namespace}lang='ru']") is not None
    release = component.find("releases/release")
    version, date = changelog_top(installed)
    assert (release.get("version"), release.get("date")) == (control_field(deb, "Version"), date)
    assert version == control_field(deb, "Version")


# Each manual page and what it must say: its language's headings, what the program does, its
# two fixed paths, every exit status as an item of its own, and the startup identifier that
# the player does not receive.
MANUAL_PAGES = [
    pytest.param("usr/share/man/man1/tulmarflashplayer.1.gz",
                 ["NAME tulmarflashplayer - choose an SWF file", "/etc/tulmar_version",
                  "/usr/bin/rirovazizar", "Требуется ОС Tulmar Linux SE!",
                  "EXIT STATUS 0 Every ordinary ending",
                  "1 The player could not be started", "217 An error during start-up",
                  "Also when the display could not be opened",
                  "DESKTOP_STARTUP_ID", "so the player does not receive it"], id="english"),
    pytest.param("usr/share/man/ru/man1/tulmarflashplayer.1.gz",
                 ["ИМЯ tulmarflashplayer - выбор файла SWF", "/etc/tulmar_version",
                  "/usr/bin/rirovazizar", "Требуется ОС Tulmar Linux SE!",
                  "КОД ЗАВЕРШЕНИЯ 0 Любое обычное завершение",
                  "1 Не удалось запустить проигрыватель", "217 Ошибка при запуске",
                  "Также когда не удалось открыть дисплей",
                  "DESKTOP_STARTUP_ID", "проигрыватель его не получает"], id="russian"),
]


@pytest.mark.parametrize("page, phrases", MANUAL_PAGES)
def test_manual_page_renders_cleanly_and_documents_the_program(installed, page, phrases):
    path = installed / page
    header = path.read_bytes()[:10]
    assert header[3] & GZIP_FNAME == 0 and header[4:8] == b"\0\0\0\0", "gzip without -n"
    result = run_tool(["man", "--warnings", "-E", "UTF-8", "-l", path],
                      env={"PATH": "/usr/bin:/bin", "LC_ALL": "C.UTF-8", "MANWIDTH": "80"})
    assert result.returncode == 0 and result.stderr == "", result.stderr
    text = re.sub(r"\s+", " ", result.stdout)
    assert text.startswith("TULMARFLASHPLAYER(1)")
    for phrase in phrases:
        assert phrase in text, phrase


def test_changelog_is_compressed_reproducibly_and_names_this_version(deb, installed):
    header = (installed / CHANGELOG_FILE).read_bytes()[:10]
    assert header[3] & GZIP_FNAME == 0 and header[4:8] == b"\0\0\0\0"
    assert changelog_top(installed)[0] == control_field(deb, "Version")
    assert "Copyright: " in (installed / "usr/share/doc/tulmarflashplayer/copyright").read_text()


def test_lintian_finds_nothing_that_is_not_overridden(deb_dir):
    changes = list(deb_dir.glob("*.changes"))
    assert len(changes) == 1, changes
    result = run_tool(["lintian", "--info", "--pedantic", "--tag-display-limit", "0",
                       "--fail-on", "error,warning,info,pedantic", changes[0]])
    report = result.stdout + result.stderr
    tags = [line for line in result.stdout.splitlines() if re.match(r"^[EWIP]: ", line)]
    assert not tags, report
    assert result.returncode == 0, report
