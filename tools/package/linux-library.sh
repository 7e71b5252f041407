#!/usr/bin/env bash
# Checks the Linux library a package ships for the editor: stripped, and loadable on the oldest
# distributions the engine's Linux editor runs on (glibc 2.31: Ubuntu 20.04, Debian 11): it needs no
# shared library beyond the C library's own and libgcc_s (no libcrypto.so.3, no libstdc++.so.6), names
# libpthread and libdl where it uses what they held before 2.34, and needs no symbol version of the C
# library newer than 2.31. Fails naming each fault.
#   linux-library.sh LIBRARY
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: linux-library.sh LIBRARY"; exit 2; }
lib=$1
[ -f "$lib" ] || { echo "linux-library.sh: no library at $lib"; exit 1; }
baseline=2.31
allowed="libc.so.6 libm.so.6 libdl.so.2 libpthread.so.0 librt.so.1 libgcc_s.so.1 ld-linux-x86-64.so.2"
faults=()

sections=$(readelf -W -S "$lib")
grep -qE '\] \.symtab ' <<< "$sections" && faults+=("$lib: not stripped (it has a symbol table)")
grep -qE '\] \.debug_' <<< "$sections" && faults+=("$lib: not stripped (it has debug information)")

for needed in $(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    case " $allowed " in
        *" $needed "*) ;;
        *) faults+=("$lib: needs $needed, which older distributions lack (only $allowed)") ;;
    esac
done

# Before glibc 2.34 the thread-specific, once-only, read-write-lock and thread functions live in
# libpthread.so.0 and the dynamic-loading ones in libdl.so.2: a library that uses them must name those
# libraries, or the older loader does not find the symbols.
needed=" $(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ') "
undefined=$(objdump -T "$lib" | awk '$0 ~ /\*UND\*/ { print $NF }' | sort -u)
for pair in "libpthread.so.0:^(pthread_(once|key_create|key_delete|getspecific|setspecific|rwlock_[a-z]+|create|join|detach)|__pthread_key_create)$" \
            "libdl.so.2:^dl(open|sym|close|error|addr|info|vsym)$"; do
    library=${pair%%:*} pattern=${pair#*:}
    users=$( (grep -E "$pattern" <<< "$undefined" || true) | tr '\n' ' ')
    [ -z "$users" ] || case "$needed" in
        *" $library "*) ;;
        *) faults+=("$lib: uses ${users% }, which glibc before 2.34 keeps in $library, without needing $library") ;;
    esac
done

# "DF *UND* 0 (GLIBC_2.34) pthread_once": each version newer than the baseline, with its symbols.
newer=$(objdump -T "$lib" | perl -ne '
    next unless /\((GLIBC|GLIBCXX|CXXABI)_([0-9.]+)\)\s+(\S+)\s*$/;
    my ($lib, $version, $symbol) = ($1, $2, $3);
    if ($lib ne "GLIBC") { print "$lib\_$version $symbol\n"; next }
    my @v = split /\./, $version; my @b = split /\./, "'"$baseline"'";
    print "GLIBC_$version $symbol\n" if $v[0] > $b[0] || ($v[0] == $b[0] && ($v[1] // 0) > $b[1]);' | sort -V)
while read -r version symbols; do
    [ -n "$version" ] || continue
    faults+=("$lib: needs $version of the C library ($symbols), newer than glibc $baseline")
done < <( (grep '^GLIBC_' <<< "$newer" || true) | awk '{ s[$1] = s[$1] ? s[$1] ", " $2 : $2 } END { for (v in s) print v, s[v] }' | sort -V)
runtime=$( (grep -v '^GLIBC_' <<< "$newer" || true) | awk 'NF { print $1 }' | sort -uV | tr '\n' ' ')
[ -z "$runtime" ] || faults+=("$lib: takes the C++ runtime from the system (${runtime% }) instead of bringing its own")

if [ ${#faults[@]} -gt 0 ]; then
    printf 'linux library: %s\n' "${faults[@]}"
    exit 1
fi
highest=$(objdump -T "$lib" | { grep -o "GLIBC_[0-9.]*" || true; } | sort -uV | tail -n1)
echo "linux library: stripped, needs $(readelf -d "$lib" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')and at most ${highest:-no GLIBC version} (glibc $baseline and later)"
