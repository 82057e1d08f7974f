#!/usr/bin/env bash
# Runs orvelo-relay on loopback beside the server that process PID becomes (run.sh execs it), so
# the default relay mode connects out of the box, and stops it when the server ends. Does
# nothing when a relay already serves the configuration line on port 7880.
#
# Ports: the configuration line on 7880; servers sign on at 7800 and 7801 (the settings'
# default server ports); phones connect to 7900 (streaming) and 7901 (commands).
set -uo pipefail
pid=$1

listening() {  # is a TCP socket listening on port $1?
  local hex
  hex=$(printf ':%04X' "$1")
  awk -v port="$hex" 'NR > 1 && $4 == "0A" && substr($2, length($2) - 4) == port { found = 1 }
                      END { exit !found }' /proc/net/tcp
}

listening 7880 && exit 0

# The server is exec'd by the script that started this one; the relay sits in the same build.
server=""
while kill -0 "$pid" 2>/dev/null; do
  server=$(readlink "/proc/$pid/exe" 2>/dev/null || true)
  [[ $server == */orvelo-server ]] && break
  sleep 0.02
done
[[ $server == */orvelo-server ]] || exit 0
build=$(dirname "$(dirname "$server")")
relay=$build/tools/relay/orvelo-relay
[[ -x $relay ]] || { echo "local-relay: $relay not found" >&2; exit 1; }

log=$build/orvelo-relay.log
"$relay" --address 127.0.0.1 --config-port 7880 \
  --server-stream-port 7800 --server-command-port 7801 \
  --phone-stream-port 7900 --phone-command-port 7901 >"$log" 2>&1 &
relay_pid=$!
echo "local-relay: orvelo-relay on 127.0.0.1 (configuration 7880, phones 7900/7901), log $log" >&2

while kill -0 "$pid" 2>/dev/null && kill -0 "$relay_pid" 2>/dev/null; do sleep 0.5; done
kill -TERM "$relay_pid" 2>/dev/null
wait "$relay_pid" 2>/dev/null
exit 0
