#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need; only those that are missing.
# Works as root on a fresh machine, or through sudo for a normal user.
set -euo pipefail

packages=(
    g++ cmake ninja-build make pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libasound2-dev libsecret-1-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth
    libgdal-dev libproj-dev proj-data
    dbus-daemon libglib2.0-bin
    postgresql postgresql-15-postgis-3 libqt6sql6-sqlite libqt6sql6-psql
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
    sudo=()
elif command -v sudo >/dev/null 2>&1; then
    sudo=(sudo)
else
    echo "setup: these packages are missing and this user cannot install them: ${missing[*]}" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
if ! "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"; then
    "${sudo[@]}" apt-get update
    "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
