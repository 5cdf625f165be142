#!/usr/bin/env bash
# Runs a command in a private mount namespace with a fresh 256 KiB tmpfs, named by
# MIREVO_SMALL_TMPFS, so that it can fill a disk or mount folders read-only without
# touching the machine. Exit status 77 (CTest: skipped) when that cannot be done here.
set -u
if ! unshare -m --propagation private true 2>/dev/null; then
  echo "SKIP: a private mount namespace needs root (unshare -m failed)" >&2
  exit 77
fi
dir=$(mktemp -d)
unshare -m --propagation private sh -c '
  mount -t tmpfs -o size=256k,mode=0700 mirevo-test "$1" || exit 77
  dir=$1
  shift
  MIREVO_SMALL_TMPFS=$dir "$@"' sh "$dir" "$@"
status=$?
rmdir "$dir"
exit $status
