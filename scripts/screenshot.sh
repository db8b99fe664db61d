#!/usr/bin/env bash
# Takes a picture of the launcher's main window for the documentation.
#
# Usage (as root, from anywhere):  scripts/screenshot.sh [BINARY]
#   BINARY  the built launcher; default build/tulmarflashplayer in the repository.
# Writes docs/screenshot.png: the main window's client area at 96 pixels per inch.
#
# The launcher runs only where /etc/tulmar_version exists, so it is started as the end-to-end
# tests start it (tests/support): in the private mount namespace of scripts/namespace.sh, whose
# /etc holds an empty marker file, drawing on a private Xvfb without a window manager with the
# desktop resolution Xft.dpi set to 96. The machine's own /etc is never written. Needs: Xvfb,
# xrdb, unshare and mount (util-linux), python3 with python3-xlib.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
binary=$(realpath -- "${1:-$repo/build/tulmarflashplayer}")
output="$repo/docs/screenshot.png"

[ "$(id -u)" -eq 0 ] || { echo "screenshot: must run as root (mount namespace)" >&2; exit 1; }
[ -x "$binary" ] || { echo "screenshot: no launcher at $binary; build it first" >&2; exit 1; }
mkdir -p "$(dirname "$output")"

# Waits for the window, moves the pointer off it, waits until two pictures taken a moment
# apart agree, and writes the last one as an 8-bit RGB PNG.
PYTHONPATH="$repo/tests" PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 - "$binary" "$output" <<'EOF'
import struct, sys, zlib
from pathlib import Path

from support.main_window import MAIN_TITLE
from support.sandbox import make_workdir, remove_workdir, start_launcher
from support.waiting import wait_until
from support.xserver import XServer
from support.xwatch import XWatch

binary, output = Path(sys.argv[1]), Path(sys.argv[2])
# Desktop font resolution: the design resolution, so the window is not scaled.
DPI = 96
# No widget probe is loaded into the launcher.
NO_PROBE = Path("/nonexistent")


def write_png(path, shot):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + \
            struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    row = shot.width * 3
    raw = b"".join(b"\0" + shot.rgb[y * row:(y + 1) * row] for y in range(shot.height))
    header = struct.pack(">IIBBBBB", shot.width, shot.height, 8, 2, 0, 0, 0)
    path.write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                     + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


work = make_workdir("tulmar-screenshot-")
server = XServer(work)
try:
    server.set_dpi(DPI)
    watch = XWatch(server.name)
    launched = start_launcher(binary, NO_PROBE, display=server.name, workdir=work,
                              env={"GTK_MODULES": ""})
    try:
        window = watch.wait_map(MAIN_TITLE, alive=launched.alive, why=launched.diagnostics)
        watch.root.warp_pointer(0, 0)
        watch.d.sync()
        shots = [watch.screenshot(window.xid)]

        def settled():
            shots.append(watch.screenshot(window.xid))
            return shots[-1] == shots[-2]

        wait_until(settled, what="the window's picture to settle")
        write_png(output, shots[-1])
    finally:
        launched.kill()
        watch.close()
finally:
    server.stop()
    remove_workdir(work)
print(f"screenshot: wrote {output} ({shots[-1].width}x{shots[-1].height})")
EOF
