#!/usr/bin/env bash
# The service units as `cmake --install` makes them: systemd-analyze verify accepts both without
# a single remark, their ExecStart names the program installed beside them, and the system unit
# agrees with the package's postinst on the user it runs as and keeps its state where systemd
# makes it.
set -euo pipefail
build=${1:?usage: service_units_test.sh BUILD-DIR SOURCE-DIR}
source=${2:?usage: service_units_test.sh BUILD-DIR SOURCE-DIR}
prefix=$(mktemp -d)
runtime=$(mktemp -d)
trap 'rm -rf "$prefix" "$runtime"' EXIT
fail() { echo "service_units_test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
system=$prefix/lib/systemd/system/orvelo-server.service
user=$prefix/lib/systemd/user/orvelo-server.service
[ -f "$system" ] || fail "the system unit is missing"
[ -f "$user" ] || fail "the user unit is missing"

# Unknown keys and values that do not parse are only remarks to systemd-analyze: any remark fails.
verify() {
  local remarks
  remarks=$(MANPATH=$prefix/share/man XDG_RUNTIME_DIR=$runtime systemd-analyze "$@" 2>&1) \
    || fail "systemd-analyze $*: $remarks"
  [ -z "$remarks" ] || fail "systemd-analyze $*: $remarks"
}
verify verify "$system"
verify --user verify "$user"

value() { sed -n "s/^$1=//p" "$2"; }
for unit in "$system" "$user"; do
  [ "$(value ExecStart "$unit")" = "$prefix/bin/orvelo-server --headless" ] \
    || fail "$unit starts $(value ExecStart "$unit")"
done

account=$(value User "$system")
grep -q "adduser --system .* $account\b" "$source/packaging/debian/postinst" \
  || fail "postinst does not make the user $account"
state=/var/lib/$(value StateDirectory "$system")
for variable in XDG_CONFIG_HOME XDG_DATA_HOME; do
  folder=$(value Environment "$system" | tr ' ' '\n' | sed -n "s/^$variable=//p")
  case $folder in
    "$state"/*) ;;
    *) fail "$variable=$folder is not under the state folder $state" ;;
  esac
done
echo "service_units_test: both units verify"
