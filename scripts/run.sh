#!/usr/bin/env bash
# Installs what is missing, builds the optimised programs (the server and the tools, no tests),
# says where the settings and recordings live, and starts the server.
set -euo pipefail
cd "$(dirname "$0")/.."
# A relay on loopback beside the server (when none runs), stopped when the server ends.
scripts/local-relay.sh "$$" &
scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target orvelo_programs -j "$(nproc)"
config=${XDG_CONFIG_HOME:-$HOME/.config}
[[ $config == /* ]] || config=$HOME/.config
echo "Settings:   $config/orvelo/registry.sqlite"
echo "Recordings: $PWD/build/release/shell/data/ unless another folder was chosen in the program"
exec build/release/shell/orvelo-server "$@"
