#!/usr/bin/env bash
# `cmake --install` into a temporary prefix: the programs, the desktop entry, the icon in every
# size of the theme, the metainfo and the manual pages are there, and each passes its checker.
set -euo pipefail
build=${1:?usage: install_tree_test.sh BUILD-DIR}
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "install_tree_test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

for program in orvelo-server orvelo-phone orvelo-relay; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is missing"
  [ -f "$prefix/share/man/man1/$program.1.gz" ] || fail "the manual page of $program is missing"
done
# Every program installed has its manual page, the ones branches add later included.
for program in "$prefix"/bin/*; do
  [ -f "$prefix/share/man/man1/$(basename "$program").1.gz" ] || fail "no manual page for $program"
done

desktop=$prefix/share/applications/orvelo-server.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate refuses the entry"
grep -qx 'Categories=Video;Security;' "$desktop" || fail "the entry's categories"
grep -qx 'Icon=orvelo-server' "$desktop" || fail "the entry's icon"

for size in 16 32 48 64 128 256; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/orvelo-server.png
  file -b "$icon" | grep -q "PNG image data, $size x $size, 8-bit/color RGBA" || fail "icon $size: $(file -b "$icon")"
done

if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net --pedantic "$prefix/share/metainfo/io.github.orvelo.Server.metainfo.xml" \
    || fail "appstreamcli refuses the metainfo"
fi

for page in "$prefix"/share/man/man1/*.1.gz; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done
# The installed orvelo-server finds the program --headless hands over to: on an empty store it
# refuses to run for want of a server password.
config=$(mktemp -d)
status=0
refusal=$(env -u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME="$config" "$prefix/bin/orvelo-server" --headless 2>&1) || status=$?
rm -rf "$config"
[ "$status" -eq 78 ] || fail "orvelo-server --headless ended with $status: $refusal"
[ "$refusal" = "No server password is set: run 'orvelo-server --setup' first." ] || fail "--headless said: $refusal"

echo "install_tree_test: the install tree is complete"
