#!/usr/bin/env bash
# The library's dynamic symbol table holds exactly the names that include/QZMacCore.h and
# include/QZMacCoreSim.h declare with QZ_EXPORT: every declared name defined, unmangled, functions as
# code and the two constants as data, and nothing else (no C++ symbol, no standard-library or JSON
# library instantiation). The sanitizer build needs no filter: the runtime lives in the executable,
# and the export list generated from the headers hides the instrumentation's symbols as well.
set -euo pipefail
build=$1 src=$2
lib="$build/libQZMacCore.so"
[ -f "$lib" ] || { echo "no library at $lib"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Declared names, read from the headers: the identifier before the first '(' or ';' of each
# QZ_EXPORT line; "extern" marks the data symbols.
for header in "$src/include/QZMacCore.h" "$src/include/QZMacCoreSim.h"; do
    grep -E '^QZ_EXPORT ' "$header" | while IFS= read -r line; do
        name=$(printf '%s\n' "$line" | sed -nE 's/^QZ_EXPORT [^(;]*[^A-Za-z0-9_(;]([A-Za-z_][A-Za-z0-9_]*)[[:space:]]*[(;].*/\1/p')
        [ -n "$name" ] || { echo "cannot read the declared name in $header: $line" >&2; exit 1; }
        case "$line" in
            "QZ_EXPORT extern "*) echo "$name data" ;;
            *) echo "$name code" ;;
        esac
    done
done | sort -u > "$work/declared"
[ -s "$work/declared" ] || { echo "no declarations found"; exit 1; }

# Defined dynamic symbols: name and kind (T/t/W text is code; D, B, R, G, S, V are data).
nm -D --defined-only "$lib" | awk 'NF >= 3 {
    name = $3; sub(/@.*/, "", name)
    kind = ($2 ~ /^[TtWwi]$/) ? "code" : "data"
    print name, kind
}' | sort -u > "$work/exported"

status=0
missing=$(comm -23 <(cut -d' ' -f1 "$work/declared" | sort -u) <(cut -d' ' -f1 "$work/exported" | sort -u))
extra=$(comm -13 <(cut -d' ' -f1 "$work/declared" | sort -u) <(cut -d' ' -f1 "$work/exported" | sort -u))
if [ -n "$missing" ]; then
    echo "declared in the headers but not exported ($(echo "$missing" | wc -l)):"
    echo "$missing" | sed 's/^/  /'
    status=1
fi
if [ -n "$extra" ]; then
    echo "exported but not declared in the headers ($(echo "$extra" | wc -l)):"
    echo "$extra" | sed 's/^/  /'
    status=1
fi
wrongkind=$(join <(sort "$work/declared") <(sort "$work/exported") | awk '$2 != $3 { print "  " $1 ": declared as " $2 ", exported as " $3 }')
if [ -n "$wrongkind" ]; then
    echo "exported as the wrong kind of symbol:"
    echo "$wrongkind"
    status=1
fi
[ "$status" -eq 0 ] && echo "exports exactly the $(wc -l < "$work/declared") declared names"
exit "$status"
