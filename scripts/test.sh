#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite: every test in the debug build
# and again under the address and undefined-behaviour sanitizers, the tests of the threaded
# subsystems under the thread sanitizer, a short run of every fuzz target side by side, and the
# release build with its Debian package, listed and checked with lintian.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh default
scripts/build.sh asan
scripts/build.sh tsan
scripts/build.sh fuzz
scripts/build.sh release
status=0
ctest --preset default || status=1
ctest --preset asan || status=1
ctest --preset tsan -L '^(platform|ui|link|shell|core|capture|tools|dvr|web)$' || status=1
ctest --preset fuzz || status=1
package=$(scripts/package.sh | tail -n 1) && tests/packaging/check_package.sh "$package" || status=1
exit $status
