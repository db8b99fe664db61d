#!/bin/sh
# The private mount namespace in which the launcher runs off Tulmar Linux SE: the end-to-end
# tests, the benchmark, scripts/screenshot.sh and scripts/try-it.sh all set it up here.
#
# Runs as root of a new mount namespace (`unshare -m`, or `unshare -r -m` for a normal user):
# makes every mount in it private, so that nothing mounted here reaches the namespace it was
# made from (where / is no mount point, as in a chroot, a test bed or a build daemon's root, the
# whole tree is first bound onto NS_ROOT and the rest runs with that as its root), then covers
# /etc and /usr/bin with writable layers on a tmpfs, makes the marker file
# /etc/tulmar_version in the state asked for, puts the player in place, when asked shows a file
# in /home/ beside the machine's own entries (/home covered by a layer of its own as well), runs
# the extra setup, then executes the program (as "nobody" when asked). The layers are overlays;
# where overlayfs cannot be mounted (in a user namespace before Linux 5.11), or below /home where
# something is mounted that an overlay would hide, a folder of links to the real entries is
# bind-mounted in their place. Everything vanishes with the namespace; the machine's own folders
# are never written.
#
# Usage: namespace.sh [OPTION...] NS_ROOT PROGRAM [ARGUMENT...]
#   NS_ROOT           an empty folder that takes the tmpfs of the layers
#   --marker CASE     the state of /etc/tulmar_version, one of the cases below (default: empty)
#   --player PROGRAM  a program copied to /usr/bin/rirovazizar (default: none there)
#   --user USER       "root" (default) or "nobody" (uid and gid 65534)
#   --setup COMMANDS  shell commands run as root after the rest of the setup
#   --mounts KIND     "overlay" (default; bind mounts where it fails) or "bind"
#   --home-file FILE  a file copied into /home/ (default: none, and /home is left as it is)
set -eu
marker=empty player='' as_user=root setup='' mounts=overlay rerooted=no home_file=
while [ $# -gt 0 ]; do
  case "$1" in
  --rerooted) rerooted=$2 ;;  # internal: the script runs again under the bound root
  --marker) marker=$2 ;;
  --player) player=$2 ;;
  --user) as_user=$2 ;;
  --setup) setup=$2 ;;
  --mounts) mounts=$2 ;;
  --home-file) home_file=$2 ;;
  --*) echo "namespace.sh: unknown option $1" >&2; exit 97 ;;
  *) break ;;
  esac
  shift 2
done
ns_root=$1
shift

say() { printf 'namespace.sh: %s\n' "$*" >&2; }

if ! mount --make-rprivate / 2>/dev/null; then
  # / is no mount point, so its propagation cannot be changed. A mount made now would reach
  # the parent namespace if the mount / lies in is shared with it; that cannot happen in a
  # user namespace other than the machine's own (a test bed's, a build daemon's), whose mounts
  # receive from the machine's but never send to it.
  if [ "$rerooted" = yes ]; then
    say "cannot make the mounts private even under the bound root"
    exit 97
  fi
  if grep -Eqx ' *0 +0 +4294967295' /proc/self/uid_map; then
    say "/ is not a mount point (a chroot?) in the machine's own user namespace: the mounts" \
        "made here could reach the machine's; make / a mount point or use a user namespace"
    exit 97
  fi
  mount --rbind / "$ns_root"
  exec /usr/sbin/chroot "$ns_root" /bin/sh -c 'cd "$1" && shift && exec /bin/sh "$@"' sh "$(pwd -P)" \
    "$0" --rerooted yes --marker "$marker" --player "$player" --user "$as_user" \
    --setup "$setup" --mounts "$mounts" --home-file "$home_file" "$ns_root" "$@"
fi

mount -t tmpfs -o mode=0755 tulmar-namespace "$ns_root"

# Bind mounts in place of an overlay: a folder of links to the real entries, with the real
# folder mounted inside it (so the links stay valid whatever happens to NS_ROOT), over FOLDER.
bind_view() {  # bind_view FOLDER VIEW
  mkdir "$2" "$2/.tulmar-real"
  mount --rbind "$1" "$2/.tulmar-real"
  find "$2/.tulmar-real" -mindepth 1 -maxdepth 1 -printf "$1/.tulmar-real/%f\0" |
    xargs -0 -r ln -s -t "$2"
  mount --rbind "$2" "$1"
}

cover() {  # cover FOLDER NAME: FOLDER becomes writable in this namespace only
  if [ "$mounts" != bind ]; then
    mkdir "$ns_root/$2-upper" "$ns_root/$2-work"
    if error=$(mount -t overlay overlay \
        -o "lowerdir=$1,upperdir=$ns_root/$2-upper,workdir=$ns_root/$2-work" "$1" 2>&1); then
      return
    fi
    say "overlayfs over $1 failed: $error"
    say "(overlayfs in a user namespace needs Linux 5.11 or later; this is $(uname -r));" \
        "using bind mounts instead"
  fi
  bind_view "$1" "$ns_root/$2-view"
}

cover /etc etc
cover /usr/bin bin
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
if [ -n "$home_file" ]; then
  shown="/home/$(basename "$home_file")"
  if [ ! -d /home ]; then
    say "there is no /home here, so $home_file is not shown there"
  else
    if awk '$5 ~ "^/home/" { found = 1 } END { exit !found }' /proc/self/mountinfo; then
      # Something is mounted below /home (a user's own home, say), which an overlay would hide:
      # bind mounts keep it in view.
      bind_view /home "$ns_root/home-view"
    else
      cover /home home
    fi
    if [ -e "$shown" ] || [ -L "$shown" ]; then
      say "/home already holds $shown, which stays as it is"
    else
      cp "$home_file" "$shown"
      chmod 0644 "$shown"
    fi
  fi
fi
if [ -n "$player" ]; then
  cp "$player" /usr/bin/rirovazizar
  chmod 0755 /usr/bin/rirovazizar
fi
if [ -n "$setup" ]; then
  /bin/sh -ec "$setup"
fi
case "$as_user" in
root) exec "$@" ;;
nobody) exec /usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups -- "$@" ;;
*) echo "unknown user $as_user" >&2; exit 97 ;;
esac
