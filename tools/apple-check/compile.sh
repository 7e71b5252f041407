#!/usr/bin/env bash
# Compiles every file of the Apple backend with clang for macOS 10.14 on x86_64 (ARC, blocks, warnings
# as errors, every availability warning on) against tools/apple-declarations, our own declarations of
# the Apple API it uses, into Mach-O objects; then checks that every function of the backend that one
# file calls another defines. Apple's SDK is not on this machine: this stands in for it until a Mac
# builds the bundle (.github/workflows/macos.yml).
#   compile.sh SOURCE_ROOT OUTPUT_DIR [FILE.mm ...]
# Sources are read from SOURCE_ROOT/platform/apple (all of them unless some are named), the
# declarations from SOURCE_ROOT/tools/apple-declarations, the project's own headers from SOURCE_ROOT.
set -euo pipefail
src=$1 out=$2
shift 2
cxx=${CLANGXX:-clang++}
command -v "$cxx" > /dev/null || { echo "compile.sh: $cxx not found"; exit 1; }
gcc_version=$(g++ -dumpversion | cut -d. -f1)
multiarch=$(g++ -print-multiarch)
flags=(
    -target x86_64-apple-macos10.14 -x objective-c++ -std=c++20 -fobjc-arc -fblocks
    -Wall -Wextra -Werror -Wunguarded-availability -Wunguarded-availability-new
    -Wnullable-to-nonnull-conversion -Wnullability-completeness -Wimplicit-retain-self
    -Wundeclared-selector -Wstrict-selector-match
    # The check borrows this machine's C and C++ library headers; the Darwin target's own macros would
    # send them down paths for a library that is not here.
    -U__nonnull -U__nullable -U__APPLE__ -U__MACH__ -D__linux__ -D__unix__ -D__gnu_linux__ -D__ELF__
    -D_GNU_SOURCE -nostdinc++
    -isystem "/usr/include/c++/$gcc_version" -isystem "/usr/include/$multiarch/c++/$gcc_version"
    -isystem "/usr/include/$multiarch"
    -isystem "$src/tools/apple-declarations"
    -I "$src" -I "$src/include" -DQZ_BUILDING_PLUGIN=1
)
mkdir -p "$out"
if [ $# -gt 0 ]; then
    sources=()
    for name in "$@"; do sources+=("$src/platform/apple/$name"); done
else
    shopt -s nullglob
    sources=("$src"/platform/apple/*.mm)
    [ ${#sources[@]} -gt 0 ] || { echo "no sources under $src/platform/apple"; exit 1; }
fi
status=0
for source in "${sources[@]}"; do
    name=$(basename "$source" .mm)
    "$cxx" "${flags[@]}" -c "$source" -o "$out/$name.o" || status=1
done
[ "$status" -eq 0 ] || exit "$status"
[ $# -gt 0 ] && exit 0

# Each backend function one object calls is defined in another (what the bundle's link would report).
nm=$(command -v llvm-nm || command -v llvm-nm-14)
objects=("$out"/*.o)
"$nm" --defined-only -g "${objects[@]}" | awk 'NF >= 3 { print $NF }' | sort -u > "$out/defined.txt"
"$nm" -u "${objects[@]}" | awk 'NF == 1 && $1 !~ /:$/ { print $1 }' | sort -u > "$out/undefined.txt"
missing=$(comm -23 "$out/undefined.txt" "$out/defined.txt" | c++filt -_ | grep -E 'platform::(apple::|current\(\))' || true)
if [ -n "$missing" ]; then
    echo "called in the Apple backend but defined nowhere in it:"
    echo "$missing" | sed 's/^/  /'
    exit 1
fi
echo "apple-check: ${#objects[@]} files of platform/apple compile for macOS 10.14 (x86_64) and link together"
