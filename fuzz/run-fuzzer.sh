#!/usr/bin/env bash
# Runs one libFuzzer target for a bounded time, starting from its seed corpus:
#   run-fuzzer.sh FUZZER CORPUS [SECONDS]
# New inputs go to a scratch directory, so the checked-in corpus is only read. The exit status is the
# fuzzer's: a crash, a leak, a sanitizer report or a broken invariant fails. The failing input is kept
# under $QZ_FUZZ_ARTIFACTS (default /tmp/qz-fuzz-artifacts); replay it with `FUZZER FILE`.
set -uo pipefail
fuzzer=$1
corpus=$2
seconds=${3:-60}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/new"

"$fuzzer" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=4096 \
    -artifact_prefix="$scratch/" "$scratch/new" "$corpus" >"$scratch/log" 2>&1
status=$?

if [ "$status" -eq 0 ]; then
    grep -E '^(Done [0-9]+ runs|stat::(number_of_executed_units|average_exec_per_sec|new_units_added|peak_rss_mb))' \
        "$scratch/log"
    exit 0
fi

# The whole report, without libFuzzer's progress lines.
grep -v -E '^#[0-9]+' "$scratch/log"
artifacts=${QZ_FUZZ_ARTIFACTS:-/tmp/qz-fuzz-artifacts}
shopt -s nullglob
kept=("$scratch"/crash-* "$scratch"/leak-* "$scratch"/timeout-* "$scratch"/oom-*)
if [ ${#kept[@]} -gt 0 ]; then
    mkdir -p "$artifacts"
    cp "${kept[@]}" "$artifacts/"
    for file in "${kept[@]}"; do echo "failing input kept in: $artifacts/$(basename "$file")"; done
fi
echo "$(basename "$fuzzer") failed with status $status"
exit "$status"
