#!/usr/bin/env bash
# What make test checks of the package tarball that make package built:
#   - the check passes on it; its Linux library is stripped and needs nothing older distributions
#     lack (linux-library.sh); its .meta files come out the same when generated again;
#   - add-bundles.sh (what the macOS workflow runs) adds the two bundles, stand-ins here, and the
#     result passes the check, with nothing inside the bundles;
#   - the check fails on each fault (faults.sh);
#   - the package's engine-only code compiles against the engine's declarations (engine-check);
#   - the package's NUnit tests, built from the package, find the plug-in where the package ships it
#     (Plugins/Editor/Linux/x86_64), without the repository at hand; and with no plug-in at all they
#     skip the simulated platform's tests rather than fail.
#   test.sh TARBALL WORK_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
[ $# -eq 2 ] || { echo "usage: test.sh TARBALL WORK_DIR"; exit 2; }
tarball=$(cd "$(dirname "$1")" && pwd)/$(basename "$1") work=$2
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)

echo "== the package as make package built it"
bash "$here/check.sh" "$tarball"

echo "== its Linux library: stripped, and loadable on glibc 2.31 and later"
package_unpack "$tarball" "$work/linux"
bash "$here/linux-library.sh" "$work/linux/package/Plugins/Editor/Linux/x86_64/libQZMacCore.so"
rm -rf "$work/linux"

echo "== its .meta files, generated again"
package_unpack "$tarball" "$work/first"
cp -R "$work/first" "$work/again"
perl "$here/meta.pl" "$work/again/package" > /dev/null
diff -r "$work/first" "$work/again" || { echo "the .meta files changed when generated again"; exit 1; }
echo "the same .meta files and GUIDs"
rm -rf "$work/again"

echo "== the macOS bundles added as the macOS workflow adds them (stand-ins)"
for kind in apple editor; do
    bundle="$work/stand-in-$kind/QZMacCore.bundle"
    mkdir -p "$bundle/Contents/MacOS"
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0"><dict><key>CFBundleExecutable</key><string>QZMacCore</string></dict></plist>\n' \
        > "$bundle/Contents/Info.plist"
    printf 'stand-in for the %s bundle\n' "$kind" > "$bundle/Contents/MacOS/QZMacCore"
done
cp "$tarball" "$work/with-bundles.tgz"
bash "$here/add-bundles.sh" "$work/with-bundles.tgz" "$work/stand-in-apple/QZMacCore.bundle" "$work/stand-in-editor/QZMacCore.bundle"
bash "$here/check.sh" "$work/with-bundles.tgz"
listing=$(tar -tzf "$work/with-bundles.tgz")
for entry in package/Plugins/macOS/QZMacCore.bundle.meta package/Plugins/macOS/QZMacCore.bundle/Contents/MacOS/QZMacCore \
             package/Plugins/Editor/macOS/QZMacCore.bundle.meta package/Plugins/Editor/macOS/QZMacCore.bundle/Contents/Info.plist; do
    grep -qxF "$entry" <<< "$listing" || { echo "the tarball lacks $entry"; exit 1; }
done
echo "both bundles in place, each with its .meta beside it"

echo "== the check on broken copies"
bash "$here/faults.sh" "$work/with-bundles.tgz" "$work/faults"

echo "== the engine-only code of the package"
bash "$here/../engine-check/compile.sh" "$work/first/package" "$work/engine"

echo "== the package's tests, built from the package, under Mono"
pkg="$work/first/package"
nunit=$(ls /usr/lib/cli/nunit.framework-*/nunit.framework.dll 2>/dev/null | head -n1)
[ -n "$nunit" ] || { echo "nunit.framework.dll is missing: 'make deps' installs libnunit-cil-dev"; exit 1; }
out="$work/nunit"
mkdir -p "$out"
flags=(-langversion:7.2 -warnaserror -nowarn:8001 -nologo)
mcs "${flags[@]}" -unsafe -target:library -out:"$out/QZMacCore.Runtime.dll" -recurse:"$pkg/Runtime/*.cs"
mcs "${flags[@]}" -target:library -out:"$out/QZMacCore.Editor.dll" -r:"$out/QZMacCore.Runtime.dll" -recurse:"$pkg/Editor/*.cs"
mcs "${flags[@]}" -unsafe -target:library -out:"$out/QZMacCore.Tests.dll" -r:"$out/QZMacCore.Runtime.dll" -r:"$out/QZMacCore.Editor.dll" \
    -r:"$nunit" -r:System.Core.dll -recurse:"$pkg/Tests/*.cs"
cp "$nunit" "$out/"
# The samples' tests, built from the package's samples (their engine-free code and their Tests folder).
sample_tests=()
for sample in "$pkg"/Samples~/*/; do
    [ -d "${sample}Tests" ] || continue
    name=QZMacCore.Samples.$(basename "$sample")
    mapfile -t sources < <(find "$sample" -name '*.cs' -not -path "${sample}Tests/*" | sort)
    mcs "${flags[@]}" -target:library -out:"$out/$name.dll" -r:"$out/QZMacCore.Runtime.dll" -r:System.Core.dll "${sources[@]}"
    mcs "${flags[@]}" -target:library -out:"$out/$name.Tests.dll" -r:"$out/QZMacCore.Runtime.dll" -r:"$out/$name.dll" \
        -r:"$nunit" -r:System.Core.dll -recurse:"${sample}Tests/*.cs"
    sample_tests+=("$out/$name.Tests.dll")
done

# run_nunit NAME LIBRARY_DIR: the results in $out/NAME.xml; fails when a test failed or none ran.
run_nunit() {
    local name=$1 dir=$2 status=0
    (cd "$out" && env -u QZ_SOURCE_DIR LD_LIBRARY_PATH="$dir" QZ_PACKAGE_DIR="$pkg" \
        nunit-console -nologo -noshadow -nodots -xml="$out/$name.xml" "$out/QZMacCore.Tests.dll" "${sample_tests[@]}") > "$out/$name.log" 2>&1 || status=$?
    if [ "$status" -ne 0 ]; then
        cat "$out/$name.log"; echo "the package's tests failed ($name, nunit-console exit status $status)"; return 1
    fi
    grep -q '^Tests run: [1-9]' "$out/$name.log" || { cat "$out/$name.log"; echo "no test ran ($name)"; return 1; }
    grep '^Tests run:' "$out/$name.log"
}

# The reason of every skipped test: "name<TAB>reason", one a line.
skips() {
    perl -0ne 'while (/<test-case name="([^"]+)"[^>]*executed="False"[^>]*>\s*<reason>\s*<message><!\[CDATA\[(.*?)\]\]>/sg) {
        (my $r = $2) =~ s/\s+/ /g; print "$1\t$r\n" }' "$1"
}

run_nunit shipped "$pkg/Plugins/Editor/Linux/x86_64"
missed=$(skips "$out/shipped.xml" | grep -i 'simulated platform' || true)
[ -z "$missed" ] || { echo "tests skipped for want of the simulated platform, which the package ships:"; echo "$missed"; exit 1; }
echo "with the package's plug-in: the simulated platform's tests ran; skipped only:"
skips "$out/shipped.xml" | cut -f2 | sort | uniq -c | sed 's/^/    /'

run_nunit no-plugin "$work/no-plugin-here"
skipped=$(skips "$out/no-plugin.xml" | grep -c 'simulated platform' || true)
[ "$skipped" -gt 0 ] || { echo "without a plug-in no test was skipped for want of the simulated platform"; exit 1; }
refused=$(grep -c '<test-case name="QZMacCore.Tests.PlatformSupportTests.[^"]*" executed="True" result="Success"' "$out/no-plugin.xml" || true)
[ "$refused" -eq 9 ] || { echo "without a plug-in, $refused of the 9 first uses refused with PlatformNotSupportedException"; exit 1; }
echo "without a plug-in: $skipped tests skipped for want of the simulated platform, none failed"
echo "package: checked"
