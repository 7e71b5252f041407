#!/usr/bin/env bash
# The C# layer's added cost on one entry-load completion of 100 entries: builds the package and the
# benchmark with Mono's compiler (optimised) and runs it against the library of the given build.
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/../.." && pwd)
out="$build/csharp-bench"
mkdir -p "$out"
flags=(-langversion:7.2 -optimize+ -nowarn:8001 -nologo)
mcs "${flags[@]}" -unsafe -target:library -out:"$out/QZMacCore.Runtime.dll" -recurse:"$src/unity/Runtime/*.cs"
mcs "${flags[@]}" -unsafe -target:exe -out:"$out/EntryLoadBench.exe" -r:"$out/QZMacCore.Runtime.dll" -r:System.Core.dll "$here/EntryLoadBench.cs"
cc -shared -fPIC -O2 -Wl,-soname,libqzbenchcallback.so -o "$out/libqzbenchcallback.so" "$here/GameCallback.c"
cd "$out" && LD_LIBRARY_PATH="$build:$out${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" mono --optimize=all EntryLoadBench.exe
