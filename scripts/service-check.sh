#!/usr/bin/env bash
# Installs the mirevo-server package in a booted Debian 12 container (systemd-nspawn, systemd as
# PID 1) and checks what an administrator finds there:
#   - after the installation the service is neither enabled nor active, and after a reboot it
#     is still not running (the port stays free for a client on the same machine);
#   - once enabled and started with an address, it runs, and its lines in the journal carry
#     no time stamp of their own.
# The minimal system is made once with debootstrap (about 320 MB, a minute or two) and kept in
# build/service-root/; every run boots a throw-away overlay of it.
#   ./scripts/service-check.sh MIREVO_SERVER_DEB
# Needs root, systemd-nspawn (systemd-container) and debootstrap. Without them the check is
# skipped, unless MIREVO_REQUIRE_SERVICE_CHECK=1 (as in scripts/setup.sh test), which fails.
set -euo pipefail

deb=$(realpath "$1")
top=$(cd "$(dirname "$0")/.." && pwd)
cache="$top/build/service-root"
mirror=${MIREVO_DEBIAN_MIRROR:-http://deb.debian.org/debian}
started=$(date +%s)
fail() { echo "FAIL: $*" >&2; exit 1; }

missing=
[ "$(id -u)" -eq 0 ] || missing="root"
command -v systemd-nspawn >/dev/null || missing="$missing systemd-nspawn"
command -v debootstrap >/dev/null || missing="$missing debootstrap"
if [ -n "$missing" ]; then
  [ "${MIREVO_REQUIRE_SERVICE_CHECK:-0}" != 1 ] || fail "the service check needs$missing"
  echo "SKIP: the service check needs$missing"
  exit 0
fi

# The system the package is installed into: systemd and what the package depends on, so that
# dpkg -i needs no network. Made again when that list changes.
packages="systemd,systemd-sysv,dbus"
for dependency in $(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/|.*//; s/(.*)//; s/ //g'); do
  packages="$packages,$dependency"
done
if [ ! -f "$cache/bookworm/.packages" ] || [ "$(cat "$cache/bookworm/.packages")" != "$packages" ]; then
  echo "making the container's system (debootstrap bookworm: $packages)"
  rm -rf "$cache/bookworm" "$cache/bookworm.new"
  mkdir -p "$cache"
  debootstrap --variant=minbase --include="$packages" bookworm "$cache/bookworm.new" "$mirror" \
    >"$cache/debootstrap.log" 2>&1 || { tail -n 30 "$cache/debootstrap.log"; fail "debootstrap"; }
  echo "$packages" >"$cache/bookworm.new/.packages"
  mv "$cache/bookworm.new" "$cache/bookworm"
fi

work=$(mktemp -d)
cleanup() {
  umount "$work/root" 2>/dev/null || true
  umount "$work/layer" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
# The changes of this run go to a tmpfs over the cached system.
mkdir -p "$work/layer" "$work/root" "$work/out" "$work/debs"
mount -t tmpfs -o mode=0755 tmpfs "$work/layer"
mkdir "$work/layer/upper" "$work/layer/work"
mount -t overlay overlay \
  -o "lowerdir=$cache/bookworm,upperdir=$work/layer/upper,workdir=$work/layer/work" "$work/root"
cp "$deb" "$work/debs/mirevo-server.deb"

# One unit in the container runs the step of each boot once the start-up is over, writes what
# it finds to /mnt/out and shuts the container down. The container has a network of its own
# (loopback only), so port 6711 of the machine running the check plays no part.
cat >"$work/root/etc/systemd/system/mirevo-check.service" <<'EOF'
[Unit]
Description=Check of the mirevo-server package
[Service]
Type=exec
ExecStart=/usr/local/sbin/mirevo-check
StandardOutput=append:/mnt/out/check.log
StandardError=inherit
[Install]
WantedBy=multi-user.target
EOF
ln -s /etc/systemd/system/mirevo-check.service \
  "$work/root/etc/systemd/system/multi-user.target.wants/mirevo-check.service"
cat >"$work/root/usr/local/sbin/mirevo-check" <<'EOF'
#!/bin/sh
set -u
systemctl is-system-running --wait >/dev/null
step=$(cat /var/lib/mirevo-check-step 2>/dev/null || echo install)
case $step in
  install)
    dpkg -i /mnt/debs/mirevo-server.deb || echo "dpkg -i failed with status $?"
    echo "after installation: $(systemctl is-enabled mirevo-server) $(systemctl is-active mirevo-server)"
    echo reboot >/var/lib/mirevo-check-step
    ;;
  reboot)
    echo "after reboot: $(systemctl is-enabled mirevo-server) $(systemctl is-active mirevo-server)"
    echo 'MIREVO_SERVER_OPTS="--bind 127.0.0.1"' >/etc/default/mirevo-server
    systemctl enable --now mirevo-server 2>&1
    for _ in $(seq 100); do
      journalctl -u mirevo-server -o cat | grep -q 'listening on' && break
      sleep 0.1
    done
    echo "after enable --now: $(systemctl is-enabled mirevo-server) $(systemctl is-active mirevo-server)"
    journalctl -u mirevo-server -o cat | grep -v '^Start' | sed 's/^/journal: /'
    echo done >/var/lib/mirevo-check-step
    ;;
esac
systemctl poweroff
EOF
chmod 755 "$work/root/usr/local/sbin/mirevo-check"

boot() {
  timeout 300 systemd-nspawn --quiet --boot --directory="$work/root" --register=no --keep-unit \
    --private-network --console=pipe --bind-ro="$work/debs:/mnt/debs" --bind="$work/out:/mnt/out" \
    >>"$work/out/boot.log" 2>&1 </dev/null || { cat "$work/out/boot.log" "$work/out/check.log" 2>/dev/null; fail "the container did not boot and stop (status $?)"; }
}
boot
boot
log=$(cat "$work/out/check.log")
echo "$log"
expect() { grep -qxE -- "$1" <<<"$log" || fail "expected a line \"$1\""; }
expect "after installation: disabled inactive"
expect "after reboot: disabled inactive"
expect "after enable --now: enabled active"
# The journal stamps each line; the server's own stamp (an ISO date) would repeat it.
expect "journal: listening on 127.0.0.1:6711, .*"
echo "service check passed in $(($(date +%s) - started)) s"
