#!/usr/bin/env bash
# Installs what is missing, builds, and starts the server.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh default
if [ -x build/default/shell/orvelo-server ]; then
  exec build/default/shell/orvelo-server
fi
echo "Built. The program's window does not exist yet, so there is nothing to start."
