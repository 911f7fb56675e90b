#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the window need.
# Skips the package manager entirely when everything is already present.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config git
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libsqlite3-dev nettle-dev libsodium-dev libdbus-1-dev nlohmann-json3-dev
  libsdl2-dev libsdl2-mixer-dev libsdl2-ttf-dev libimgui-dev zlib1g-dev
  fonts-dejavu-core
  xvfb xauth
  clang libclang-rt-14-dev
  python3
  desktop-file-utils appstream dpkg-dev
  libcpp-httplib-dev libpqxx-dev libpq-dev postgresql openssl libboost-dev libssl-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
