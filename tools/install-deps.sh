#!/usr/bin/env bash
# Installs, from Debian's packages, only what the build and the test suite need and this machine lacks.
# --windows: also what the Windows cross build and its tests under Wine need (tools/windows/packages).
set -euo pipefail
wanted=(cmake make g++ clang libclang-rt-14-dev googletest libgtest-dev libgmock-dev libbenchmark-dev
        nlohmann-json3-dev libfmt-dev libfast-float-dev valgrind binutils locales)
# Extra package sets, one per line of tools/extra-packages (lets later parts of the suite add what they need).
if [ -f "$(dirname "$0")/extra-packages" ]; then
    while read -r pkg; do [ -n "$pkg" ] && [ "${pkg#\#}" = "$pkg" ] && wanted+=("$pkg"); done < "$(dirname "$0")/extra-packages"
fi
if [ "${1:-}" = "--windows" ]; then
    while read -r pkg; do [ -n "$pkg" ] && [ "${pkg#\#}" = "$pkg" ] && wanted+=("$pkg"); done < "$(dirname "$0")/windows/packages"
fi
missing=()
for pkg in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
