#!/usr/bin/env bash
# The verifier as a game server's build takes it: installed into a fresh prefix, then a C program
# built through pkg-config with the C compiler alone (the shared library, then the static one), and a
# C++ and a C program built through find_package, each verifying a simulated sign-in's request and
# refusing a tampered one.
set -uo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$2" && pwd)
cc=${QZ_CC:-cc}
cxx=${QZ_CXX:-c++}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
prefix="$dir/prefix"
fail=0
check() {  # what, expected, actual
    if [ "$2" != "$3" ]; then
        printf 'FAIL %s:\n  expected: %s\n  actual:   %s\n' "$1" "$2" "$3"
        fail=1
    else
        echo "ok   $1"
    fi
}
# A sanitizer build's libraries need the sanitizers' runtimes in the program, their C++ parts included
# (which need the C++ library's ABI, even in a C program's link).
flags=()
link=()
if [ "${QZ_SANITIZE:-OFF}" = "ON" ]; then
    flags=(-fsanitize=address,undefined)
    link=(-fsanitize=address,undefined -fsanitize-link-c++-runtime -lstdc++)
fi

cmake --install "$build" --prefix "$prefix" --component qzverify >"$dir/install.log" || {
    cat "$dir/install.log"
    exit 1
}
libdir=$(dirname "$(find "$prefix" -name qzverify.pc)")
libdir=${libdir%/pkgconfig}
check "installed files" "LIB/cmake/QZVerify/QZVerifyConfig.cmake
LIB/cmake/QZVerify/QZVerifyConfigVersion.cmake
LIB/cmake/QZVerify/QZVerifyTargets-BUILD.cmake
LIB/cmake/QZVerify/QZVerifyTargets.cmake
LIB/libqzverify.a
LIB/libqzverify.so
LIB/libqzverify.so.1
LIB/libqzverify.so.1.0.0
LIB/pkgconfig/qzverify-static.pc
LIB/pkgconfig/qzverify.pc
bin/qzverify
include/qzverify/QZVerify.h
include/qzverify/Verifier.h" \
    "$(cd "$prefix" && find . -type f -o -type l | sed "s|^\./||; s|^${libdir#"$prefix"/}/|LIB/|;
        s|QZVerifyTargets-[a-z]*\.cmake|QZVerifyTargets-BUILD.cmake|" | LC_ALL=C sort)"
# Only the C interface is exported.
check "exports" "QZVerifier_AllowOrigin QZVerifier_Check QZVerifier_CheckJSON QZVerifier_Create \
QZVerifier_Destroy QZVerifier_LastError QZVerifier_SetClock QZVerifier_SetFetcher QZVerifier_SetWindow \
QZVerifier_TrustRootsFile QZVerify_Free QZVerify_ResultName" \
    "$(nm -D --defined-only "$libdir/libqzverify.so" | awk '$2 == "T" {print $3}' | LC_ALL=C sort | tr '\n' ' ' |
        sed 's/ $//')"

# A request as a game sends it, and the same with another player ID.
mkdir -p "$dir/keys"
"$build/qzhost" identity-request --keys "$dir/keys" --out "$dir/request.json" 2>/dev/null
sed 's/"T:_ann"/"T:_bob"/' "$dir/request.json" >"$dir/tampered.json"
expect() {  # what, program, environment...
    local what=$1 program=$2 out status
    shift 2
    out=$(env "$@" "$program" com.example.game "$dir/keys/authority.pem" 1709726400000 "$dir/request.json" 2>&1)
    status=$?
    check "$what: valid" "0 valid: the player ID T:_ann is verified" "$status $out"
    out=$(env "$@" "$program" com.example.game "$dir/keys/authority.pem" 1709726400000 "$dir/tampered.json" 2>&1)
    status=$?
    check "$what: tampered" "12 signature-invalid" "$status ${out%%:*}"
}

export PKG_CONFIG_PATH="$libdir/pkgconfig"
# shellcheck disable=SC2046
"$cc" "${flags[@]}" -o "$dir/check-shared" "$src/tests/identity/install/check.c" \
    $(pkg-config --cflags --libs qzverify) "${link[@]}" || fail=1
expect "C, pkg-config qzverify" "$dir/check-shared" LD_LIBRARY_PATH="$libdir"
# The library brings its C++ library; the program, linked by the C compiler, names none (but for the
# sanitizers' runtime).
[ ${#link[@]} -eq 0 ] && check "C, pkg-config qzverify: no C++ library of its own" "" \
    "$(readelf -d "$dir/check-shared" | grep -E 'NEEDED.*(stdc\+\+|c\+\+)')"
# shellcheck disable=SC2046
"$cc" "${flags[@]}" -o "$dir/check-static" "$src/tests/identity/install/check.c" \
    $(pkg-config --cflags --libs qzverify-static) "${link[@]}" || fail=1
expect "C, pkg-config qzverify-static" "$dir/check-static"
check "C, pkg-config qzverify-static: no shared verifier" "" \
    "$(readelf -d "$dir/check-static" | grep -F libqzverify)"

cmake -S "$src/tests/identity/install" -B "$dir/consumer" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_FLAGS="${flags[*]}" \
    -DCMAKE_CXX_FLAGS="${flags[*]}" -DCMAKE_EXE_LINKER_FLAGS="${link[*]}" >"$dir/consumer.log" 2>&1 &&
    cmake --build "$dir/consumer" >>"$dir/consumer.log" 2>&1 || {
    cat "$dir/consumer.log"
    fail=1
}
expect "C++, find_package, QZVerify::qzverify_static" "$dir/consumer/check_cpp"
expect "C, find_package, QZVerify::qzverify" "$dir/consumer/check_c"
exit $fail
