#!/usr/bin/env bash
# Links the objects compile.sh made into the two macOS products, each a Mach-O bundle for x86_64 and
# arm64, with ld64.lld against .tbd stubs written from our own declarations of the Apple API
# (stubs.py), then makes each universal with llvm-lipo and checks its exported names with llvm-nm
# (tests/scripts/exports.sh, as the macOS workflow checks the bundles it builds). An Apple symbol the
# declarations lack, a function of our own that nothing defines, or an export that differs from the
# public headers fails here as it would on a Mac. These bundles exist for the check only: the
# package's come from the macOS workflow, built with Apple's tools.
#   link.sh SOURCE_ROOT WORK
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/darwin.sh"
src=$(cd "$1" && pwd)
work=$(cd "$2" && pwd)
stubs=$work/stubs
rm -rf "$stubs" "$work/products"
NM=$darwin_nm python3 "$here/stubs.py" "$src/tools/apple-declarations" "$stubs" "$darwin_llvm/lib"

status=0
for product in apple sim; do
    headers=$src/include/QZMacCore.h
    [ "$product" = sim ] && headers=$headers,$src/include/QZMacCoreSim.h
    out=$work/products/$product
    mkdir -p "$out"
    cmake -DHEADERS="$headers" -DOUTPUT="$out/QZMacCore.exp" -DFORMAT=ld64 -P "$src/cmake/ExportList.cmake"
    slices=()
    for slice in "${darwin_slices[@]}"; do
        objects=$work/objects/$slice
        mapfile -t inputs < <(cd "$objects" && find QZMacCore platform/*.o -name '*.o' | sort)
        if [ "$product" = apple ]; then
            mapfile -t -O "${#inputs[@]}" inputs < <(cd "$objects" && find platform/apple -name '*.o' | sort)
            libraries=(-framework GameKit -framework Foundation -framework AppKit -framework StoreKit
                       -framework CoreFoundation -lobjc)
        else
            mapfile -t -O "${#inputs[@]}" inputs < <(cd "$objects" && find platform/sim generated -name '*.o' | sort)
            libraries=()
        fi
        target=$(darwin_target "$slice")
        "$darwin_cxx" -target "$target" -x c -O2 -Wall -Wextra -Werror -nostdinc -c "$here/darwin-runtime.c" \
            -o "$out/runtime-$slice.o"
        minimum=${target##*macos}
        if ! (cd "$objects" && "$darwin_ld" -arch "$slice" -platform_version macos "$minimum" 26.0 -bundle -demangle \
                -o "$out/QZMacCore-$slice" -Z -L "$stubs/usr/lib" -F "$stubs/System/Library/Frameworks" \
                -exported_symbols_list "$out/QZMacCore.exp" -undefined error \
                "${inputs[@]}" "$out/runtime-$slice.o" "${libraries[@]}" -lc++ -lSystem) > "$out/link-$slice.log" 2>&1; then
            echo "apple-check: the $product bundle does not link for $target:"
            head -40 "$out/link-$slice.log"
            status=1
            continue
        fi
        slices+=("$out/QZMacCore-$slice")
    done
    [ ${#slices[@]} -eq ${#darwin_slices[@]} ] || continue
    # Laid out as the macOS build lays it out, so the workflow's export check reads it as it reads that.
    mkdir -p "$out/QZMacCore.bundle/Contents/MacOS"
    "$darwin_lipo" -create "${slices[@]}" -output "$out/QZMacCore.bundle/Contents/MacOS/QZMacCore"
    platform=$product
    printf 'QZ_PLATFORM:STRING=%s\nCMAKE_OSX_ARCHITECTURES:STRING=arm64;x86_64\n' "$platform" > "$out/CMakeCache.txt"
    if NM=$darwin_nm LIPO=$darwin_lipo bash "$src/tests/scripts/exports.sh" "$out" "$src" > "$out/exports.log" 2>&1; then
        echo "apple-check: the $product bundle links for x86_64 and arm64; $(tail -1 "$out/exports.log")"
    else
        echo "apple-check: the $product bundle's exports differ from the public headers:"
        sed 's/^/  /' "$out/exports.log"
        status=1
    fi
done
exit "$status"
