#!/usr/bin/env bash
# Installs what is missing, builds the optimised programs and what installs with them, and
# makes the Debian package build/release/orvelo-server_<version>_<arch>.deb; prints its path.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target orvelo_programs orvelo_desktop_files -j "$(nproc)"
(cd build/release && cpack -G DEB >/dev/null)
ls build/release/orvelo-server_*.deb
