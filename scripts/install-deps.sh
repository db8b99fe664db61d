#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, and any further ones
# named as arguments; skips what is there.
set -euo pipefail

packages=(
  g++ cmake make pkg-config            # the build
  libgtk2.0-dev                         # the toolkit (its GdkPixbuf decodes the artwork)
  libx11-dev                            # Xlib under the toolkit: the keyboard's state
  libglib2.0-dev-bin                    # glib-compile-resources
  libgdk-pixbuf2.0-bin                  # gdk-pixbuf-pixdata: the banner decoded at build time
  libgtest-dev                          # unit tests
  xvfb xdotool x11-utils x11-xserver-utils xauth  # end-to-end tests: display, input, xprop, xrdb
  python3 python3-pytest python3-xlib python3-pil  # end-to-end test runner, X client, images
  fonts-dejavu-core                     # a real "Sans" for the credit line
  util-linux mount                      # unshare, setpriv and mount for the test sandboxes
  locales                               # legacy Russian locales made below, for the tests
  clang clang-14 libclang-rt-14-dev     # fuzz targets: clang with libFuzzer and the sanitizers
  clang-tidy cppcheck clang-format      # static analysis of our own code; its layout
  valgrind                              # leak checks of the real program
  dpkg-dev debhelper file binutils      # the Debian package: dpkg-buildpackage, dh, readelf
  devscripts                            # hardening-check
  diffoscope-minimal                    # shows what differs between two builds of the package
  lintian desktop-file-utils appstream man-db  # checks of the package and its files
  libgail-common                        # the toolkit's accessibility, for its tests
  orca libatk-adaptor at-spi2-core dbus-daemon  # a real screen reader beside the launcher
  openbox metacity xfwm4                # window managers: the tests meet the program as on a desktop
  "$@"                                  # what the caller needs besides
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Two legacy Russian locales, for the tests of what the launcher says under them.
for charset in CP1251 KOI8-R; do
  name="ru_RU.$charset"
  locale -a 2>/dev/null | grep -qix "$(echo "$name" | tr -d '-' )" ||
    localedef -i ru_RU -f "$charset" "$name"
done
