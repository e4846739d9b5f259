#!/usr/bin/env bash
# Installs the Debian packages a command needs:
#   scripts/setup.sh app    what the app needs to build and run (run.sh)
#   scripts/setup.sh test   that, and the tools the tests drive (test.sh)
# Idempotent: apt-get runs only when something is missing, through sudo when
# not root.
set -euo pipefail

APP_PACKAGES=(
  # toolchain
  cmake ninja-build g++ pkg-config
  # Qt 6.4 and the QML modules the screens use
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qt6-declarative-private-dev qt6-svg-dev qt6-qpa-plugins libgl-dev libxcb1-dev
  qml6-module-qtqml qml6-module-qtqml-workerscript qml6-module-qtquick
  qml6-module-qtquick-controls qml6-module-qtquick-templates qml6-module-qtquick-layouts
  qml6-module-qtquick-shapes qml6-module-qtquick-window
  # a native window on a Wayland session, not one through XWayland, and the
  # client library that asks a compositor for its seat before Qt starts
  qt6-wayland libwayland-dev
  # libraries
  libssl-dev libplist-dev libglib2.0-dev qtkeychain-qt6-dev
  # fonts: icon glyphs and the rounded face
  fonts-material-design-icons-iconfont fonts-comfortaa
  # Qt's own texts (the pickers' buttons) in Spanish
  qt6-translations-l10n
  # run.sh starts the app on a virtual display when there is none
  xvfb xauth
)

TEST_PACKAGES=(
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  dbus gnome-keyring libsecret-tools
  # validators of the installed desktop entry and software-centre metadata
  desktop-file-utils appstream
  # a window manager on the virtual display (minimising, focus) and a second
  # client that takes the focus, for the real-display checks
  openbox x11-utils
  # a system tray on the virtual display and keys and clicks through the X
  # server, for the tray panel's keyboard check
  trayer xdotool
  # headless Wayland compositors for the native Wayland start: one with the
  # activation protocol, one without any input device
  sway weston
  # the accessibility bus and a client of it, for the screen-reader check
  at-spi2-core python3-pyatspi
  # the screen reader blind users run, with a speech server whose output is
  # only logged, for the checks of what is really spoken
  orca speech-dispatcher
  # a real notification server for the desktop-identity check
  dunst
  # an independent Trash client (gio trash) and its trash backend
  libglib2.0-bin gvfs
  jdupes rmlint time util-linux procps findutils coreutils
  # the secure eraser's tests: reflinked copies on loop-mounted XFS and btrfs images, a FUSE mount
  xfsprogs btrfs-progs bindfs fuse3
)

case "${1:-}" in
  app) PACKAGES=("${APP_PACKAGES[@]}") ;;
  test) PACKAGES=("${APP_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
  *)
    echo "usage: scripts/setup.sh app|test" >&2
    exit 2
    ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "setup: installing ${#missing[@]} package(s): ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
