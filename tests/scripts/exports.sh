#!/usr/bin/env bash
# The library's dynamic symbol table holds exactly the names that include/QZMacCore.h and
# include/QZMacCoreSim.h declare with QZ_EXPORT: every declared name defined, unmangled, functions as
# code and the two constants as data, and nothing else (no C++ symbol, no standard-library or JSON
# library instantiation). The sanitizer build needs no filter: the runtime lives in the executable,
# and the export list generated from the headers hides the instrumentation's symbols as well.
# For the Windows DLL the same holds of its export table (objdump -p), and the DLL imports nothing
# but Windows' own DLLs (the C and C++ runtimes are linked in). For the macOS bundle it holds of its
# external symbols (nm -gU), without QZMacCoreSim.h's names when the bundle binds to Apple's
# frameworks, and the bundle holds every architecture the build was configured for.
set -euo pipefail
build=$1 src=$2
lib="$build/libQZMacCore.so"
[ -f "$build/QZMacCore.dll" ] && lib="$build/QZMacCore.dll"
[ -f "$build/QZMacCore.bundle/Contents/MacOS/QZMacCore" ] && lib="$build/QZMacCore.bundle/Contents/MacOS/QZMacCore"
[ -f "$lib" ] || { echo "no library at $build/libQZMacCore.so, $build/QZMacCore.dll or $build/QZMacCore.bundle"; exit 1; }
headers=("$src/include/QZMacCore.h" "$src/include/QZMacCoreSim.h")
if grep -q '^QZ_PLATFORM:STRING=apple$' "$build/CMakeCache.txt" 2>/dev/null; then
    headers=("$src/include/QZMacCore.h")
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Declared names, read from the headers: the identifier before the first '(' or ';' of each
# QZ_EXPORT line; "extern" marks the data symbols.
for header in "${headers[@]}"; do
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

if [ "$(basename "$lib")" = QZMacCore ]; then
    # Mach-O: external defined symbols carry the C prefix "_"; T is code, D, S and the rest data.
    "${NM:-nm}" -gU "$lib" | awk 'NF >= 3 {
        name = $3; sub(/^_/, "", name)
        kind = ($2 == "T") ? "code" : "data"
        print name, kind
    }' | sort -u > "$work/exported"
    wanted=$(sed -n 's/^CMAKE_OSX_ARCHITECTURES:STRING=//p' "$build/CMakeCache.txt" | tr ';' '\n' | sort | xargs)
    built=$("${LIPO:-lipo}" -archs "$lib" | tr ' ' '\n' | sort | xargs)
    if [ -n "$wanted" ] && [ "$wanted" != "$built" ]; then
        echo "the bundle holds $built, not $wanted"
        exit 1
    fi
    echo "a bundle for: $built"
elif [ "${lib##*.}" = dll ]; then
    objdump=x86_64-w64-mingw32-objdump
    "$objdump" -p "$lib" > "$work/pe.txt"
    "$objdump" -h "$lib" > "$work/sections.txt"
    # Exported names with the section their address lies in: code in .text, data anywhere else.
    awk -v base="$(awk '$1 == "ImageBase" { print $2 }' "$work/pe.txt")" '
        function hex(text,   i, n, c) { n = 0; text = tolower(text)
            for (i = 1; i <= length(text); i++) { c = index("0123456789abcdef", substr(text, i, 1)); n = n * 16 + c - 1 }
            return n }
        FILENAME ~ /sections/ && $1 ~ /^[0-9]+$/ && NF >= 7 { name[++sections] = $2; size[sections] = hex($3); start[sections] = hex($4) - hex(base); next }
        /^Export Address Table -- Ordinal Base/ { table = "address"; next }
        /^\[Ordinal\/Name Pointer\] Table/ { table = "names"; next }
        /^$/ { table = "" }
        table == "address" && /Export RVA/ { gsub(/[][]/, " "); rva[$1] = hex($4); next }
        table == "names" { gsub(/[][]/, " "); exported[$2] = $1 }
        END { for (symbol in exported) { kind = "none"
                for (i = 1; i <= sections; i++) if (rva[exported[symbol]] >= start[i] && rva[exported[symbol]] < start[i] + size[i]) kind = (name[i] == ".text") ? "code" : "data"
                print symbol, kind } }' "$work/sections.txt" "$work/pe.txt" | sort -u > "$work/exported"
    imports=$(awk '/DLL Name:/ { print $3 }' "$work/pe.txt" | sort -u)
    unexpected=$(echo "$imports" | grep -viE '^(kernel32|msvcrt|user32|advapi32|ws2_32|shell32|ole32|bcrypt|ucrtbase|api-ms-win-[a-z0-9-]+)\.dll$' || true)
    if [ -n "$unexpected" ]; then
        echo "the DLL depends on DLLs a bare Windows lacks:"
        echo "$unexpected" | sed 's/^/  /'
        exit 1
    fi
    echo "imports only Windows' own DLLs: $(echo $imports)"
else
    # Defined dynamic symbols: name and kind (T/t/W text is code; D, B, R, G, S, V are data).
    nm -D --defined-only "$lib" | awk 'NF >= 3 {
        name = $3; sub(/@.*/, "", name)
        kind = ($2 ~ /^[TtWwi]$/) ? "code" : "data"
        print name, kind
    }' | sort -u > "$work/exported"
fi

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
