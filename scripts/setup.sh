#!/usr/bin/env bash
# Installs what Mirevo needs on Debian 12, builds it, and then either starts the
# client (run), runs the whole test suite (test) or builds the Debian packages (package).
#   ./scripts/setup.sh run      install, build, start the desktop client
#   ./scripts/setup.sh test     install, build, run every test, then again under ASan/UBSan,
#                               then each fuzz target for a minute (MIREVO_FUZZ_SECONDS),
#                               then build and check the Debian packages
#   ./scripts/setup.sh package  install, build and check the Debian packages into build/packages
set -euo pipefail

mode=${1:-run}
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

# What building and running the client need.
run_packages=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-qpa-plugins qt6-wayland
  libgl-dev libxcb1-dev
  fonts-ipafont-gothic fonts-noto-cjk qt6-translations-l10n
)
# What building and checking the Debian packages need.
package_packages=(
  debhelper dpkg-dev lintian scdoc appstream desktop-file-utils systemd man-db git
)
# What the tests need: the sanitizer and fuzzing compiler, the format check, network
# namespaces, and the desktops the end-to-end tests run the client in. Each area keeps
# its own line.
test_packages=(
  clang-14 libclang-rt-14-dev clang-format
  iproute2 util-linux procps
  xvfb xauth x11-utils imagemagick trayer xdotool openbox weston dbus
  # tst_e2e_panels: the tray item on the panels people run
  lxqt-panel xfce4-panel xfwm4
  # tst_e2e_desktop: dbus-launch, which a client without a session bus must not start
  dbus-x11
  # tst_e2e_localsafety makes its test users with useradd and shows a notification in
  # dunst, the notification server tst_e2e_notifications reads too
  passwd dunst
  # tst_e2e_accessibility: the AT-SPI registry and a pyatspi client
  at-spi2-core python3-pyatspi
  # scripts/service-check.sh: the service in a booted Debian container.
  systemd-container debootstrap
)

case "$mode" in
  run) packages=("${run_packages[@]}") ;;
  package) packages=("${run_packages[@]}" "${package_packages[@]}") ;;
  *) packages=("${run_packages[@]}" "${package_packages[@]}" "${test_packages[@]}") ;;
esac

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

case "$mode" in
  run)
    cmake --preset dev
    cmake --build --preset dev --target mirevo mirevo-msg mirevo-server
    exec ./build/dev/app/mirevo
    ;;
  test)
    ./scripts/check-format.sh
    # The desktop tests start Xvfb, openbox, weston and a session bus on a busy two-core
    # machine: a test that fails is run once more, and its first failure stays in the log.
    cmake --preset ci
    cmake --build --preset ci
    ctest --preset ci --repeat until-pass:2
    cmake --preset asan
    cmake --build --preset asan
    ctest --preset asan --repeat until-pass:2
    # Each fuzz target for a bounded time on top of its seed corpus; any finding fails.
    cmake --preset fuzz
    cmake --build --preset fuzz
    fuzz/run.sh -t "${MIREVO_FUZZ_SECONDS:-60}"
    MIREVO_REQUIRE_SERVICE_CHECK=1 ./scripts/package-check.sh
    ;;
  package)
    ./scripts/package-check.sh build/packages
    ;;
  *)
    echo "usage: $0 run|test|package" >&2
    exit 2
    ;;
esac
