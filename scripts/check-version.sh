#!/bin/sh
# The version is set once, in project() of CMakeLists.txt; the package's changelog and the
# newest release of the AppStream metadata must name the same one.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
project=$(sed -n 's/^project(mirevo VERSION \([^ )]*\).*/\1/p' "$top/CMakeLists.txt")
changelog=$(dpkg-parsechangelog -l "$top/debian/changelog" -S Version)
changelog=${changelog%%-*}
metainfo=$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$top/resources/io.github.mirevo.Mirevo.metainfo.xml" | head -n 1)
[ -n "$project" ] || { echo "check-version: no project(mirevo VERSION ...) in CMakeLists.txt" >&2; exit 1; }
status=0
if [ "$changelog" != "$project" ]; then
  echo "check-version: debian/changelog says $changelog, CMakeLists.txt says $project" >&2
  status=1
fi
if [ "$metainfo" != "$project" ]; then
  echo "check-version: the metainfo's newest release is $metainfo, CMakeLists.txt says $project" >&2
  status=1
fi
[ $status -ne 0 ] || echo "check-version: $project everywhere"
exit $status
