"""Driver of the launcher's performance benchmark; bench/run.sh runs it inside the private mount
namespace of scripts/namespace.sh, where /etc/tulmar_version exists, /usr/bin/rirovazizar is
bench/stamp_player and /home is an empty tmpfs.

Measures, on a private Xvfb without a window manager:
  1. time from exec to the main window's MapNotify (and the CPU time up to it) and to the
     first complete paint of the window, launcher and bare GTK+ 2 program (and a baseline
     build, if given) in rounds whose order turns, median of the per-round ratios;
  2. peak memory (ru_maxrss of the finished process) of each, median difference;
  3. decoding, window construction and painting the banner in Google Benchmark
     (construction_bench), medians;
  4. hand-off: from the Return press that accepts the file (chosen in the list, or typed into
     the location entry) to the player's start and to the launcher's exit;
  5. instructions up to the first map under callgrind, split by object file;
  6. the file chooser: from the open button's activation to the chooser's map and to its first
     complete paint with its rows listed, launcher and bare GTK+ 2 program in rounds whose
     order turns, median of the per-round ratios, in a /home/ of ten entries and of 20 000;
  7. the first start with the page cache dropped before each start: section 1 from a cold
     cache, and what each program read from the disk up to its first complete paint.
Prints a summary with the targets beside the figures, and keeps it with the raw figures.
"""

from __future__ import annotations

import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from collections import defaultdict
from pathlib import Path

# The private X server of the end-to-end tests, their widget probe's records and the titles of
# the launcher's windows (the bare program has the same).
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests"))
from support.file_dialog import DIALOG_TITLE  # noqa: E402
from support.main_window import MAIN_TITLE  # noqa: E402
from support.probe_log import ProbeLog, find_widgets  # noqa: E402
from support.xserver import XServer  # noqa: E402

# The desktop's font resolution, so that the launcher's window is at its design size.
XFT_DPI = 96
# Seconds for any one wait of the watcher.
TIMEOUT_S = 30
# The same under callgrind, which runs a program some fifty times slower.
CALLGRIND_TIMEOUT_S = 900
# Milliseconds the watcher reads a mapped window's image at least before closing it (and it
# reads on while the image changes).
SETTLE_MS = 300
# Runs of each program made first and not counted (page cache, font cache).
WARMUP_RUNS = 2
# Google Benchmark: repetitions of each case, the median is taken over them.
GBENCH_REPETITIONS = 20
# Google Benchmark: the least time one repetition runs, in seconds.
GBENCH_MIN_TIME_S = 0.2
# The targets, measured and reported, never asserted:
# time to map, launcher / bare GTK+ 2 program, median of the per-round ratios;
TARGET_MAP_RATIO = 1.10
# time to the first complete paint, launcher / bare GTK+ 2 program, median of the per-round
# ratios;
TARGET_PAINT_RATIO = 1.10
# peak memory, launcher - bare GTK+ 2 program, KiB;
TARGET_EXTRA_RSS_KIB = 1536
# decoding the banner, median ms;
TARGET_BANNER_MS = 2.0
# decoding the banner, the icon and the glyph together, median ms;
TARGET_DECODERS_MS = 4.0
# from the acceptance of a file to the player's start, median ms;
TARGET_PLAYER_MS = 5.0
# from the acceptance of a file to the launcher's end, median ms;
TARGET_EXIT_MS = 30.0
# from the open button's activation to the chooser's first complete paint with its rows listed,
# launcher / bare GTK+ 2 program, median of the per-round ratios;
TARGET_CHOOSER_RATIO = 1.05
# time to the first complete paint from a cold page cache, launcher / the bare program built as
# C++, median of the per-round ratios.
TARGET_COLD_PAINT_RATIO = 1.05

# Written to drop the page cache (with the dentries and inodes) before each cold start.
DROP_CACHES = "/proc/sys/vm/drop_caches"
# Untimed cold starts of each program that record what it read from the disk. A page that another
# process on the machine keeps mapped while the cache is dropped is not read for the program
# (before the start, or after its end for a file the first start found): one start may miss
# pages, and of each file the most pages any of these starts read is reported.
COLD_READ_STARTS = 3
# Bytes in a page of the page cache.
PAGE_BYTES = os.sysconf("SC_PAGESIZE")
# What a file read at a cold start is, by the start of its path or a part of it, first match;
# the program's own file and the shared libraries are told apart before these.
READ_KINDS = (("fonts and their configuration", ("/fonts/", "/fontconfig/")),
              ("icon and cursor themes", ("/icons/", "/pixmaps/")),
              ("locale files", ("/locale/", "/gconv/", "/locale.alias")),
              ("GTK+ theme and settings", ("/themes/", "/gtk-2.0/")))

# The name bench/run.sh mounts the namespace's tmpfs over /home with.
BENCH_HOME_SOURCE = "tulmar-bench-home"
# Entries of the /home/ the chooser opens with, one measurement each.
CHOOSER_FOLDER_SIZES = (10, 20000)
# Rounds in each of those folders, as a multiple of --runs. The wait in ten entries is some
# 25 ms, and one round's differs from the next by up to 10 ms for both programs alike (threads
# of the toolkit's file loading, and the X server shared with the watcher's reads): three times
# the rounds, so that the median of the rounds' ratios moves by a few hundredths from one run to
# the next rather than by a tenth. The wait in 20 000 entries varies by some 5 % only.
CHOOSER_ROUNDS_FACTOR = {10: 3, 20000: 1}
# What those entries are, in turn: a folder, a file the filter shows, a file it hides.
CHOOSER_ENTRIES = ("folder{:05d}", "clip{:05d}.swf", "notes{:05d}.txt")

# The file handed to the player, in the folder the chooser opens with (a tmpfs in the namespace).
HANDOFF_FILE = "/home/clip.swf"
# Ways of accepting it: selected in the list, or typed into the location entry.
ROUTES = ("list", "typed")

# Object files counted as the libraries of the launcher's decoders.
DECODER_OBJECTS = ("libjpeg", "libpng", "libz.", "libpixbufloader-png", "libpixbufloader-bmp")
# Object files counted as the C/C++ run time and the dynamic loader.
RUNTIME_OBJECTS = ("libc.so", "libc-", "libstdc++", "libm.so", "libgcc_s", "ld-linux")


def log(text: str) -> None:
    print(text, flush=True)


# ---- running the watcher -------------------------------------------------------------------


def watch(build: Path, env: dict, mode: str, program: list[str], *extra: str,
          timeout: int = TIMEOUT_S, cwd: str | None = None) -> dict:
    """Runs map_watch and returns its key=value lines as a dict."""
    argv = [str(build / "map_watch"), mode, "--timeout", str(timeout), "--settle",
            str(SETTLE_MS), *extra, "--", *program]
    result = subprocess.run(argv, env=env, stdin=subprocess.DEVNULL, capture_output=True,
                            text=True, errors="replace", timeout=timeout * 4, cwd=cwd)
    if result.returncode != 0:
        raise RuntimeError(f"{' '.join(argv)} failed: {result.stderr.strip()}")
    values = {}
    for line in result.stdout.splitlines():
        key, _, value = line.partition("=")
        values[key] = value
    return values


def median(values: list[float]) -> float:
    return statistics.median(values)


def quartiles(values: list[float]) -> tuple[float, float]:
    """The lower and upper quartile: half the values lie between them."""
    if len(values) < 2:
        return values[0], values[0]
    q1, _, q3 = statistics.quantiles(values, n=4)
    return q1, q3


def paint_figures(values: dict) -> dict:
    """What map_watch saw of a window's paint."""
    return {"paint_ms": float(values["paint_ms"]), "paint_reads": int(values["paint_reads"]),
            "paint_changes": int(values["paint_changes"]),
            "paint_period_ms": float(values["paint_period_ms"]),
            "paint_hash": values["paint_hash"]}


def in_rounds(names: list[str], once, runs: int, describe,
              warmup: int = WARMUP_RUNS) -> list[dict]:
    """Runs each program (once(name) -> figures) `warmup` times uncounted, then in `runs`
    rounds whose order turns, so that each program goes first equally often and a drifting
    load favours none; logs describe(figures) for each. Returns the rounds' figures by name."""
    for _ in range(warmup):
        for name in names:
            once(name)
    rounds = []
    for i in range(runs):
        order = names[i % len(names):] + names[:i % len(names)]
        figures = {name: once(name) for name in order}
        rounds.append(figures)
        log(f"  round {i + 1:2}/{runs}: "
            + ", ".join(f"{name} {describe(figures[name])}" for name in names))
    return rounds


# ---- 1 and 2: time to map and peak memory ----------------------------------------------------


def measure_start_up(build: Path, env: dict, runs: int, launcher: Path,
                     baseline: Path | None) -> dict:
    programs = {"launcher": [str(launcher)], "bare": [str(build / "bare_gtk")],
                "bare_cxx": [str(build / "bare_gtk_cxx")]}
    if baseline:
        programs["baseline"] = [str(baseline)]
    names = list(programs)

    def once(name: str) -> dict:
        values = watch(build, env, "map", programs[name])
        if values.get("title") != MAIN_TITLE or values.get("status") != "0":
            raise RuntimeError(f"{name}: unexpected run {values}")
        return {"map_ms": float(values["map_ms"]), "cpu_ms": float(values["cpu_ms"]),
                "maxrss_kib": int(values["maxrss_kb"]), **paint_figures(values)}

    rounds = in_rounds(names, once, runs, lambda f: (
        f"{f['map_ms']:6.2f} ms (CPU {f['cpu_ms']:6.2f} ms) paint {f['paint_ms']:6.2f} ms "
        f"{f['maxrss_kib']} KiB"))

    def column(name: str, key: str) -> list[float]:
        return [r[name][key] for r in rounds]

    result: dict = {"rounds": rounds}
    for name in names:
        for key in ("map_ms", "cpu_ms", "paint_ms", "maxrss_kib", "paint_period_ms"):
            result[f"{name}_{key}_median"] = median(column(name, key))
        # Every round should end on the same picture; more than one means a round was read
        # before its window was finished, or the program draws differently from run to run.
        result[f"{name}_final_images"] = len(set(column(name, "paint_hash")))
    for name in names:
        if name == "bare":
            continue
        for key in ("map_ms", "cpu_ms", "paint_ms"):
            result[f"{name}_{key}_ratio_median"] = median(
                [a / b for a, b in zip(column(name, key), column("bare", key))])
        result[f"{name}_extra_maxrss_kib_median"] = median(
            [a - b for a, b in zip(column(name, "maxrss_kib"), column("bare", "maxrss_kib"))])
        result[f"{name}_extra_over_cxx_maxrss_kib_median"] = median(
            [a - b for a, b in zip(column(name, "maxrss_kib"), column("bare_cxx", "maxrss_kib"))])
    return result


# ---- 3: Google Benchmark ---------------------------------------------------------------------


def measure_construction(build: Path, env: dict, out: Path) -> dict:
    json_path = out / "construction_bench.json"
    subprocess.run([str(build / "construction_bench"),
                    f"--benchmark_repetitions={GBENCH_REPETITIONS}",
                    f"--benchmark_min_time={GBENCH_MIN_TIME_S}",
                    "--benchmark_report_aggregates_only=true",
                    f"--benchmark_out={json_path}", "--benchmark_out_format=json"],
                   env=env, stdin=subprocess.DEVNULL, check=True)
    report = json.loads(json_path.read_text())
    to_ms = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    medians = {}
    for b in report["benchmarks"]:
        if b.get("aggregate_name") == "median":
            medians[b["run_name"]] = b["real_time"] * to_ms[b["time_unit"]]
    return {"median_ms": medians, "context": report.get("context", {})}


# ---- 4: hand-off -----------------------------------------------------------------------------


def measure_handoff(build: Path, env: dict, workdir: Path, runs: int, launcher: Path) -> dict:
    """Both ways of accepting a file with Return, alternating: the file selected in the list
    that the chooser opens with (/home/, a tmpfs holding only this file in the namespace), and
    its path typed into the location entry."""
    movie = Path(HANDOFF_FILE)
    movie.write_bytes(b"FWS\x0a")
    stamp = workdir / "player-stamp"
    figures = {route: {"accept_to_player_ms": [], "accept_to_exit_ms": []} for route in ROUTES}
    for i in range(runs):
        for route in ROUTES if i % 2 == 0 else reversed(ROUTES):
            # A fresh home each time: the chooser keeps settings and recent files there.
            home = Path(tempfile.mkdtemp(prefix="home-", dir=workdir))
            for sub in (".config", ".local/share"):
                (home / sub).mkdir(parents=True)
            run_env = {**env, "HOME": str(home), "BENCH_PLAYER_OUT": str(stamp)}
            values = watch(build, run_env, "handoff", [str(launcher)], "--route", route,
                           "--path", str(movie), "--player-out", str(stamp))
            if values.get("status") != "0":
                raise RuntimeError(f"hand-off: unexpected run {values}")
            for key in ("accept_to_player_ms", "accept_to_exit_ms"):
                figures[route][key].append(float(values[key]))
            log(f"  run {i + 1:2}/{runs} {route:5}: player started "
                f"{figures[route]['accept_to_player_ms'][-1]:7.2f} ms, launcher ended "
                f"{figures[route]['accept_to_exit_ms'][-1]:7.2f} ms after the acceptance")
    for route in ROUTES:
        for key in ("accept_to_player_ms", "accept_to_exit_ms"):
            figures[route][key + "_median"] = median(figures[route][key])
    return figures


# ---- 5: callgrind ----------------------------------------------------------------------------


# A function's row of callgrind_annotate: Ir, file:function, and its object file in brackets
# (left out for code inlined from another file).
ANNOTATE_ROW = re.compile(r"^\s*([\d,]+)\s+([^:\s][^:]*):(.*?)(?: \[([^\[\]]+)\])?$")


def annotate(path: Path, inclusive: bool) -> tuple[int, list[tuple[int, str, str]]]:
    """The total Ir of a callgrind output file and its (Ir, function, object) rows, all of
    them (threshold 100 %), self or inclusive, as callgrind_annotate reports them."""
    result = subprocess.run(["callgrind_annotate", "--threshold=100", "--show-percs=no",
                             "--auto=no", f"--inclusive={'yes' if inclusive else 'no'}",
                             str(path)], capture_output=True, text=True, errors="replace",
                            check=True)
    total, rows = 0, []
    for line in result.stdout.splitlines():
        if line.endswith("PROGRAM TOTALS"):
            total = int(line.split()[0].replace(",", ""))
        elif m := ANNOTATE_ROW.match(line):
            rows.append((int(m.group(1).replace(",", "")), m.group(3), m.group(4) or ""))
    return total, rows


def self_by_object(rows: list[tuple[int, str, str]]) -> dict[str, int]:
    """Self Ir per object file; a row of inlined code counts for the object of its function."""
    object_of = {function: obj for _, function, obj in rows if obj}
    by_object: dict[str, int] = defaultdict(int)
    for cost, function, obj in rows:
        by_object[obj or object_of.get(function, "?")] += cost
    return dict(by_object)


def classify(obj: str, program: str) -> str:
    base = os.path.basename(obj)
    if os.path.realpath(obj) == os.path.realpath(program):
        return "program binary"
    if any(base.startswith(p) for p in DECODER_OBJECTS):
        return "decoder libraries (libjpeg, libpng, zlib)"
    if any(base.startswith(p) for p in RUNTIME_OBJECTS):
        return "C/C++ run time and dynamic loader"
    return "toolkit (GTK+, GDK, GdkPixbuf, GLib, Pango, Cairo, X libraries...)"


# Functions whose inclusive cost the summary shows, found by the start of their name.
LAUNCHER_FUNCTIONS = ("main", "gtk_init", "TApplication::Initialize",
                      "TApplication::CreateForm", "BuildForm", "LoadPicture", "DecodePicture",
                      "DecodeIcon", "TLabel::AskAhead", "TLabel::Prepare",
                      "ParseWindowDefinition", "TCustomForm::HandleNeeded", "SetWindowIcon",
                      "TApplication::Run", "TCustomForm::Show")
BARE_FUNCTIONS = ("main", "gtk_init", "gtk_widget_show_all", "gtk_main")


def function_costs(rows: list[tuple[int, str, str]], wanted: tuple[str, ...]) -> dict[str, int]:
    """The largest inclusive Ir of a function whose name (less a return type) starts so."""
    costs = {}
    for name in wanted:
        for cost, function, _ in rows:
            if function.startswith(name) or re.sub(r"^.*?\s", "", function).startswith(name):
                costs[name] = max(costs.get(name, 0), cost)
    return costs


def measure_callgrind(build: Path, env: dict, out: Path, runs: int, launcher: Path) -> dict:
    programs = {"launcher": (str(launcher), LAUNCHER_FUNCTIONS),
                "bare": (str(build / "bare_gtk"), BARE_FUNCTIONS)}
    results = {}
    for name, (program, functions) in programs.items():
        totals = []
        for i in range(runs):
            path = out / f"callgrind.{name}.{i + 1}.out"
            watch(build, env, "map", ["valgrind", "--tool=callgrind", "--dump-instr=no",
                                      f"--callgrind-out-file={path}", program],
                  "--kill-on-map", timeout=CALLGRIND_TIMEOUT_S)
            total, rows = annotate(path, inclusive=False)
            totals.append(total)
            log(f"  {name} run {i + 1}/{runs}: {totals[-1]:,} Ir to the first map")
        by_object = self_by_object(rows)
        groups: dict[str, int] = defaultdict(int)
        for obj, cost in by_object.items():
            groups[classify(obj, program)] += cost
        results[name] = {
            "total_ir": totals,
            "self_ir_by_group": dict(sorted(groups.items(), key=lambda kv: -kv[1])),
            "self_ir_by_object": dict(sorted(by_object.items(), key=lambda kv: -kv[1])[:15]),
            "inclusive_ir": function_costs(annotate(path, inclusive=True)[1], functions),
        }
    return results


# ---- 6: the file chooser ----------------------------------------------------------------------


def bench_home_mounted() -> bool:
    """Whether /home is the benchmark's own tmpfs, which bench/run.sh mounts in the namespace
    (and never the machine's real /home, which fill_home would empty)."""
    with open("/proc/self/mounts") as mounts:
        fields = [line.split() for line in mounts]
    on_home = [f for f in fields if len(f) > 2 and f[1] == "/home"]
    return bool(on_home) and on_home[-1][:3] == [BENCH_HOME_SOURCE, "/home", "tmpfs"]


def fill_home(entries: int) -> None:
    """Makes the namespace's /home (a tmpfs) hold `entries` entries: folders, files the
    chooser's filter shows and files it hides, in turn."""
    if not bench_home_mounted():
        raise RuntimeError(f"/home is not the benchmark's tmpfs ({BENCH_HOME_SOURCE}); "
                           "run bench/run.sh")
    home = Path("/home")
    for entry in home.iterdir():
        shutil.rmtree(entry) if entry.is_dir() else entry.unlink()
    for i in range(entries):
        path = home / CHOOSER_ENTRIES[i % len(CHOOSER_ENTRIES)].format(i)
        if i % len(CHOOSER_ENTRIES) == 0:
            path.mkdir()
        else:
            path.write_bytes(b"FWS\x0a")


def chooser_env(env: dict, workdir: Path) -> dict:
    """The environment of one opening: a new, empty home folder at the same path each time
    (the chooser keeps its settings there, and shows the home folder's name)."""
    home = workdir / "chooser-home"
    shutil.rmtree(home, ignore_errors=True)
    for sub in (".config", ".local/share"):
        (home / sub).mkdir(parents=True)
    return {**env, "HOME": str(home)}


def file_list_area(build: Path, env: dict, workdir: Path, program: list[str]) -> str:
    """Where the chooser's file list lies in its window, as the program lays it out: opens
    the chooser once with the tests' widget probe loaded and takes the largest tree view the
    probe's record of the chooser's map holds (the places beside it are a narrower one).
    Returns "X,Y,W,H" for map_watch --list."""
    log_path = workdir / "probe.jsonl"
    log_path.unlink(missing_ok=True)
    probe_env = {**chooser_env(env, workdir), "GTK_MODULES": str(build / "libwidget_probe.so"),
                 "WIDGET_PROBE_OUT": str(log_path)}
    watch(build, probe_env, "chooser", program, cwd="/")
    record = ProbeLog(log_path).wait_map(title=DIALOG_TITLE)
    lists = find_widgets(record["tree"], lambda w: w["type"] == "GtkTreeView" and w["visible"])
    if not lists:
        raise RuntimeError(f"{program[0]}: the chooser shows no tree view")
    area = max(lists, key=lambda w: w["w"] * w["h"])
    return f"{area['win_x']},{area['win_y']},{area['w']},{area['h']}"


def measure_chooser(build: Path, env: dict, workdir: Path, out: Path, runs: int,
                    launcher: Path, baseline: Path | None) -> dict:
    """Each round's last image of the chooser is kept in `out` as
    chooser-ENTRIES-PROGRAM-HASH.ppm, one file for each different image."""
    programs = {"launcher": [str(launcher)], "bare": [str(build / "bare_gtk")]}
    if baseline:
        programs["baseline"] = [str(baseline)]
    names = list(programs)
    fill_home(CHOOSER_FOLDER_SIZES[0])
    areas = {name: file_list_area(build, env, workdir, programs[name]) for name in names}
    log("  the file list in each chooser (x,y,w,h): "
        + ", ".join(f"{name} {areas[name]}" for name in names))

    final_image = workdir / "chooser.ppm"

    def once(name: str) -> dict:
        values = watch(build, chooser_env(env, workdir), "chooser", programs[name], "--list",
                       areas[name], "--image", str(final_image), cwd="/")
        if values.get("title") != DIALOG_TITLE or values.get("status") != "0":
            raise RuntimeError(f"{name}: unexpected run {values}")
        kept = out / f"chooser-{entries}-{name}-{values['paint_hash']}.ppm"
        if not kept.exists():
            shutil.move(final_image, kept)
        return {"map_ms": float(values["chooser_map_ms"]), "rows_ms": float(values["rows_ms"]),
                **paint_figures(values)}

    results: dict = {"list_areas": areas}
    for entries in CHOOSER_FOLDER_SIZES:  # also names the images once() keeps
        fill_home(entries)
        log(f"  /home/ of {entries} entries:")
        rounds = in_rounds(names, once, runs * CHOOSER_ROUNDS_FACTOR[entries], lambda f: (
            f"map {f['map_ms']:7.2f} ms, rows {f['rows_ms']:7.2f} ms, "
            f"complete {f['paint_ms']:7.2f} ms"))
        size: dict = {"rounds": rounds}
        for name in names:
            for key in ("map_ms", "rows_ms", "paint_ms", "paint_period_ms"):
                size[f"{name}_{key}_median"] = median([r[name][key] for r in rounds])
            size[f"{name}_final_images"] = len({r[name]["paint_hash"] for r in rounds})
            for key in ("map_ms", "rows_ms", "paint_ms"):
                if name != "bare":
                    ratios = [r[name][key] / r["bare"][key] for r in rounds]
                    size[f"{name}_{key}_ratio_median"] = median(ratios)
                    size[f"{name}_{key}_ratio_quartiles"] = quartiles(ratios)
        results[str(entries)] = size
    return results


# ---- 7: the first start, from a cold page cache -----------------------------------------------


def cold_start_refusal() -> str | None:
    """Why the page cache cannot be dropped here; None when it can."""
    try:
        with open(DROP_CACHES, "w"):
            pass
    except OSError as error:
        return (f"{DROP_CACHES} cannot be written ({error.strerror}): dropping the page cache "
                "needs root of the machine, not of a container")
    return None


def as_installed(program: Path, folder: Path) -> str:
    """A copy of the program stripped as the package's build strips it (dh_strip): a cold
    start reads a file around each page it touches, its debugging information too (with a
    large readahead window, the whole file), which the installed program does not carry."""
    folder.mkdir(parents=True)
    copy = folder / program.name
    subprocess.run(["strip", "--remove-section=.comment", "--remove-section=.note", "-o",
                    str(copy), str(program)], check=True)
    return str(copy)


def read_kind(path: str, program: str) -> str:
    """What a file a program read at its start is: its own file, a library, fonts..."""
    if path == os.path.realpath(program):
        return "the program's own file"
    if re.search(r"\.so(\.|$)", os.path.basename(path)):
        return "shared libraries (and the loader's cache)"
    for kind, parts in READ_KINDS:
        if any(part in path for part in parts):
            return kind
    return "other files"


def measure_cold(build: Path, env: dict, workdir: Path, out: Path, runs: int, launcher: Path,
                 baseline: Path | None) -> dict:
    """Section 1 with the page cache dropped before each start (no warm-up rounds: each start
    is as cold as the first), beside both bare programs; then one untimed start of each that
    records what it read from the disk (map_watch --reads), COLD_READ_STARTS times, kept as
    cold-reads-PROGRAM-N.tsv; of each file, the most pages any of them read."""
    refusal = cold_start_refusal()
    if refusal:
        log(f"  skipped: {refusal}")
        return {"skipped": refusal}
    paths = {"launcher": launcher, "bare": build / "bare_gtk", "bare_cxx": build / "bare_gtk_cxx"}
    if baseline:
        paths["baseline"] = baseline
    programs = {name: [as_installed(path, workdir / "installed" / name)]
                for name, path in paths.items()}
    names = list(programs)

    def once(name: str) -> dict:
        values = watch(build, env, "map", programs[name], "--drop-caches")
        if values.get("title") != MAIN_TITLE or values.get("status") != "0":
            raise RuntimeError(f"{name}: unexpected run {values}")
        return {"map_ms": float(values["map_ms"]), "disk_read_kib": float(values["disk_read_kib"]),
                **paint_figures(values)}

    rounds = in_rounds(names, once, runs, lambda f: (
        f"{f['map_ms']:6.2f} ms paint {f['paint_ms']:6.2f} ms read {f['disk_read_kib']:.0f} KiB"),
        warmup=0)
    result: dict = {"rounds": rounds}
    for name in names:
        for key in ("map_ms", "paint_ms", "disk_read_kib"):
            result[f"{name}_{key}_median"] = median([r[name][key] for r in rounds])
        result[f"{name}_final_images"] = len({r[name]["paint_hash"] for r in rounds})
        for reference in ("bare_cxx", "bare"):
            if name in ("bare", reference):
                continue
            for key in ("map_ms", "paint_ms"):
                ratios = [r[name][key] / r[reference][key] for r in rounds]
                result[f"{name}_{key}_to_{reference}_median"] = median(ratios)
                result[f"{name}_{key}_to_{reference}_quartiles"] = quartiles(ratios)

    reads: dict[str, dict[str, dict]] = {name: {} for name in names}
    for i in range(COLD_READ_STARTS):
        for name in names[i % len(names):] + names[:i % len(names)]:
            path = out / f"cold-reads-{name}-{i + 1}.tsv"
            # After the first start its files are known, and looked at just before each start.
            known = ["--known", str(out / f"cold-reads-{name}-1.tsv")] if i else []
            watch(build, env, "map", programs[name], "--drop-caches", "--reads", str(path), *known)
            pages_read = 0
            for line in path.read_text().splitlines():
                read, resident, pages, file = line.split("\t", 3)
                pages_read += int(read)
                kept = reads[name].setdefault(file, {
                    "path": file, "kind": read_kind(file, programs[name][0]), "read_pages": 0,
                    "resident_pages": 0, "pages": int(pages)})
                kept["read_pages"] = max(kept["read_pages"], int(read))
                kept["resident_pages"] = max(kept["resident_pages"], int(resident))
            log(f"  {name}, untimed start {i + 1}/{COLD_READ_STARTS}: read {pages_read} pages "
                "to its first complete paint")
    result["reads"] = {name: list(files.values()) for name, files in reads.items()}
    return result


# ---- the summary -----------------------------------------------------------------------------


def verdict(ok: bool) -> str:
    return "met" if ok else "NOT met"


def start_up_lines(s: dict, baseline: str) -> list[str]:
    """Sections 1 and 2 of the summary: time to map and to the first complete paint, peak memory."""
    ratio = s["launcher_map_ms_ratio_median"]
    paint_ratio = s["launcher_paint_ms_ratio_median"]
    extra = s["launcher_extra_maxrss_kib_median"]
    lines = [
        f"1. Time to map and to the first complete paint ({len(s['rounds'])} rounds, programs "
        f"alternating; medians):",
        f"   map: launcher {s['launcher_map_ms_median']:.2f} ms, bare GTK+ 2 "
        f"{s['bare_map_ms_median']:.2f} ms; ratio launcher/bare {ratio:.3f} "
        f"(target <= {TARGET_MAP_RATIO:.2f}: {verdict(ratio <= TARGET_MAP_RATIO)})",
        f"   on-CPU time of the program's threads up to the map: launcher "
        f"{s['launcher_cpu_ms_median']:.2f} ms, bare {s['bare_cpu_ms_median']:.2f} ms; "
        f"ratio {s['launcher_cpu_ms_ratio_median']:.3f}",
        f"   first complete paint: launcher {s['launcher_paint_ms_median']:.2f} ms, bare "
        f"{s['bare_paint_ms_median']:.2f} ms; ratio launcher/bare {paint_ratio:.3f} "
        f"(target <= {TARGET_PAINT_RATIO:.2f}: {verdict(paint_ratio <= TARGET_PAINT_RATIO)})",
        f"   (the window's image read every {s['launcher_paint_period_ms_median']:.2f} ms "
        f"(launcher), {s['bare_paint_period_ms_median']:.2f} ms (bare): the paint times' "
        f"resolution)"]
    if "baseline_map_ms_median" in s:
        lines.append(
            f"   baseline {baseline}: map {s['baseline_map_ms_median']:.2f} ms, ratio to bare "
            f"{s['baseline_map_ms_ratio_median']:.3f}, CPU {s['baseline_cpu_ms_median']:.2f} "
            f"ms; first complete paint {s['baseline_paint_ms_median']:.2f} ms, ratio to bare "
            f"{s['baseline_paint_ms_ratio_median']:.3f}")
    differing = [f"{name} {s[f'{name}_final_images']}"
                 for name in ("launcher", "bare", "bare_cxx", "baseline")
                 if s.get(f"{name}_final_images", 1) > 1]
    if differing:
        lines.append("   NOTE: the rounds did not all end on the same picture (different final "
                     "images: " + ", ".join(differing) + ")")
    lines.append(
        f"2. Peak memory (ru_maxrss, medians): launcher {s['launcher_maxrss_kib_median']:.0f}"
        f" KiB, bare {s['bare_maxrss_kib_median']:.0f} KiB; launcher - bare {extra:.0f} KiB "
        f"(target <= {TARGET_EXTRA_RSS_KIB} KiB: {verdict(extra <= TARGET_EXTRA_RSS_KIB)})")
    lines.append(
        f"   the bare program built as C++ with the shared C++ run time loaded: "
        f"{s['bare_cxx_maxrss_kib_median']:.0f} KiB (+{s['bare_cxx_extra_maxrss_kib_median']:.0f}"
        f" KiB: the run time's share); launcher - that "
        f"{s['launcher_extra_over_cxx_maxrss_kib_median']:.0f} KiB")
    if "baseline_maxrss_kib_median" in s:
        lines.append(f"   baseline: {s['baseline_maxrss_kib_median']:.0f} KiB, baseline - bare "
                     f"{s['baseline_extra_maxrss_kib_median']:.0f} KiB, baseline - the C++ bare "
                     f"program {s['baseline_extra_over_cxx_maxrss_kib_median']:.0f} KiB")
    return lines


def chooser_lines(f: dict, baseline: str) -> list[str]:
    """Section 6 of the summary: the file chooser's wait."""
    lines = ["6. The file chooser, from the open button's activation (Return) (medians; the "
             "file list at x,y,w,h " + ", ".join(f"{n} {a}" for n, a in f["list_areas"].items())
             + "):"]
    for entries in CHOOSER_FOLDER_SIZES:
        s = f[str(entries)]
        ratio = s["launcher_paint_ms_ratio_median"]
        lines += [
            f"   /home/ of {entries} entries ({len(s['rounds'])} rounds, programs alternating):",
            f"     chooser mapped: launcher {s['launcher_map_ms_median']:.2f} ms, bare "
            f"{s['bare_map_ms_median']:.2f} ms; ratio {s['launcher_map_ms_ratio_median']:.3f}",
            f"     first rows shown: launcher {s['launcher_rows_ms_median']:.2f} ms, bare "
            f"{s['bare_rows_ms_median']:.2f} ms; ratio {s['launcher_rows_ms_ratio_median']:.3f}",
            f"     first complete paint with its rows listed: launcher "
            f"{s['launcher_paint_ms_median']:.2f} ms, bare {s['bare_paint_ms_median']:.2f} ms; "
            f"ratio launcher/bare {ratio:.3f} (target <= {TARGET_CHOOSER_RATIO:.2f}: "
            f"{verdict(ratio <= TARGET_CHOOSER_RATIO)})",
            "     (the rounds' ratios: lower quartile {:.3f}, upper quartile {:.3f})".format(
                *s["launcher_paint_ms_ratio_quartiles"]),
            f"     (the chooser's image read every {s['launcher_paint_period_ms_median']:.2f} ms "
            f"(launcher), {s['bare_paint_period_ms_median']:.2f} ms (bare))"]
        if "baseline_paint_ms_median" in s:
            lines.append(
                f"     baseline {baseline}: mapped {s['baseline_map_ms_median']:.2f} ms, ratio to "
                f"bare {s['baseline_map_ms_ratio_median']:.3f}; first rows "
                f"{s['baseline_rows_ms_median']:.2f} ms, ratio "
                f"{s['baseline_rows_ms_ratio_median']:.3f}; complete "
                f"{s['baseline_paint_ms_median']:.2f} ms, ratio to bare "
                f"{s['baseline_paint_ms_ratio_median']:.3f}")
        differing = [f"{name} {s[f'{name}_final_images']}"
                     for name in ("launcher", "bare", "baseline")
                     if s.get(f"{name}_final_images", 1) > 1]
        if differing:
            lines.append("     NOTE: the rounds did not all end on the same picture (different "
                         "final images: " + ", ".join(differing) + "; each kept as "
                         f"chooser-{entries}-PROGRAM-HASH.ppm)")
    return lines


# Names of the programs in the cold-start section of the summary.
COLD_NAMES = {"launcher": "launcher", "bare": "bare C", "bare_cxx": "bare C++",
              "baseline": "baseline"}


def cold_lines(c: dict, baseline: str) -> list[str]:
    """Section 7 of the summary: the first start from a cold page cache, and what each program
    read from the disk."""
    title = "7. The first start from a cold page cache"
    if "skipped" in c:
        return [f"{title}: skipped, {c['skipped']}"]
    names = [n for n in COLD_NAMES if f"{n}_map_ms_median" in c]
    lines = [f"{title} (the cache dropped before each start; {len(c['rounds'])} rounds, "
             "programs alternating, each stripped as the package installs it; medians, and the "
             "quartiles of the rounds' ratios):"]
    for key, what in (("map_ms", "map"), ("paint_ms", "first complete paint")):
        lines.append(f"   {what}: " + ", ".join(
            f"{COLD_NAMES[n]} {c[f'{n}_{key}_median']:.2f} ms" for n in names))
        for name in ("launcher", "baseline"):
            if name not in names:
                continue
            parts = []
            for reference in ("bare_cxx", "bare"):
                ratio = c[f"{name}_{key}_to_{reference}_median"]
                low, high = c[f"{name}_{key}_to_{reference}_quartiles"]
                parts.append(f"/ {COLD_NAMES[reference]} {ratio:.3f} ({low:.3f}, {high:.3f})")
            goal = ""
            if key == "paint_ms":
                ratio = c[f"{name}_paint_ms_to_bare_cxx_median"]
                goal = (f" (target <= {TARGET_COLD_PAINT_RATIO:.2f} of bare C++: "
                        f"{verdict(ratio <= TARGET_COLD_PAINT_RATIO)})")
            label = name if name == "launcher" else f"baseline {baseline}"
            lines.append(f"     {label} " + ", ".join(parts) + goal)
    lines.append("   read from the disk by the first complete paint (/proc/PID/io read_bytes, "
                 "with the file systems' own blocks): " + ", ".join(
                     f"{COLD_NAMES[n]} {c[f'{n}_disk_read_kib_median']:.0f} KiB" for n in names))
    differing = [f"{COLD_NAMES[n]} {c[f'{n}_final_images']}" for n in names
                 if c[f"{n}_final_images"] > 1]
    if differing:
        lines.append("   NOTE: the rounds did not all end on the same picture (different final "
                     "images: " + ", ".join(differing) + ")")

    reads = c["reads"]
    width = max(len(COLD_NAMES[n]) for n in names) + 2
    header = "".join(f"{COLD_NAMES[n]:>{width}}" for n in names)
    lines.append(f"   What each program read up to its first complete paint, in pages of "
                 f"{PAGE_BYTES // 1024} KiB ({COLD_READ_STARTS} more starts of each, untimed: "
                 "of each file it opened, the pages resident at the paint that were not just "
                 "before the start, the most of any start; kept as cold-reads-PROGRAM-N.tsv):")
    lines.append(f"     {'':42}{header}")
    kinds = ["the program's own file", "shared libraries (and the loader's cache)",
             *(kind for kind, _ in READ_KINDS), "other files"]
    for kind in kinds:
        counts = [sum(f["read_pages"] for f in reads[n] if f["kind"] == kind) for n in names]
        lines.append(f"     {kind:42}" + "".join(f"{count:>{width}}" for count in counts))
    totals = [sum(f["read_pages"] for f in reads[n]) for n in names]
    lines.append(f"     {'all, pages':42}" + "".join(f"{t:>{width}}" for t in totals))
    lines.append(f"     {'all, KiB':42}" + "".join(
        f"{t * PAGE_BYTES // 1024:>{width}}" for t in totals))
    lines.append("     (pages that other programs on the machine held in memory at the start were "
                 "not read: the libraries' rows vary with what else runs)")
    lines.append("   By file, where the programs' reads differ (pages read; the program's own "
                 "file first, then by kind and path):")
    by_path: dict[str, dict] = defaultdict(dict)
    for name in names:
        for f in reads[name]:
            row = by_path["(own file)" if f["kind"] == kinds[0] else f["path"]]
            row[name] = f["read_pages"]
            row["kind"] = kinds.index(f["kind"])
    lines.append(f"     {header}  file")
    alike = alike_pages = 0
    for path, row in sorted(by_path.items(), key=lambda kv: (kv[1]["kind"], kv[0])):
        counts = [row.get(n, 0) for n in names]
        if len(set(counts)) == 1:
            alike += counts[0] > 0
            alike_pages += counts[0]
        else:
            lines.append("     " + "".join(f"{count:>{width}}" for count in counts) + f"  {path}")
    lines.append(f"     and {alike} files of which each read the same, {alike_pages} pages in all")
    return lines


def summary(results: dict) -> str:
    lines = [f"Launcher performance benchmark, {time.strftime('%Y-%m-%d %H:%M')}, "
             f"{os.cpu_count()} CPUs, load average at start "
             f"{' '.join(f'{x:.2f}' for x in results['load_at_start'])}, at end "
             f"{' '.join(f'{x:.2f}' for x in results['load_at_end'])}", ""]
    s = results.get("start_up")
    if s:
        lines += start_up_lines(s, results["baseline"]) + [""]
    c = results.get("construction")
    if c:
        m = c["median_ms"]
        lines.append(f"3. Construction (Google Benchmark, median of {GBENCH_REPETITIONS} "
                     f"repetitions, wall time):")
        for name, value in m.items():
            lines.append(f"   {name:45} {value:8.3f} ms")
        banner = m.get("BM_DecodeBanner")
        three = m.get("BM_DecodeAllThree")
        if banner is not None:
            lines.append(f"   banner decode <= {TARGET_BANNER_MS} ms: "
                         f"{verdict(banner <= TARGET_BANNER_MS)}")
        if three is not None:
            lines.append(f"   three decoders <= {TARGET_DECODERS_MS} ms: "
                         f"{verdict(three <= TARGET_DECODERS_MS)}")
        lines.append("")
    h = results.get("handoff")
    if h:
        n = len(h["list"]["accept_to_player_ms"])
        lines.append(f"4. Hand-off ({n} runs of each way of accepting, medians; max in brackets):")
        for route, how in (("list", "file selected in the list, Return"),
                           ("typed", "path typed in the location entry, Return")):
            r = h[route]
            lines += [
                f"   {how}:",
                f"     acceptance -> player exec'd  {r['accept_to_player_ms_median']:7.2f} ms "
                f"[{max(r['accept_to_player_ms']):.2f}] (target <= {TARGET_PLAYER_MS} ms: "
                f"{verdict(r['accept_to_player_ms_median'] <= TARGET_PLAYER_MS)})",
                f"     acceptance -> launcher ended {r['accept_to_exit_ms_median']:7.2f} ms "
                f"[{max(r['accept_to_exit_ms']):.2f}] (target <= {TARGET_EXIT_MS} ms: "
                f"{verdict(r['accept_to_exit_ms_median'] <= TARGET_EXIT_MS)})"]
        lines.append("")
    g = results.get("callgrind")
    if g:
        lines.append("5. Instructions to the first map (callgrind, Ir):")
        for name in ("launcher", "bare"):
            r = g[name]
            lines.append(f"   {name}: total {', '.join(f'{t:,}' for t in r['total_ir'])}")
            for group, cost in r["self_ir_by_group"].items():
                lines.append(f"     self  {cost:>13,}  {group}")
            for function, cost in r["inclusive_ir"].items():
                lines.append(f"     incl. {cost:>13,}  {function}")
        extra = g["launcher"]["total_ir"][-1] - g["bare"]["total_ir"][-1]
        lines.append(f"   launcher - bare: {extra:,} Ir "
                     f"({extra / g['bare']['total_ir'][-1] * 100:.1f}% of the bare program)")
        lines.append("")
    f = results.get("chooser")
    if f:
        lines += chooser_lines(f, results["baseline"]) + [""]
    c = results.get("cold")
    if c:
        lines += cold_lines(c, results["baseline"])
    return "\n".join(lines) + "\n"


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", type=Path, required=True)
    parser.add_argument("--out", type=Path, required=True)
    parser.add_argument("--launcher", type=Path,
                        help="the launcher to measure (default: the one the benchmark built)")
    parser.add_argument("--baseline", type=Path,
                        help="another build of the launcher to time alongside, e.g. an older one")
    parser.add_argument("--runs", type=int, default=21, help="pairs of start-up runs, hand-offs")
    parser.add_argument("--callgrind-runs", type=int, default=1)
    parser.add_argument("--skip-callgrind", action="store_true")
    parser.add_argument("--only",
                        choices=("start-up", "construction", "handoff", "callgrind", "chooser",
                                 "cold"))
    args = parser.parse_args()
    launcher = args.launcher or args.build / "launcher" / "tulmarflashplayer"
    if args.runs < 1:
        parser.error("--runs must be positive")
    if not os.path.exists("/etc/tulmar_version"):
        sys.exit("driver.py runs inside scripts/namespace.sh, where /etc/tulmar_version exists")

    args.out.mkdir(parents=True, exist_ok=True)
    workdir = Path(tempfile.mkdtemp(prefix="tulmar-bench-"))
    workdir.chmod(0o755)
    home = workdir / "home"
    home.mkdir()
    xserver = XServer(workdir)
    xserver.set_dpi(XFT_DPI)
    env = {"PATH": "/usr/bin:/bin", "HOME": str(home), "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8",
           "DISPLAY": xserver.name, "NO_AT_BRIDGE": "1"}
    results: dict = {"launcher": str(launcher), "baseline": str(args.baseline or ""),
                     "load_at_start": os.getloadavg()}

    def wanted(part: str) -> bool:
        return args.only in (None, part)

    try:
        if wanted("start-up"):
            log(f"1, 2. Time to map and to the first complete paint, peak memory: "
                f"{args.runs} rounds")
            results["start_up"] = measure_start_up(args.build, env, args.runs, launcher,
                                                   args.baseline)
        if wanted("construction"):
            log("3. Decoding and window construction (Google Benchmark)")
            results["construction"] = measure_construction(args.build, env, args.out)
        if wanted("handoff"):
            log(f"4. Hand-off: {args.runs} runs")
            results["handoff"] = measure_handoff(args.build, env, workdir, args.runs, launcher)
        if wanted("callgrind") and not args.skip_callgrind:
            log("5. Instructions to the first map (callgrind; slow)")
            results["callgrind"] = measure_callgrind(args.build, env, args.out,
                                                     args.callgrind_runs, launcher)
        if wanted("chooser"):
            log("6. The file chooser: " + ", ".join(
                f"{args.runs * CHOOSER_ROUNDS_FACTOR[n]} rounds in a /home/ of {n} entries"
                for n in CHOOSER_FOLDER_SIZES))
            results["chooser"] = measure_chooser(args.build, env, workdir, args.out, args.runs,
                                                 launcher, args.baseline)
        if wanted("cold"):
            log(f"7. The first start from a cold page cache: {args.runs} rounds")
            results["cold"] = measure_cold(args.build, env, workdir, args.out, args.runs,
                                           launcher, args.baseline)
    finally:
        xserver.stop()
        shutil.rmtree(workdir, ignore_errors=True)
    results["load_at_end"] = os.getloadavg()
    text = summary(results)
    (args.out / "summary.txt").write_text(text)
    (args.out / "results.json").write_text(json.dumps(results, indent=1))
    log("")
    log(text)
    log(f"Kept in {args.out}/summary.txt and results.json")
    return 0


if __name__ == "__main__":
    sys.exit(main())
