#!/usr/bin/env bash
# Builds the Debian packages from a copy of the source tree, lints them, and checks what they
# install: no RUNPATH in the programs, the manual pages render without a warning in the C and a
# UTF-8 locale, the service unit, desktop entry and AppStream metadata validate, the programs
# answer --help and --version without a display, the service is neither enabled nor started by
# the installation (in a booted container, scripts/service-check.sh), and the installed
# mirevo-msg and mirevo-server exchange a message and answer a participants query inside a
# private network namespace (of a user namespace of its own).
#   ./scripts/package-check.sh [OUTPUT_DIR]    the .deb files, with the .changes, the .buildinfo
#                                              and the build log, are copied to OUTPUT_DIR
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-}
started=$(date +%s)
work=$(mktemp -d)
cleanup() {
  local pid
  for pid in ${running_pids:-}; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
step() { printf '\n== %s\n' "$*"; }
fail() { echo "FAIL: $*" >&2; exit 1; }

step "version"
"$top/scripts/check-version.sh"

# dpkg-buildpackage writes next to the source folder: build in a copy under the temporary
# folder, from the files git knows (tracked and new, not ignored), so no build folder rides along.
step "build the packages"
mkdir "$work/src"
if git -C "$top" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$top" ls-files -z --cached --others --exclude-standard \
    | (cd "$top" && tar --null -T - -cf -) | tar -xf - -C "$work/src"
else
  tar -C "$top" --exclude=./build --exclude='./build-*' -cf - . | tar -xf - -C "$work/src"
fi
if ! (cd "$work/src" && dpkg-buildpackage -us -uc -b -J"$(nproc)") >"$work/build.log" 2>&1; then
  tail -n 60 "$work/build.log"
  [ -z "$out" ] || { mkdir -p "$out" && cp "$work/build.log" "$out"/; }
  fail "dpkg-buildpackage"
fi
changes=$(ls "$work"/mirevo_*.changes)
ls -l "$work"/*.deb
for deb in "$work"/*.deb; do
  printf '%s: %s KiB installed\n' "$(basename "$deb")" "$(dpkg-deb -f "$deb" Installed-Size)"
done

step "lintian"
# Errors and warnings fail; each override in debian/*.lintian-overrides says why it is kept.
lintian --fail-on error,warning --display-info --show-overrides "$changes"
echo "lintian: no errors, no warnings"

step "runtime dependencies"
for deb in "$work"/mirevo_*.deb "$work"/mirevo-server_*.deb; do
  depends=$(dpkg-deb -f "$deb" Depends)
  echo "$(basename "$deb"): $depends"
  if grep -Eq 'libqt6test|qt6-base-dev|xvfb|ninja|cmake' <<<"$depends"; then
    fail "$(basename "$deb") depends on a build, test or benchmark package"
  fi
done
# The icons are SVG, drawn by Qt's plugin: nothing links the library, so the dependency is named.
grep -q 'libqt6svg6' <<<"$(dpkg-deb -f "$work"/mirevo_*.deb Depends)" || fail "mirevo does not depend on libqt6svg6"

root="$work/root"
mkdir "$root"
for deb in "$work"/*.deb; do dpkg-deb -x "$deb" "$root"; done

step "no RUNPATH"
# The programs find Qt where the system keeps it; a RUNPATH would let a folder beside them
# (\$ORIGIN) take precedence.
for program in "$root"/usr/bin/*; do
  if readelf -d "$program" | grep -E '\((RUNPATH|RPATH)\)'; then
    fail "$(basename "$program") carries a RUNPATH"
  fi
  echo "$(basename "$program"): no RUNPATH or RPATH"
done

step "manual pages"
# In a UTF-8 locale and in the C locale (an ASCII terminal, where the Japanese shows as code
# points): no warning from man or from groff at its strictest.
for page in usr/share/man/man1/mirevo.1.gz usr/share/man/man1/mirevo-msg.1.gz usr/share/man/man8/mirevo-server.8.gz; do
  [ -f "$root/$page" ] || fail "$page is not installed"
  for locale in C.UTF-8 C; do
    LC_ALL=$locale MANWIDTH=80 man --warnings -l "$root/$page" >"$work/page.txt" 2>"$work/page.err" \
      || fail "man -l $page (LC_ALL=$locale)"
    [ ! -s "$work/page.err" ] || { cat "$work/page.err"; fail "$page renders with warnings under LC_ALL=$locale"; }
    for section in NAME SYNOPSIS OPTIONS 'EXIT STATUS' FILES ENVIRONMENT EXAMPLE; do
      grep -q "^$section" "$work/page.txt" || fail "$page has no $section section under LC_ALL=$locale"
    done
  done
  for device in ascii utf8; do
    zcat "$root/$page" | groff -ww -z -man -T"$device" 2>"$work/page.err"
    [ ! -s "$work/page.err" ] || { cat "$work/page.err"; fail "$page: groff -ww -T$device warns"; }
  done
  echo "$page: $(wc -l <"$work/page.txt") lines, no warnings in C.UTF-8 and C"
done

step "service unit"
unit="$root/lib/systemd/system/mirevo-server.service"
[ -f "$unit" ] || unit="$root/usr/lib/systemd/system/mirevo-server.service"
[ -f "$unit" ] || fail "no mirevo-server.service installed"
[ -f "$root/etc/default/mirevo-server" ] || fail "no /etc/default/mirevo-server installed"
# Verified as installed, but with its program and manual page found in the extracted root.
sed "s|^ExecStart=/usr/bin/|ExecStart=$root/usr/bin/|" "$unit" >"$work/mirevo-server.service"
MANPATH="$root/usr/share/man" systemd-analyze verify "$work/mirevo-server.service"
echo "systemd-analyze verify: no findings"
# Exposure on the 0 (sealed) to 10 (open) scale; 2.0 and below counts as good.
systemd-analyze security --offline=true --root="$root" --threshold=20 "$unit" | tail -n 1
# Neither enabled nor started on installation (the unit is enabled again only where it was
# before: debhelper's --no-enable snippet), restarted by an upgrade only when it runs, stopped on
# removal. The booted container below shows the state itself.
scripts=$(dpkg-deb --ctrl-tarfile "$work"/mirevo-server_*.deb | tar -xOf - ./postinst)
grep -q "if deb-systemd-helper debian-installed 'mirevo-server.service'; then" <<<"$scripts" \
  || fail "the package enables the service on installation"
[ "$(grep -c "deb-systemd-helper enable 'mirevo-server.service'" <<<"$scripts")" -le 1 ] \
  || fail "the package enables the service on installation"
! grep -Eq 'deb-systemd-invoke (start|restart) ' <<<"$scripts" || fail "the package starts the service"
grep -q 'deb-systemd-invoke try-restart' <<<"$scripts" || fail "an upgrade does not restart a running service"
scripts=$(dpkg-deb --ctrl-tarfile "$work"/mirevo-server_*.deb | tar -xOf - ./prerm)
grep -q "deb-systemd-invoke stop 'mirevo-server.service'" <<<"$scripts" || fail "removal does not stop the service"
echo "maintainer scripts: no enable, no start, try-restart on upgrade, stop on removal"

step "desktop entry and AppStream metadata"
desktop-file-validate "$root/usr/share/applications/mirevo.desktop"
# The menu entry and the autostart entry the client writes (the text is in the program, in
# UTF-16) both name the program in TryExec: once the package is gone, the entry left in a
# user's autostart folder starts nothing.
grep -q '^TryExec=mirevo$' "$root/usr/share/applications/mirevo.desktop" || fail "the desktop entry has no TryExec"
LC_ALL=C grep -aqP 'T\x00r\x00y\x00E\x00x\x00e\x00c\x00=\x00%\x002\x00' \
  "$root/usr/bin/mirevo" || fail "the autostart entry written by mirevo has no TryExec"
echo "TryExec: in the menu entry and in the autostart entry"
appstreamcli validate --no-net --explain "$root/usr/share/metainfo/io.github.mirevo.Mirevo.metainfo.xml"
appstreamcli validate-tree --no-net "$root"

step "command lines without a display"
# --help and --version print on standard output, nothing on standard error, status 0; the
# client started without a display says so and ends with status 1, not an abort.
nodisplay() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$work" XDG_RUNTIME_DIR="$work" "$@"; }
version=$(dpkg-deb -f "$work"/mirevo_*.deb Version)
for program in mirevo mirevo-msg mirevo-server; do
  for option in --help --version; do
    status=0
    nodisplay "$root/usr/bin/$program" "$option" >"$work/out.txt" 2>"$work/err.txt" || status=$?
    [ "$status" -eq 0 ] || { cat "$work/err.txt"; fail "$program $option: status $status"; }
    [ ! -s "$work/err.txt" ] || { cat "$work/err.txt"; fail "$program $option writes on standard error"; }
    [ -s "$work/out.txt" ] || fail "$program $option prints nothing"
  done
  [ "$(cat "$work/out.txt")" = "$program ${version%%-*}" ] || fail "$program --version says \"$(cat "$work/out.txt")\", the package is $version"
done
status=0
nodisplay "$root/usr/bin/mirevo" >"$work/out.txt" 2>"$work/err.txt" || status=$?
if [ "$status" -ne 1 ] || ! grep -q 'mirevo: no display could be opened' "$work/err.txt"; then
  cat "$work/err.txt"
  fail "mirevo without a display: status $status"
fi
echo "--help and --version: status 0 on standard output; mirevo without a display: status 1"

step "the service after installation, in a booted container"
"$top/scripts/service-check.sh" "$work"/mirevo-server_*.deb

step "installed programs in a private network namespace"
unshare -rn env LC_ALL=C.UTF-8 ROOT="$root" WORK="$work" bash -euo pipefail -c '
  ip link set lo up
  msg=$ROOT/usr/bin/mirevo-msg
  server=$ROOT/usr/bin/mirevo-server
  fail() { echo "FAIL: $*" >&2; for f in "$WORK"/*.log; do echo "--- $f"; cat "$f"; done >&2; exit 1; }
  # Waits up to ten seconds for a file to hold a fixed string.
  wait_for() {
    local i
    for i in $(seq 100); do grep -qF -- "$2" "$1" && return 0; sleep 0.1; done
    fail "no \"$2\" in $1"
  }
  # The server answers a query at the address the query came from: the asker listens on
  # 127.0.0.1, the source address of every loopback connection, and the server on 127.0.0.2.
  "$server" --bind 127.0.0.2 >"$WORK/server.log" 2>&1 &
  server_pid=$!
  "$msg" listen --bind 127.0.0.1 >"$WORK/received.log" 2>"$WORK/listen.log" &
  listen_pid=$!
  trap "kill $server_pid $listen_pid 2>/dev/null || true" EXIT
  wait_for "$WORK/server.log" "listening on 127.0.0.2:6711"
  wait_for "$WORK/listen.log" "listening on 127.0.0.1 port 6711"

  "$msg" send --from PC1 127.0.0.1 "こんにちは" || fail "message not delivered"
  wait_for "$WORK/received.log" "$(printf "PC1\tこんにちは")"
  echo "message: delivered"

  "$msg" send --from 127.0.0.1 127.0.0.2 " PC1 127.0.0.1 Connected 接続されました" || fail "announcement not delivered"
  wait_for "$WORK/server.log" "connected \"PC1\" 127.0.0.1"
  "$msg" send --from 127.0.0.1 127.0.0.2 0 || fail "query not delivered"
  wait_for "$WORK/received.log" "Mirevo Server > 参加ユーザー 1 人"
  wait_for "$WORK/received.log" "\\r\\n  PC1  127.0.0.1  "
  wait_for "$WORK/server.log" "query from 127.0.0.1 answered (1 in the list)"
  echo "participants query: answered with the list"

  kill -TERM "$server_pid" "$listen_pid"
  wait "$server_pid" || fail "mirevo-server ended with status $? on SIGTERM"
  wait "$listen_pid" || fail "mirevo-msg listen ended with status $? on SIGTERM"
  grep -q "stopped" "$WORK/server.log" || fail "server did not report its stop"
  trap - EXIT
  echo "server and listener: stopped with status 0"
'

if [ -n "$out" ]; then
  mkdir -p "$out"
  cp "$work"/*.deb "$work"/*.changes "$work"/*.buildinfo "$work/build.log" "$out"/
  echo "packages, .changes, .buildinfo and build.log copied to $out"
fi
echo "package check passed in $(( $(date +%s) - started )) s"
