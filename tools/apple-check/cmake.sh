#!/usr/bin/env bash
# The macOS build as CMake writes it, configured here with a stand-in for the Mac's toolchain
# (darwin-toolchain.cmake): QZMacCore.bundle, a loadable bundle for arm64 and x86_64 from macOS 10.14,
# whose Objective-C++ is compiled with ARC and blocks, linked against the four frameworks with no
# undefined symbol, exporting exactly the names include/QZMacCore.h declares.
#   cmake.sh SOURCE_ROOT BUILD_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
build=$(mkdir -p "$2" && cd "$2" && pwd)
rm -rf "$build"
cmake -S "$src" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$src/tools/apple-check/darwin-toolchain.cmake" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo > "$build.log" 2>&1 || { cat "$build.log"; exit 1; }
cmake --build "$build" --target qz_export_map > /dev/null

fail=0
expect() {  # WHAT FILE TEXT
    if grep -qF -- "$3" "$2"; then echo "ok   $1"; else echo "FAIL $1: no \"$3\" in $2"; fail=1; fi
}
cache=$build/CMakeCache.txt
link=$build/CMakeFiles/QZMacCore.dir/link.txt
flags=$build/CMakeFiles/qz_objects.dir/flags.make
rules=$build/CMakeFiles/qz_objects.dir/build.make
expect "the platform is Apple's" "$cache" "QZ_PLATFORM:STRING=apple"
expect "a loadable bundle" "$link" " -bundle "
expect "named QZMacCore.bundle" "$link" "-o QZMacCore.bundle/Contents/MacOS/QZMacCore "
expect "for arm64 and x86_64" "$link" "-arch arm64 -arch x86_64"
expect "from macOS 10.14" "$link" "-mmacosx-version-min=10.14"
expect "exporting the listed names only" "$link" "-Wl,-exported_symbols_list,$build/generated/QZMacCore.exp"
expect "with no undefined symbol" "$link" "-Wl,-undefined,error"
for framework in GameKit Foundation AppKit StoreKit CoreFoundation; do
    expect "linked with $framework" "$link" "-framework $framework"
done
expect "the backend in the bundle" "$link" "platform/apple/GameKitPlayers.mm.o"
if grep -q "platform/sim/" "$link"; then echo "FAIL the simulated platform is linked in"; fail=1; else echo "ok   without the simulated platform"; fi
expect "Objective-C++ with ARC, exception-safe, and blocks" "$rules" "-fobjc-arc -fobjc-arc-exceptions -fblocks"
expect "availability warnings on" "$rules" "-Wunguarded-availability -Wunguarded-availability-new"
expect "warnings as errors" "$flags" "-Werror"
expect "{fmt} header-only" "$flags" "FMT_HEADER_ONLY=1"
if grep -qE "libfmt|-lfmt" "$link"; then echo "FAIL a {fmt} library is linked in"; fail=1; else echo "ok   no {fmt} library linked"; fi
plist=$build/QZMacCore.bundle/Contents/Info.plist
expect "an Info.plist" "$plist" "<string>com.qzmaccore.QZMacCore</string>"
# The value on the line after a key of the Info.plist.
plist_value() { grep -A1 -F "<key>$1</key>" "$plist" | sed -n '2s/^[[:space:]]*//p'; }
expect_value() {  # KEY VALUE
    local value
    value=$(plist_value "$1")
    if [ "$value" = "$2" ]; then echo "ok   Info.plist $1 is $2"; else echo "FAIL Info.plist $1 is \"$value\", not $2"; fail=1; fi
}
expect_value CFBundlePackageType "<string>BNDL</string>"
expect_value LSMinimumSystemVersion "<string>10.14</string>"
expect_value CFBundleExecutable "<string>QZMacCore</string>"
if grep -q "<string></string>" "$plist"; then
    echo "FAIL Info.plist has an empty value:"; grep -B1 "<string></string>" "$plist" | sed 's/^/    /'; fail=1
else
    echo "ok   Info.plist has no empty value"
fi
if grep -q "CFBundleIconFile" "$plist"; then echo "FAIL Info.plist names an icon"; fail=1; else echo "ok   Info.plist names no icon"; fi

# The exported-symbols list: "_" and each name include/QZMacCore.h declares, nothing of QZMacCoreSim.h.
declared=$(grep -E '^QZ_EXPORT ' "$src/include/QZMacCore.h" |
    sed -nE 's/^QZ_EXPORT [^(;]*[^A-Za-z0-9_(;]([A-Za-z_][A-Za-z0-9_]*)[[:space:]]*[(;].*/_\1/p' | sort -u)
listed=$(sort -u "$build/generated/QZMacCore.exp")
if [ "$declared" = "$listed" ]; then
    echo "ok   the exported-symbols list is the header's $(echo "$listed" | wc -l) names"
else
    echo "FAIL the exported-symbols list differs from the header:"
    diff <(echo "$declared") <(echo "$listed") | sed 's/^/    /'
    fail=1
fi
[ "$fail" -eq 0 ] && echo "apple-check: the macOS build configures QZMacCore.bundle, universal, for macOS 10.14"
exit "$fail"
