#!/usr/bin/env bash
# make bench: the native benchmarks, the C# package's, then one table of the figures that matter,
# each against its target. Extra arguments go to the native benchmark program.
set -euo pipefail
build=$1
shift
here=$(cd "$(dirname "$0")" && pwd)
rows=$(mktemp)
csharp=$(mktemp)
trap 'rm -f "$rows" "$csharp"' EXIT
"$build/bench/qz_bench" --qz_summary_rows="$rows" "$@"
bash "$here/csharp/run.sh" "$build" | tee "$csharp"
# The C# benchmark states its ratio and target on one line: "Package / native ratio: 1.31 (at most 1.3 wanted), a first load; ..."
ratio=$(sed -n 's/^Package \/ native ratio: \([0-9.]*\) (at most \([0-9.]*\) wanted).*/\1 \2/p' "$csharp")
figure='C# package over native completion (batch road), 100 entries, first load'
if [ -n "$ratio" ]; then
    set -- $ratio
    verdict=$(awk -v r="$1" -v t="$2" 'BEGIN { print (r <= t ? "met" : "MISSED") }')
    printf '%s\t%sx\tat most %sx\t%s\n' "$figure" "$1" "$2" "$verdict" >>"$rows"
else
    printf '%s\tnot found in its output\t?\tMISSED\n' "$figure" >>"$rows"
fi
# "Managed bytes allocated per entry: 24 (a load again), 194 (a first load); ..."
bytes=$(sed -n 's/^Managed bytes allocated per entry: \([0-9]*\) (a load again), \([0-9]*\) (a first load).*/\2 \1/p' "$csharp")
if [ -n "$bytes" ]; then
    set -- $bytes
    printf '  managed bytes allocated per entry\t%s first load, %s again\treported\t\n' "$1" "$2" >>"$rows"
fi
echo
echo "Summary"
awk -F'\t' '
    { for (i = 1; i <= 3; i++) if (length($i) > w[i]) w[i] = length($i); line[NR] = $0 }
    END {
        if (w[1] < 6) w[1] = 6; if (w[2] < 8) w[2] = 8; if (w[3] < 6) w[3] = 6
        printf "  %-*s  %-*s  %-*s\n", w[1], "figure", w[2], "measured", w[3], "target"
        missed = 0; held = 0
        for (n = 1; n <= NR; n++) {
            split(line[n], f, "\t"); printf "  %-*s  %-*s  %-*s  %s\n", w[1], f[1], w[2], f[2], w[3], f[3], f[4]
            if (f[4] == "MISSED") missed++; if (f[4] == "met" || f[4] == "MISSED") held++
        }
        if (missed > 0) printf "  %d of the %d figures held to a target MISSED it\n", missed, held
        else printf "  all %d figures held to a target met it\n", held
    }' "$rows"
