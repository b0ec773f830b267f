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
    libgdal-dev libsqlite3-dev libproj-dev proj-data
    dbus-daemon libglib2.0-bin
    postgresql postgresql-15-postgis-3 libqt6sql6-sqlite libqt6sql6-psql
)

# `setup.sh fuzz` (make fuzz): clang with its libFuzzer and sanitizer run-times as well.
if [ "${1:-}" = "fuzz" ]; then
    packages+=(clang libclang-rt-dev)
fi

# A faster linker: the build links with it when it is there and with the compiler's default linker otherwise, so it is
# installed only where this user may install packages, and a failure to install it is only reported.
optional=(lld)

missing_of() {
    local p
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            echo "$p"
        fi
    done
}
mapfile -t missing < <(missing_of "${packages[@]}")
mapfile -t missing_optional < <(missing_of "${optional[@]}")
[ ${#missing[@]} -eq 0 ] && [ ${#missing_optional[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    sudo=()
elif command -v sudo >/dev/null 2>&1 && { [ ${#missing[@]} -gt 0 ] || sudo -n true 2>/dev/null; }; then
    sudo=(sudo)
elif [ ${#missing[@]} -eq 0 ]; then
    exit 0
else
    echo "setup: these packages are missing and this user cannot install them: ${missing[*]}" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt_install() {
    "${sudo[@]}" apt-get install -y --no-install-recommends "$@" || {
        "${sudo[@]}" apt-get update && "${sudo[@]}" apt-get install -y --no-install-recommends "$@"
    }
}
if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    apt_install "${missing[@]}"
fi
if [ ${#missing_optional[@]} -gt 0 ]; then
    echo "setup: installing ${missing_optional[*]} (optional)"
    apt_install "${missing_optional[@]}" || echo "setup: ${missing_optional[*]} not installed; the build links with the default linker" >&2
fi
