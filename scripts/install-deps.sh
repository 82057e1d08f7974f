#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need; does nothing when all are present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  libturbojpeg0-dev libswscale-dev libsqlite3-dev sqlite3 libsodium-dev
  libcurl4-openssl-dev libv4l-dev qt6-base-dev libgl-dev
  clang libclang-rt-14-dev iproute2 util-linux
  # Installing and packaging: the checks of the install tree and the package, and the user's
  # keys and windows for the end-to-end tests of the real windows.
  lintian desktop-file-utils appstream man-db dpkg-dev file xvfb xdotool
)
# HTTP: the client is libcurl (above); the tools' and tests' servers are cpp-httplib.
packages+=(libcpp-httplib-dev)
# The service: readiness and watchdog through libsystemd; the units checked by systemd-analyze.
packages+=(libsystemd-dev systemd procps)
# Tests and orvelo-ipcam write pictures our encoder never makes (CMYK, progressive) with libjpeg.
packages+=(libjpeg62-turbo-dev)
# Benchmarks: libyuv's scalers, measured against our own.
packages+=(libyuv-dev)
# The web viewer: HTTPS and WebSocket (Boost.Beast over OpenSSL 3), its JSON messages, and the
# browsers its tests drive through WebDriver (Chromium, and WebKit's MiniBrowser).
packages+=(libboost1.74-dev libssl-dev nlohmann-json3-dev chromium chromium-driver python3-selenium webkit2gtk-driver)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
