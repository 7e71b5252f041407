#!/usr/bin/env bash
# Compiles every source of both macOS products, for both slices of the universal bundle, as a Mac
# would: x86_64 for macOS 10.14 and arm64 for macOS 11, against libc++ with Apple's availability
# annotations in force, warnings as errors (darwin.sh says what stands in for Apple's SDK). Then links
# each product (link.sh); first, the backend's calls that can raise are checked to go through its guard
# (guards.py). The products:
#   apple  QZMacCore/, platform/*.cpp and the Apple backend, platform/apple/*.mm;
#   sim    QZMacCore/, platform/*.cpp and the simulated platform, platform/sim/ (the editor's bundle:
#          universal, so it signs nothing, as CMakeLists.txt builds it on a Mac).
#   compile.sh SOURCE_ROOT WORK [FILE ...]
# With FILEs (paths under SOURCE_ROOT) only those are compiled, for the slices in $SLICES (default
# both), and nothing is linked. JOBS compiles run at once.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/darwin.sh"

if [ "${1:-}" = --one ]; then  # --one SOURCE_ROOT WORK SLICE FILE: one compile, for xargs
    src=$2 work=$3 slice=$4 file=$5
    case $file in *.mm) language=objective-c++ ;; *) language=c++ ;; esac
    case $file in /*) path=$file; object=$work/objects/$slice/generated/$(basename "$file").o ;;
                  *) path=$src/$file; object=$work/objects/$slice/$file.o ;; esac
    mkdir -p "$(dirname "$object")"
    rm -f "$object" "$object.log"  # never written through: a fault case's objects are links to the real run's
    mapfile -t flags < <(darwin_flags "$work" "$slice" "$src" "$language")
    if ! "$darwin_cxx" "${flags[@]}" -c "$path" -o "$object" 2> "$object.log"; then
        echo "== $file ($(darwin_target "$slice")):"
        cat "$object.log"
        exit 1
    fi
    exit 0
fi

src=$(cd "$1" && pwd)
work=$(mkdir -p "$2" && cd "$2" && pwd)
shift 2
jobs=${JOBS:-4}
read -r -a slices <<< "${SLICES:-${darwin_slices[*]}}"
darwin_setup "$work"

if [ $# -gt 0 ]; then
    files=("$@")
else
    rm -rf "$work/objects"
    cd "$src"
    shopt -s nullglob
    common=(QZMacCore/*.cpp platform/*.cpp)
    apple=(platform/apple/*.mm)
    sim=(platform/sim/*.cpp platform/sim/signing/Unsigned.cpp)
    cd - > /dev/null
    [ ${#common[@]} -gt 0 ] && [ ${#apple[@]} -gt 0 ] && [ ${#sim[@]} -gt 1 ] || { echo "no sources under $src"; exit 1; }
    # The simulated platform's default world, built into the library as CMakeLists.txt does.
    mkdir -p "$work/generated"
    cmake -DINPUT="$src/worlds/default.json" -DOUTPUT="$work/generated/DefaultWorld.cpp" \
        -P "$src/cmake/EmbedText.cmake" > /dev/null
    files=("${common[@]}" "${apple[@]}" "${sim[@]}" "$work/generated/DefaultWorld.cpp")
    # What can raise goes through the backend's guard: the compiler cannot see that.
    python3 "$here/guards.py" "$src"
fi

status=0
for slice in "${slices[@]}"; do
    for file in "${files[@]}"; do printf '%s\0%s\0' "$slice" "$file"; done
done | xargs -0 -n 2 -P "$jobs" bash "$here/compile.sh" --one "$src" "$work" || status=1
[ "$status" -eq 0 ] || { echo "apple-check: the sources do not compile for macOS (above)"; exit 1; }
[ $# -gt 0 ] && exit 0
echo "apple-check: ${#files[@]} sources compile for $(for slice in "${slices[@]}"; do printf '%s ' "$(darwin_target "$slice")"; done)"
bash "$here/link.sh" "$src" "$work"
