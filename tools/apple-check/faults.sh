#!/usr/bin/env bash
# The compile check of the Apple backend must fail on the faults it stands in for a Mac to catch. Each
# case breaks one thing in a copy of the backend or of its declarations and expects compile.sh to fail
# with that fault's diagnostic:
#   - every @available guard replaced by true, one at a time (a call newer than macOS 10.14 unguarded);
#   - a misspelt selector, a block of the wrong signature, an ARC violation;
#   - declarations that drift from Apple's types (a property's class, a block parameter's type);
#   - a backend function called but defined nowhere (what the bundle's link reports).
#   faults.sh SOURCE_ROOT WORK_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
work=$2
rm -rf "$work"
mkdir -p "$work"
jobs=${JOBS:-4}

# One case: NAME FILE PERL_EDIT EXPECTED [FILE_TO_COMPILE|all]. The edit must change the file.
run_case() {
    local name=$1 file=$2 edit=$3 expected=$4 compile=${5:-}
    local root="$work/$name"
    mkdir -p "$root"
    cp -r "$src/platform" "$src/include" "$root/"
    mkdir -p "$root/tools"
    cp -r "$src/tools/apple-declarations" "$root/tools/"
    cp "$root/$file" "$root/$file.orig"
    perl -0pi -e "$edit" "$root/$file"
    if cmp -s "$root/$file" "$root/$file.orig"; then
        echo "FAIL $name: the edit changed nothing in $file"
        return 1
    fi
    local targets=()
    if [ -z "$compile" ]; then
        targets=("$(basename "$file")")
    fi
    if bash "$src/tools/apple-check/compile.sh" "$root" "$root/out" "${targets[@]}" > "$root/log" 2>&1; then
        echo "FAIL $name: the check passed"
        return 1
    fi
    if ! grep -qF -- "$expected" "$root/log"; then
        echo "FAIL $name: failed, but without \"$expected\":"
        sed 's/^/    /' "$root/log" | head -20
        return 1
    fi
    echo "ok   $name: $expected"
}

cases=()
# Every guard of the backend, each on its own.
for file in "$src"/platform/apple/*.mm; do
    relative=platform/apple/$(basename "$file")
    count=$( (grep -o '@available(macOS [0-9.]*, \*)' "$file" || true) | wc -l)
    for ((n = 1; n <= count; n++)); do
        cases+=("guard-$(basename "$file" .mm)-$n|$relative|my \$n = 0; s/\\@available\\(macOS [0-9.]+, \\*\\)/++\$n == $n ? 'true' : \$&/ge|is only available on macOS|")
    done
done
cases+=(
    "misspelt-selector|platform/apple/StoreKit.mm|s/requestReview\\]/requestReveiw]/|no known class method for selector 'requestReveiw'|"
    "block-signature|platform/apple/GameKitLeaderboards.mm|s/NSInteger totalPlayerCount,/NSUInteger totalPlayerCount,/|cannot initialize a parameter of type 'void (^|"
    "arc-bridge|platform/apple/Conversions.mm|s/\\(__bridge CFTypeRef\\)number/(CFTypeRef)number/|requires a bridged cast|"
    "drift-property-class|tools/apple-declarations/GameKit/GameKit.h|s/(nonatomic\\) NSDate\\* date;)/nonatomic) NSNumber* date;/|no known conversion from 'NSNumber|all"
    "drift-block-parameter|tools/apple-declarations/GameKit/GameKit.h|s/NSInteger totalPlayerCount, NSError/NSUInteger totalPlayerCount, NSError/|cannot initialize a parameter of type 'void (^|all"
    "drift-nullability|tools/apple-declarations/GameKit/GameKit.h|s/readonly, nonnull\\) GKLocalPlayer\\* local /readonly, nullable) GKLocalPlayer* local /|implicit conversion from nullable pointer|all"
    "undefined-function|platform/apple/AppKit.mm|s/^ImagePtr wrapImage\\(/ImagePtr wrapPicture(/m|defined nowhere in it|all"
)

status=0
pids=()
logs=()
for entry in "${cases[@]}"; do
    IFS='|' read -r name file edit expected compile <<< "$entry"
    log="$work/$name.result"
    logs+=("$log")
    ( run_case "$name" "$file" "$edit" "$expected" "$compile" > "$log" 2>&1 ) &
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
