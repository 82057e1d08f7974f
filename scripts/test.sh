#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite: every test in the debug build,
# then the tests of the threaded subsystems (platform, ui, link, shell) under the thread sanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh default
scripts/build.sh tsan
status=0
ctest --preset default || status=1
ctest --preset tsan -L '^(platform|ui|link|shell)$' || status=1
exit $status
