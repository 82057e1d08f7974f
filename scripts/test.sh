#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite: every test in the debug build,
# then the threaded tests again under the thread sanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh default
scripts/build.sh tsan
status=0
ctest --preset default || status=1
ctest --preset tsan -L threads || status=1
exit $status
