#!/usr/bin/env bash
# Takes a picture of the launcher's main window for the documentation.
#
# Usage (as root, from anywhere):  scripts/screenshot.sh [BINARY]
#   BINARY  the built launcher; default build/tulmarflashplayer in the repository.
# Writes docs/screenshot.png: the main window's client area at 96 pixels per inch.
#
# The launcher runs only where /etc/tulmar_version exists, so it is started in a private mount
# namespace whose /etc is an overlay (upper layer on a tmpfs) holding an empty marker file; the
# machine's own /etc is never written. It draws on a private Xvfb without a window manager,
# with the desktop resolution Xft.dpi set to 96. Needs: Xvfb, xrdb, unshare and mount
# (util-linux), python3 with python3-xlib.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
binary=$(realpath -- "${1:-$repo/build/tulmarflashplayer}")
output="$repo/docs/screenshot.png"
# Title of the window to photograph.
title='Tulmar RirovAzizar'
# Screen of the private X server.
screen_geometry=1280x1024x24
# Desktop font resolution: the design resolution, so the window is not scaled.
dpi=96
# Seconds to wait for the X server, the window and a settled picture.
timeout_s=20

[ "$(id -u)" -eq 0 ] || { echo "screenshot: must run as root (mount namespace)" >&2; exit 1; }
[ -x "$binary" ] || { echo "screenshot: no launcher at $binary; build it first" >&2; exit 1; }

work=$(mktemp -d)
xvfb_pid=''
app_pid=''
cleanup() {
  if [ -n "$app_pid" ]; then kill -- "-$app_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A private X server; it picks a free display number and reports it on a descriptor.
Xvfb -screen 0 "$screen_geometry" -noreset -nolisten tcp -displayfd 3 \
  3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for ((i = 0; i < timeout_s * 20; i++)); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || { cat "$work/xvfb.log" >&2; exit 1; }
  sleep 0.05
done
[ -s "$work/display" ] || { echo "screenshot: Xvfb did not start" >&2; exit 1; }
DISPLAY=":$(head -n1 "$work/display")"
export DISPLAY
echo "Xft.dpi: $dpi" | xrdb -nocpp -merge

# The launcher in its own session (so that it can be ended with its process group) and its
# own mount namespace with the marker file ($1 and $2 belong to the inner shell).
mkdir "$work/ns" "$work/home"
# shellcheck disable=SC2016
setsid env -i PATH=/usr/bin:/bin HOME="$work/home" LANG=C.UTF-8 LC_ALL=C.UTF-8 \
  DISPLAY="$DISPLAY" NO_AT_BRIDGE=1 \
  unshare -m --propagation private -- /bin/sh -ec '
    mount -t tmpfs -o mode=0755 screenshot "$1"
    mkdir "$1/upper" "$1/work"
    mount -t overlay overlay -o "lowerdir=/etc,upperdir=$1/upper,workdir=$1/work" /etc
    : > /etc/tulmar_version
    exec "$2"' screenshot "$work/ns" "$binary" >"$work/launcher.log" 2>&1 &
app_pid=$!

mkdir -p "$(dirname "$output")"
# Waits for the window, moves the pointer off it, waits until two pictures taken a moment
# apart agree, and writes the last one as an 8-bit RGB PNG.
/usr/bin/python3 - "$title" "$output" "$timeout_s" "$app_pid" <<'EOF'
import os, struct, sys, time, zlib
from Xlib import X, display

title, output, timeout, app_pid = sys.argv[1], sys.argv[2], float(sys.argv[3]), int(sys.argv[4])
d = display.Display()
root = d.screen().root
utf8, net_wm_name = d.intern_atom("UTF8_STRING"), d.intern_atom("_NET_WM_NAME")
deadline = time.monotonic() + timeout


def launcher_alive():
    try:
        os.kill(app_pid, 0)
        return True
    except ProcessLookupError:
        return False


def find_window():
    for child in root.query_tree().children:
        prop = child.get_full_property(net_wm_name, utf8)
        if prop is not None and bytes(prop.value).decode("utf-8", "replace") == title \
                and child.get_attributes().map_state == X.IsViewable:
            return child
    return None


def picture(window):
    g = window.get_geometry()
    data = bytes(window.get_image(0, 0, g.width, g.height, X.ZPixmap, 0xFFFFFFFF).data)
    stride = len(data) // g.height
    rows = []
    for y in range(g.height):
        row = data[y * stride:y * stride + g.width * 4]
        rgb = bytearray(g.width * 3)
        rgb[0::3], rgb[1::3], rgb[2::3] = row[2::4], row[1::4], row[0::4]
        rows.append(b"\0" + bytes(rgb))
    return g.width, g.height, b"".join(rows)


def write_png(path, width, height, raw):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + \
            struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


window = None
while window is None:
    window = find_window()
    if window is None:
        if not launcher_alive() or time.monotonic() > deadline:
            sys.exit("screenshot: the main window did not appear")
        time.sleep(0.05)
root.warp_pointer(0, 0)
d.sync()
previous = None
while True:
    current = picture(window)
    if current == previous:
        break
    if time.monotonic() > deadline:
        sys.exit("screenshot: the window kept changing")
    previous = current
    time.sleep(0.1)
write_png(output, *current)
print(f"screenshot: wrote {output} ({current[0]}x{current[1]})")
EOF
