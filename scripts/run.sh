#!/usr/bin/env bash
# Installs what is missing, builds, and starts the server.
set -euo pipefail
cd "$(dirname "$0")/.."
# A relay on loopback beside the server (when none runs), stopped when the server ends.
scripts/local-relay.sh "$$" &
scripts/install-deps.sh
scripts/build.sh default
exec build/default/shell/orvelo-server
