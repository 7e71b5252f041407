#!/usr/bin/env bash
# Runs one libFuzzer target for a bounded time, starting from its seed corpus. New inputs go to a
# scratch directory, so the checked-in corpus is only read. Exit status is the fuzzer's: a crash, a
# leak, a sanitizer report or a broken invariant fails.
set -euo pipefail
fuzzer=$1
corpus=$2
seconds=${3:-60}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$corpus"
"$fuzzer" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=4096 \
    -artifact_prefix="$scratch/" "$scratch" "$corpus" 2>&1 | tail -n 25
status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ] && ls "$scratch"/crash-* "$scratch"/leak-* "$scratch"/timeout-* >/dev/null 2>&1; then
    echo "failing input kept in: $(ls "$scratch"/crash-* "$scratch"/leak-* "$scratch"/timeout-* 2>/dev/null | head -1)"
    mkdir -p "${QZ_FUZZ_ARTIFACTS:-/tmp/qz-fuzz-artifacts}"
    cp "$scratch"/crash-* "$scratch"/leak-* "$scratch"/timeout-* "${QZ_FUZZ_ARTIFACTS:-/tmp/qz-fuzz-artifacts}/" 2>/dev/null || true
fi
exit "$status"
