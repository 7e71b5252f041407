#!/usr/bin/env bash
# The public headers are plain C11 as well: a C host includes them as they are, and the layout
# assertions on AuthenticationData are checked on the C side too.
set -euo pipefail
build=$1 src=$2
cc=${QZ_CC:-$(sed -n 's/^CMAKE_C_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/host.c" <<'HOST'
#include "QZMacCoreSim.h"
#include "QZMacCore.h"

static void onEvent(const char* name, const char* payload) { (void)name; (void)payload; }

int main(void) {
    HostEventCallback callback = onEvent;
    AuthenticationData* record = QZGetAuthenticationData();
    return callback != 0 && record != 0 && QZCloud_CloudDidChange != 0 ? 0 : 1;
}
HOST
"$cc" -std=c11 -Wall -Wextra -Werror -pedantic -fsyntax-only -I"$src/include" "$work/host.c"
echo "the public headers compile as C11 with $cc"
