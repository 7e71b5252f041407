#!/usr/bin/env bash
# The formatter refuses, at compile time, every format string that does not match its arguments, and
# accepts the ones that do. One translation unit holds both kinds; the compiler must report exactly
# the lines marked BAD.
set -euo pipefail
build=$1 src=$2
cxx=${QZ_CXX:-$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/cases.cpp" <<'CASES'
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "QZMacCore/Format.h"
#include "QZMacCore/QZOutput.h"

void cases(const char* pointer, char* buffer, const std::string& text, std::string_view view) {
    (void)qz::format("%@ %d %ld %u %lu %f %%", "x", 1, int64_t{2}, 3u, uint64_t{4}, 5.0);  // GOOD
    (void)qz::format("%@%@%@%@", pointer, buffer, text, view);  // GOOD
    (void)qz::format("%@", std::optional<std::string>());  // GOOD
    (void)qz::format("%d %u %f", int16_t{1}, uint8_t{2}, 1.5f);  // GOOD
    qz::QZOutput::Log("%@ %d", std::string("x"), int32_t{1});  // GOOD
    qz::QZOutput::LogError("%@ - %ld", text, int64_t{-1});  // GOOD
    (void)qz::format("%d", std::string("x"));  // BAD: a text for a number
    (void)qz::format("%@", 1);  // BAD: a number for a text
    (void)qz::format("%@ %@", "x");  // BAD: too few arguments
    (void)qz::format("%@", "x", 1);  // BAD: too many arguments
    (void)qz::format("%s", "x");  // BAD: not a placeholder of the platform's
    (void)qz::format("%ld", int32_t{1});  // BAD: 32 bits for %ld
    (void)qz::format("%d", int64_t{1});  // BAD: 64 bits for %d
    (void)qz::format("%lu", int64_t{1});  // BAD: signed for unsigned
    (void)qz::format("%u", -1);  // BAD: signed for unsigned
    (void)qz::format("%d", true);  // BAD: a boolean is written through a text
    (void)qz::format("%d", 'c');  // BAD: a character is not a number
    (void)qz::format("%f", 1);  // BAD: an integer for a real
    (void)qz::format("50%");  // BAD: a lone percent sign at the end
    (void)qz::format("%l", 1);  // BAD: %l alone
    qz::QZOutput::Log("%d", "x");  // BAD: through Log
    qz::QZOutput::LogError("%@");  // BAD: through LogError
}
CASES
expected=$(grep -n '// BAD' "$work/cases.cpp" | cut -d: -f1 | sort -n | tr '\n' ' ')
set +e
"$cxx" -std=c++20 -fsyntax-only -I"$src" -I"$src/include" "$work/cases.cpp" > "$work/out.txt" 2>&1
status=$?
set -e
# g++ names the line of the call in an "in 'constexpr' expansion" line, clang in its error line.
reported=$(grep -oE "^$work/cases\.cpp:[0-9]+:" "$work/out.txt" | sed -E 's/.*:([0-9]+):$/\1/' | sort -nu | tr '\n' ' ')
if [ "$status" -eq 0 ] || [ "$reported" != "$expected" ]; then
    echo "compiler: $cxx (exit status $status)"
    echo "lines expected to be refused: $expected"
    echo "lines the compiler reported:  $reported"
    cat "$work/out.txt"
    exit 1
fi
echo "refused exactly the $(echo "$expected" | wc -w) mismatched format strings ($cxx)"
