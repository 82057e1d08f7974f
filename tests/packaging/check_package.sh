#!/usr/bin/env bash
# Checks a built Debian package: its control fields, that it holds what an installed program
# needs, and that lintian finds no error in it.
set -euo pipefail
deb=${1:?usage: check_package.sh PACKAGE.deb}
fail() { echo "check_package: $*" >&2; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = orvelo-server ] || fail "package name is $(field Package)"
[ "$(field Version)" = 4.05.08 ] || fail "version is $(field Version)"
[ "$(field Section)" = video ] || fail "section is $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no maintainer"
[ -n "$(field Description)" ] || fail "no description"
# Worked out from the programs' shared libraries.
for library in libqt6widgets6 libsqlite3-0 libsodium23 libturbojpeg0; do
  field Depends | grep -q "$library" || fail "Depends lacks $library: $(field Depends)"
done

contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/orvelo-server ./usr/libexec/orvelo-server/orvelo-server \
            ./usr/bin/orvelo-phone ./usr/bin/orvelo-relay \
            ./usr/share/applications/orvelo-server.desktop \
            ./usr/share/metainfo/io.github.orvelo.Server.metainfo.xml \
            ./usr/share/man/man1/orvelo-server.1.gz ./usr/share/doc/orvelo-server/copyright \
            ./usr/share/icons/hicolor/16x16/apps/orvelo-server.png \
            ./usr/share/icons/hicolor/256x256/apps/orvelo-server.png \
            ./usr/lib/systemd/system/orvelo-server.service \
            ./usr/lib/systemd/user/orvelo-server.service; do
  grep -q " $path\$" <<<"$contents" || fail "the package lacks $path"
done

# The service's user is made on installing; the service is neither enabled nor started.
control=$(mktemp -d)
trap 'rm -rf "$control"' EXIT
dpkg-deb -e "$deb" "$control"
[ -x "$control/postinst" ] || fail "no postinst"
grep -q 'adduser --system' "$control/postinst" || fail "postinst makes no system user"
if grep -q 'systemctl\|deb-systemd' "$control/postinst"; then fail "postinst enables or starts the service"; fi
field Depends | grep -q adduser || fail "Depends lacks adduser: $(field Depends)"
grep -q '^ExecStart=/usr/bin/orvelo-server --headless$' \
  <(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/lib/systemd/system/orvelo-server.service) \
  || fail "the system unit does not start /usr/bin/orvelo-server"

# Errors fail the check; warnings are printed for the record.
report=$(lintian --tag-display-limit 0 "$deb" || true)
echo "$report"
if grep -q '^E: ' <<<"$report"; then fail "lintian reports errors"; fi
echo "check_package: $deb ($(stat -c %s "$deb") bytes) is sound"
