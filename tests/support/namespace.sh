#!/bin/sh
# Sets up the private mount namespace of one run of the program under test, then executes it.
#
# Runs as root inside a new mount namespace (unshare -m): overlays /etc and /usr/bin with upper
# layers on a tmpfs, makes the marker file /etc/tulmar_version in the state asked for, puts the
# player in place, runs the extra setup, then executes the program (as "nobody" when asked).
# The overlays vanish with the namespace; the machine's own folders are never written.
#
# Usage: namespace.sh NS_ROOT MARKER PLAYER USER EXTRA PROGRAM [ARGUMENT...]
#   NS_ROOT  an empty folder that takes the tmpfs of the upper layers
#   MARKER   the state of /etc/tulmar_version, one of the cases below
#   PLAYER   a program copied to /usr/bin/rirovazizar, or "" for none
#   USER     "root" or "nobody" (uid and gid 65534)
#   EXTRA    shell commands run as root after the rest of the setup, or ""
set -eu
ns_root=$1 marker=$2 player=$3 as_user=$4 extra=$5
shift 5
mount -t tmpfs -o mode=0755 tulmar-e2e "$ns_root"
mkdir "$ns_root/etc-upper" "$ns_root/etc-work" "$ns_root/bin-upper" "$ns_root/bin-work"
overlay() {  # overlay FOLDER NAME: FOLDER gets an upper layer on the tmpfs
  mount -t overlay overlay \
    -o "lowerdir=$1,upperdir=$ns_root/$2-upper,workdir=$ns_root/$2-work" "$1"
}
overlay /etc etc
overlay /usr/bin bin
rm -rf /etc/tulmar_version /usr/bin/rirovazizar
case "$marker" in
absent) ;;
empty) : > /etc/tulmar_version ;;
directory) mkdir /etc/tulmar_version ;;
symlink-file)
  echo 1.0 > /etc/tulmar-e2e-target
  ln -s /etc/tulmar-e2e-target /etc/tulmar_version ;;
symlink-directory)
  mkdir /etc/tulmar-e2e-target.d
  ln -s /etc/tulmar-e2e-target.d /etc/tulmar_version ;;
dangling-symlink) ln -s /etc/tulmar-e2e-missing /etc/tulmar_version ;;
unreadable)
  echo 1.0 > /etc/tulmar_version
  chown 0:0 /etc/tulmar_version
  chmod 000 /etc/tulmar_version ;;
etc-unsearchable) echo 1.0 > /etc/tulmar_version; chmod 0700 /etc ;;
*) echo "unknown marker case $marker" >&2; exit 97 ;;
esac
if [ -n "$player" ]; then
  cp "$player" /usr/bin/rirovazizar
  chmod 0755 /usr/bin/rirovazizar
fi
if [ -n "$extra" ]; then
  /bin/sh -ec "$extra"
fi
if [ "$as_user" = nobody ]; then
  exec /usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups -- "$@"
fi
exec "$@"
