#!/bin/sh
# Runs inside the benchmark's private mount namespace (bench/run.sh starts it with unshare -m):
# lays overlays on a tmpfs over /etc and /usr/bin, so that the marker file /etc/tulmar_version
# exists and /usr/bin/rirovazizar is the benchmark's stand-in player, and an empty tmpfs over
# /home, the folder the file chooser opens, for the one file of the hand-off; then runs the
# driver. The mounts vanish with the namespace; the real /etc, /usr/bin and /home are never
# written.
set -eu
build=$1 out=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)

ns_root=$(mktemp -d /tmp/tulmar-bench-ns.XXXXXX)
mount -t tmpfs -o mode=0755 tulmar-bench "$ns_root"
mkdir "$ns_root/etc-upper" "$ns_root/etc-work" "$ns_root/bin-upper" "$ns_root/bin-work"
mount -t overlay overlay -o "lowerdir=/etc,upperdir=$ns_root/etc-upper,workdir=$ns_root/etc-work" /etc
mount -t overlay overlay -o "lowerdir=/usr/bin,upperdir=$ns_root/bin-upper,workdir=$ns_root/bin-work" /usr/bin
: > /etc/tulmar_version
rm -f /usr/bin/rirovazizar
cp "$build/stamp_player" /usr/bin/rirovazizar
chmod 0755 /usr/bin/rirovazizar
mount -t tmpfs -o mode=0755 tulmar-bench-home /home

status=0
/usr/bin/python3 "$here/driver.py" --build "$build" --out "$out" "$@" || status=$?
umount /home /usr/bin /etc "$ns_root" 2>/dev/null || true
rmdir "$ns_root" 2>/dev/null || true
exit "$status"
