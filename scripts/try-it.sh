#!/usr/bin/env bash
# Tries the launcher on a machine without Tulmar Linux SE, leaving /etc and /usr/bin untouched:
#   bash scripts/try-it.sh [--without-marker]
#
# The real launcher runs in a private mount namespace in which
#   /etc/tulmar_version exists, so the launcher takes the machine for Tulmar Linux SE
#     (--without-marker leaves it out, to show the refusal instead), and
#   /usr/bin/rirovazizar is the demonstration player (demo/demo_player.c), which shows in a
#     small message which file it received and what that file's SWF header says, and
#   /home/ holds tulmar-demo.swf, a small SWF file the build writes (demo/make_demo_swf.c),
#     beside the machine's own entries there, so that the file chooser, which opens in /home/,
#     has an SWF file to offer; your own files stay where they are and nothing is written to
#     the real /home.
# scripts/namespace.sh makes all three, as overlays (overlayfs) with their upper layers on a
# tmpfs; they exist only inside the namespace and vanish with it. Where overlayfs cannot be
# mounted (in a user namespace it needs Linux 5.11 or later), bind mounts of prepared folders
# take their place.
#
# As root the namespace comes from `unshare -m`; as a normal user from `unshare -r -m`, which
# needs unprivileged user namespaces; the script says what is missing when neither works.
# The launcher, the player and the SWF file are built in build/ unless given (as root, what
# building needs is installed first with scripts/install-deps.sh):
#   TRY_IT_BINARY=path/to/tulmarflashplayer  TRY_IT_PLAYER=path/to/demo_player
#   TRY_IT_SWF=path/to/file.swf  (default: tulmar-demo.swf beside the player, where the build
#   writes it)
# TRY_IT_MOUNTS=bind uses the bind mounts even where overlayfs works.
# Exit status: the launcher's; 2 for a wrong argument; 3 when something needed is missing.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
# Build folder used when the programs are not given.
build="$here/build"
# The exit status that says something needed is missing.
missing_status=3

say() { printf 'try-it: %s\n' "$*" >&2; }
missing() {
  say "$*"
  exit "$missing_status"
}

marker=empty
case "${1:-}" in
  "") ;;
  --without-marker) marker=absent ;;
  *) say "usage: bash scripts/try-it.sh [--without-marker]"; exit 2 ;;
esac
mounts=${TRY_IT_MOUNTS:-overlay}

[ -n "${DISPLAY:-}" ] || missing "no X display: DISPLAY is not set; run this from a desktop session"

# ---- the programs -----------------------------------------------------------------------------
binary=${TRY_IT_BINARY:-}
player=${TRY_IT_PLAYER:-}
if [ -z "$binary" ] || [ -z "$player" ]; then
  # As root, install what is missing, the way scripts/run.sh does.
  if [ "$(id -u)" -eq 0 ]; then
    bash "$here/scripts/install-deps.sh"
  fi
  for tool in cmake make cc c++ pkg-config; do
    command -v "$tool" >/dev/null ||
      missing "$tool is missing; install what building needs with:" \
              "sudo bash scripts/install-deps.sh"
  done
  configure=(cmake -S "$here" -B "$build")
  # A fresh build folder skips the tests; an existing one keeps its settings.
  [ -e "$build/CMakeCache.txt" ] || configure+=(-DBUILD_TESTING=OFF)
  "${configure[@]}" >/dev/null
  cmake --build "$build" --target tulmarflashplayer demo_player -j"$(nproc)" >/dev/null
  binary=${binary:-$build/tulmarflashplayer}
  player=${player:-$build/demo/demo_player}
fi
for program in "$binary" "$player"; do
  [ -x "$program" ] || missing "$program is not an executable program"
done
binary=$(realpath "$binary")
player=$(realpath "$player")
swf=${TRY_IT_SWF:-$(dirname "$player")/tulmar-demo.swf}
[ -f "$swf" ] || missing "$swf, the SWF file to choose, is missing; build it with:" \
  "cmake --build build --target demo_swf"
swf=$(realpath "$swf")

# ---- the namespace ----------------------------------------------------------------------------
command -v unshare >/dev/null || missing "unshare is missing (Debian package util-linux)"

# Why an unprivileged user namespace cannot be made here, as far as the kernel's switches say.
user_namespace_obstacle() {
  local value
  value=$(cat /proc/sys/kernel/unprivileged_userns_clone 2>/dev/null || echo 1)
  if [ "$value" = 0 ]; then
    echo "unprivileged user namespaces are switched off" \
         "(sysctl kernel.unprivileged_userns_clone = 0)"
    return
  fi
  value=$(cat /proc/sys/user/max_user_namespaces 2>/dev/null || echo 1)
  if [ "$value" = 0 ]; then
    echo "user namespaces are switched off (sysctl user.max_user_namespaces = 0)"
    return
  fi
  value=$(cat /proc/sys/kernel/apparmor_restrict_unprivileged_userns 2>/dev/null || echo 0)
  if [ "$value" = 1 ]; then
    echo "AppArmor forbids unprivileged user namespaces" \
         "(sysctl kernel.apparmor_restrict_unprivileged_userns = 1)"
    return
  fi
  echo "the kernel refused it"
}

if [ "$(id -u)" -eq 0 ]; then
  unshare=(unshare -m --propagation private)
  if ! error=$("${unshare[@]}" true 2>&1); then
    missing "cannot make a private mount namespace even as root ($error);" \
            "a container may forbid it: run this on the machine itself"
  fi
else
  unshare=(unshare -r -m --propagation private)
  if ! error=$("${unshare[@]}" true 2>&1); then
    missing "cannot make a private mount namespace as $(id -un):" \
            "$(user_namespace_obstacle) ($error)." \
            "Run it as root instead (sudo bash scripts/try-it.sh)," \
            "or allow unprivileged user namespaces."
  fi
fi

root=$(mktemp -d "${TMPDIR:-/tmp}/tulmar-try-it.XXXXXX")
chmod 0755 "$root"
if [ "$marker" = empty ]; then
  say "starting the launcher with /etc/tulmar_version present and the demonstration player" \
      "as /usr/bin/rirovazizar. Press the launcher's button and choose" \
      "$(basename "$swf") in /home/ (shown there for this run only, beside what /home/" \
      "holds): the player shows which file it received and what the file's header says"
else
  say "starting the launcher without /etc/tulmar_version: it refuses to run"
fi
status=0
# As root of the new namespace, scripts/namespace.sh covers /etc, /usr/bin and /home, puts the
# marker, the demonstration player and the SWF file in place, then becomes the launcher.
"${unshare[@]}" -- /bin/sh "$here/scripts/namespace.sh" --marker "$marker" --player "$player" \
  --mounts "$mounts" --home-file "$swf" "$root" "$binary" || status=$?
# Empty here; inside the namespace its tmpfs lives on until the player has ended.
rmdir "$root" 2>/dev/null || true
say "the launcher ended with status $status"
exit "$status"
