#!/usr/bin/env bash
# The C# package (unity/): builds it with Mono's C# compiler (C# 7.2, no engine assemblies), runs its
# NUnit tests under Mono against the built library on the simulated platform, with a counting
# allocator preloaded so the tests can tell leaked or doubly freed strings, and builds and runs the
# README's complete example, comparing its output with the output the README shows.
# Registered only in the plain build: a sanitizer-instrumented library cannot be loaded into Mono.
set -euo pipefail
build=$(cd "$1" && pwd) src=$(cd "$2" && pwd)
lib="$build/libQZMacCore.so"
[ -f "$lib" ] || { echo "no library at $lib"; exit 1; }
for tool in mcs mono nunit-console cc; do
    command -v "$tool" >/dev/null || { echo "$tool is missing: 'make deps' installs it (tools/extra-packages)"; exit 1; }
done
nunit=$(ls /usr/lib/cli/nunit.framework-*/nunit.framework.dll 2>/dev/null | head -n1)
[ -n "$nunit" ] || { echo "nunit.framework.dll is missing: 'make deps' installs libnunit-cil-dev"; exit 1; }

out="$build/csharp"
mkdir -p "$out"
rm -f "$out"/*.dll "$out"/*.exe "$out"/*.so
# CS8001: Debian's Mono ships the 4.x profile's assemblies without reference-assembly folders.
mcs_flags=(-langversion:7.2 -warnaserror -nowarn:8001 -debug -nologo)

mcs "${mcs_flags[@]}" -unsafe -target:library -out:"$out/QZMacCore.Runtime.dll" -recurse:"$src/unity/Runtime/*.cs"
# The editor assembly without its engine-only parts (tools/engine-check compiles those), for its tests.
mcs "${mcs_flags[@]}" -target:library -out:"$out/QZMacCore.Editor.dll" -r:"$out/QZMacCore.Runtime.dll" -recurse:"$src/unity/Editor/*.cs"
mcs "${mcs_flags[@]}" -unsafe -target:library -out:"$out/QZMacCore.Tests.dll" -r:"$out/QZMacCore.Runtime.dll" -r:"$out/QZMacCore.Editor.dll" \
    -r:"$nunit" -r:System.Core.dll -recurse:"$src/unity/Tests/*.cs"
cp "$nunit" "$out/"
# The samples' tests (a sample's Tests folder): the sample's code without the engine, and its tests.
sample_tests=()
for sample in "$src"/unity/Samples~/*/; do
    [ -d "${sample}Tests" ] || continue
    name=QZMacCore.Samples.$(basename "$sample")
    mapfile -t sources < <(find "$sample" -name '*.cs' -not -path "${sample}Tests/*" | sort)
    mcs "${mcs_flags[@]}" -target:library -out:"$out/$name.dll" -r:"$out/QZMacCore.Runtime.dll" -r:System.Core.dll "${sources[@]}"
    mcs "${mcs_flags[@]}" -target:library -out:"$out/$name.Tests.dll" -r:"$out/QZMacCore.Runtime.dll" -r:"$out/$name.dll" \
        -r:"$nunit" -r:System.Core.dll -recurse:"${sample}Tests/*.cs"
    sample_tests+=("$out/$name.Tests.dll")
done
# Calls from many threads at once, in a process of its own (the thread test runs it).
mcs "${mcs_flags[@]}" -target:exe -out:"$out/ThreadStress.exe" -r:"$out/QZMacCore.Runtime.dll" -r:System.Core.dll \
    "$src/unity/Tests/ThreadStress~/ThreadStress.cs"
cc -shared -fPIC -O2 -Wall -Wextra -Werror -Wl,-soname,libqzalloccount.so -o "$out/libqzalloccount.so" \
    "$src/unity/Tests/AllocationCounter~/QZAllocationCounter.c" -ldl

export LD_LIBRARY_PATH="$build:$out${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
export QZ_SOURCE_DIR="$src"
export QZ_PACKAGE_DIR="$src/unity"
export QZ_THREAD_STRESS="$out/ThreadStress.exe"
# The server's verifier, for the identity road (built wherever the simulated platform signs).
[ -x "$build/qzverify" ] && export QZ_QZVERIFY="$build/qzverify"

echo "== NUnit tests under Mono, with the counting allocator"
set +e
QZ_ALLOCATION_COUNTER=1 LD_PRELOAD="$out/libqzalloccount.so" \
    nunit-console -nologo -noshadow -labels -nodots -xml="$out/TestResult.xml" "$out/QZMacCore.Tests.dll" "${sample_tests[@]}" > "$out/nunit.log" 2>&1
status=$?
set -e
cat "$out/nunit.log"
[ "$status" -eq 0 ] || { echo "the C# tests failed (nunit-console exit status $status)"; exit 1; }
grep -q '^Tests run: [1-9]' "$out/nunit.log" || { echo "nunit-console ran no test"; exit 1; }

echo "== The README's complete example, as written"
readme="$src/unity/README.md"
# The example is the C# block after the line "<!-- example -->", its output the text block after
# "<!-- example output -->".
awk '/^<!-- example -->$/ {on=1; next} on && /^```csharp$/ {grab=1; next} grab && /^```$/ {exit} grab {print}' \
    "$readme" > "$out/Example.cs"
awk '/^<!-- example output -->$/ {on=1; next} on && /^```text$/ {grab=1; next} grab && /^```$/ {exit} grab {print}' \
    "$readme" > "$out/example-expected.txt"
[ -s "$out/Example.cs" ] && [ -s "$out/example-expected.txt" ] || { echo "the README has no example or no example output"; exit 1; }
# The README's commands as written, but for make build (done), in a folder with unity/ and build/plain.
awk '/^<!-- example commands -->$/ {on=1; next} on && /^```sh$/ {grab=1; next} grab && /^```$/ {exit} grab {print}' \
    "$readme" > "$out/example-commands.sh"
grep -qx 'make build' "$out/example-commands.sh" || { echo "the README's example commands do not start with make build"; exit 1; }
example="$out/example"
rm -rf "$example"
mkdir -p "$example/build"
ln -s "$src/unity" "$example/unity"
ln -s "$build" "$example/build/plain"
cp "$out/Example.cs" "$example/Example.cs"
(cd "$example" && grep -vx 'make build' "$out/example-commands.sh" | bash -euo pipefail) > "$out/example-actual.txt" 2> "$out/example-stderr.txt" ||
    { cat "$out/example-stderr.txt"; echo "the README's example commands failed"; exit 1; }
if ! diff -u "$out/example-expected.txt" "$out/example-actual.txt"; then
    echo "the README's example printed something else than the README shows"
    exit 1
fi
echo "the README's example printed what the README shows ($(wc -l < "$out/example-expected.txt") lines)"
