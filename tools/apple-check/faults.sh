#!/usr/bin/env bash
# The check must fail on the faults it stands in for a Mac to catch. Each case breaks one thing in a
# copy of the sources or of the declarations and expects the compile (or the link) to fail with that
# fault's diagnostic:
#   - the C++ library's limits: a floating-point std::to_chars, a floating-point std::from_chars, a
#     std::filesystem::path (before 10.15);
#   - an unguarded deprecated pre-11 member on the arm64 slice (macOS 11 and later); the review
#     prompt's call unmarked, compiled for macOS 15, where Apple deprecates it;
#   - every @available guard replaced by true, one at a time (a call newer than macOS 10.14 unguarded);
#   - a misspelt selector, a block of the wrong signature, an ARC violation;
#   - declarations that drift from Apple's types (a property's class, a block parameter's type);
#   - at the link: an Apple symbol the declarations lack, a backend function called but defined
#     nowhere, an export the public header declares and nothing defines;
#   - a call that can raise outside the backend's guard (guards.py): a store write, a collection
#     builder, a GameKit load.
#   faults.sh SOURCE_ROOT CHECKED_WORK FAULTS_WORK
# CHECKED_WORK is compile.sh's work folder of the intact sources: link cases start from its objects.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$1" && pwd)
checked=$(cd "$2" && pwd)
work=$3
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)
jobs=${JOBS:-4}
# Only a check that passed on the intact sources shows that each case fails for its own fault.
for product in apple sim; do
    [ -f "$checked/products/$product/QZMacCore.bundle/Contents/MacOS/QZMacCore" ] ||
        { echo "faults.sh: no $product bundle in $checked: compile.sh must pass first"; exit 1; }
done

# One case: NAME FILE PERL_EDIT EXPECTED SLICES COMPILE. The edit must change FILE. COMPILE is the
# files compiled (space separated; "apple" for every file of the backend), "link:FILES" to compile
# those into a copy of the checked objects and then link, or "guards" for the guard check alone.
run_case() {
    local name=$1 file=$2 edit=$3 expected=$4 slices=$5 compile=$6
    local root="$work/$name"
    mkdir -p "$root/tools" "$root/tests/scripts"
    cp -r "$src/QZMacCore" "$src/platform" "$src/include" "$src/cmake" "$root/"
    cp -r "$src/tools/apple-declarations" "$root/tools/"
    cp "$src/tests/scripts/exports.sh" "$root/tests/scripts/"
    cp "$root/$file" "$root/$file.orig"
    perl -0pi -e "$edit" "$root/$file"
    if cmp -s "$root/$file" "$root/$file.orig"; then
        echo "FAIL $name: the edit changed nothing in $file"
        return 1
    fi
    rm "$root/$file.orig"
    local link=no files
    case $compile in link:*) link=yes; compile=${compile#link:} ;; esac
    if [ "$compile" = apple ]; then
        files=$(cd "$root" && ls platform/apple/*.mm)
    else
        files=$compile
    fi
    local status=0
    if [ "$compile" = guards ]; then
        python3 "$here/guards.py" "$root" > "$root/log" 2>&1 || status=1
    elif [ "$link" = yes ]; then
        mkdir -p "$root/work"
        cp -al "$checked/objects" "$root/work/objects"
        # shellcheck disable=SC2086
        if [ -z "$files" ] || SLICES=$slices JOBS=1 bash "$here/compile.sh" "$root" "$root/work" $files > "$root/log" 2>&1; then
            bash "$here/link.sh" "$root" "$root/work" >> "$root/log" 2>&1 || status=1
        else
            echo "FAIL $name: did not compile, so the link was not tried:"; sed 's/^/    /' "$root/log" | head -20
            return 1
        fi
    else
        # shellcheck disable=SC2086
        SLICES=$slices JOBS=1 bash "$here/compile.sh" "$root" "$root/work" $files > "$root/log" 2>&1 || status=1
    fi
    if [ "$status" -eq 0 ]; then
        echo "FAIL $name: the check passed"
        return 1
    fi
    if ! grep -qF -- "$expected" "$root/log"; then
        echo "FAIL $name: failed, but without \"$expected\":"
        sed 's/^/    /' "$root/log" | head -20
        return 1
    fi
    echo "ok   $name: $expected"
    rm -rf "$root/work/objects"
}

appended() {  # perl edit that appends TEXT to a file
    printf 's/\\z/\\n%s\\n/' "$1"
}

cases=(
    "float-to-chars|QZMacCore/Format.cpp|$(appended '#include <charconv>\nchar* qzPlanted(char* first, char* last, double value) { return std::to_chars(first, last, value).ptr; }')|'to_chars' is unavailable|x86_64 arm64|QZMacCore/Format.cpp"
    "float-from-chars|platform/sim/KeyValueStore.cpp|$(appended '#include <charconv>\ndouble qzPlanted(const char* first, const char* last) { double value = 0; std::from_chars(first, last, value); return value; }')|call to deleted function 'from_chars'|x86_64 arm64|platform/sim/KeyValueStore.cpp"
    "filesystem-path|platform/sim/World.cpp|$(appended '#include <filesystem>\nbool qzPlanted(const char* name) { return std::filesystem::path(name).has_filename(); }')|'path' is unavailable: introduced in macOS 10.15|x86_64|platform/sim/World.cpp"
    "deprecated-on-arm64|platform/apple/GameKitLeaderboards.mm|s/    QZ_DEPRECATED_USE_BEGIN\\n(    std::optional<std::string> identifier\\(\\)[^\\n]*\\n)    QZ_DEPRECATED_USE_END\\n/\$1/|'identifier' is deprecated: first deprecated in macOS 11.0|arm64|platform/apple/GameKitLeaderboards.mm"
    "review-prompt-unmarked|platform/apple/StoreKit.mm|s/ *QZ_DEPRECATED_USE_BEGIN\n//; s/ *QZ_DEPRECATED_USE_END\n//|'requestReview' is deprecated: first deprecated in macOS 15.0|arm64-15|platform/apple/StoreKit.mm"
    "misspelt-selector|platform/apple/StoreKit.mm|s/requestReview\\];/requestReveiw];/|no known class method for selector 'requestReveiw'|x86_64|platform/apple/StoreKit.mm"
    "block-signature|platform/apple/GameKitLeaderboards.mm|s/NSInteger totalPlayerCount,/NSUInteger totalPlayerCount,/|cannot initialize a parameter of type 'void (^|x86_64|platform/apple/GameKitLeaderboards.mm"
    "arc-bridge|platform/apple/Conversions.mm|s/\\(__bridge CFTypeRef\\)number/(CFTypeRef)number/|requires a bridged cast|x86_64|platform/apple/Conversions.mm"
    "drift-property-class|tools/apple-declarations/GameKit/GameKit.h|s/(nonatomic\\) NSDate\\* date;)/nonatomic) NSNumber* date;/|no known conversion from 'NSNumber|x86_64|apple"
    "drift-block-parameter|tools/apple-declarations/GameKit/GameKit.h|s/NSInteger totalPlayerCount, NSError/NSUInteger totalPlayerCount, NSError/|cannot initialize a parameter of type 'void (^|x86_64|apple"
    "drift-nullability|tools/apple-declarations/GameKit/GameKit.h|s/readonly, nonnull\\) GKLocalPlayer\\* local /readonly, nullable) GKLocalPlayer* local /|implicit conversion from nullable pointer|x86_64|apple"
    "apple-symbol-undeclared|platform/apple/Foundation.mm|s/^namespace platform::apple \\{/extern \"C\" NSString* const NSUbiquitousKeyValueStoreQuotaKey;\\nNSString* qzPlanted() { return NSUbiquitousKeyValueStoreQuotaKey; }\\n\$&/m|undefined symbol: NSUbiquitousKeyValueStoreQuotaKey|x86_64 arm64|link:platform/apple/Foundation.mm"
    "undefined-function|platform/apple/AppKit.mm|s/^ImagePtr wrapImage\\(/ImagePtr wrapPicture(/m|undefined symbol: platform::apple::wrapImage|x86_64 arm64|link:platform/apple/AppKit.mm"
    "unguarded-store-write|platform/apple/Foundation.mm|s/\n        guarded\(\"\[NSUbiquitousKeyValueStore setBool:forKey:\]\", \^\{\n            (\[store setBool:[^\n]*\n)        \}\);\n/\n        \$1/|[store setBool: (the key-value store) is called outside the guard|x86_64|guards"
    "unguarded-builder|platform/apple/Conversions.mm|s/\n        guarded\(\"\[NSMutableDictionary setObject:forKey:\]\", \^\{\n            (\[objects setObject:[^\n]*\n)        \}\);\n/\n        \$1/|setObject: (a collection builder) is called outside the guard|x86_64|guards"
    "unguarded-gamekit-load|platform/apple/GameKitLeaderboards.mm|s/const auto raised = guarded\(\"\[GKLeaderboard loadImageWithCompletionHandler:\]\", \^\{/const auto raised = std::optional<std::string>(); ^{/|loadImageWithCompletionHandler:^ (a GameKit call with a completion) is called outside the guard|x86_64|guards"
    "export-undefined|include/QZMacCore.h|s/^(QZ_EXPORT [^\\n]*\\n)/\$1QZ_EXPORT void QZPlanted(void);\\n/m|undefined symbol: QZPlanted|x86_64 arm64|link:"
)
# Every guard of the backend, each on its own.
for file in "$src"/platform/apple/*.mm; do
    relative=platform/apple/$(basename "$file")
    count=$( (grep -o '@available(macOS [0-9.]*, \*)' "$file" || true) | wc -l)
    for ((n = 1; n <= count; n++)); do
        cases+=("guard-$(basename "$file" .mm)-$n|$relative|my \$n = 0; s/\\@available\\(macOS [0-9.]+, \\*\\)/++\$n == $n ? 'true' : \$&/ge|is only available on macOS|x86_64|$relative")
    done
done

status=0
pids=()
logs=()
for entry in "${cases[@]}"; do
    IFS='|' read -r name file edit expected slices compile <<< "$entry"
    log="$work/$name.result"
    logs+=("$log")
    ( run_case "$name" "$file" "$edit" "$expected" "$slices" "$compile" > "$log" 2>&1 ) &
    pids+=($!)
    if [ ${#pids[@]} -ge "$jobs" ]; then
        wait "${pids[0]}" || status=1
        pids=("${pids[@]:1}")
    fi
done
for pid in "${pids[@]}"; do wait "$pid" || status=1; done
cat "${logs[@]}"
[ "$status" -eq 0 ] && echo "apple-check: the check fails on each of the ${#cases[@]} faults"
exit "$status"
