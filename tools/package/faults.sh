#!/usr/bin/env bash
# The package check must fail on each fault it exists to catch. Each case breaks one thing in an
# unpacked copy of a good package (one with the macOS bundles, stand-ins here) and expects check.pl
# to fail naming that fault; the engine-code check must fail on a misspelt engine member and on a
# wrong signature; the Linux library's check on a library with debug information, one that needs a
# newer C library, the shared libcrypto or the system's C++ runtime.
#   faults.sh TARBALL_WITH_BUNDLES WORK_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
tarball=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
package_unpack "$tarball" "$work/good"
perl "$here/check.pl" "$work/good/package" > /dev/null || { echo "FAIL the good package does not pass the check"; exit 1; }

failed=0
# One case: NAME EXPECTED SHELL_EDIT (run inside the copy's package folder).
run_case() {
    local name=$1 expected=$2 edit=$3 root="$work/$1"
    cp -R "$work/good" "$root"
    (cd "$root/package" && eval "$edit")
    if diff -r -q "$work/good" "$root" > /dev/null; then
        echo "FAIL $name: the edit changed nothing"; failed=1; return
    fi
    if perl "$here/check.pl" "$root/package" > "$root/log" 2>&1; then
        echo "FAIL $name: the check passed"; failed=1; return
    fi
    if ! grep -qF -- "$expected" "$root/log"; then
        echo "FAIL $name: failed, but without \"$expected\":"; sed 's/^/    /' "$root/log" | head -10; failed=1; return
    fi
    echo "ok   $name: $expected"
    rm -rf "$root"
}

so=Plugins/Editor/Linux/x86_64/libQZMacCore.so
dll=Plugins/Editor/Windows/x86_64/QZMacCore.dll
player=Plugins/macOS/QZMacCore.bundle
editor=Plugins/Editor/macOS/QZMacCore.bundle
run_case file-without-meta "README.md: no .meta" 'rm README.md.meta'
run_case folder-without-meta "Runtime/Internal: no .meta" 'rm Runtime/Internal.meta'
run_case bundle-without-meta "$player: no .meta" "rm $player.meta"
run_case meta-without-file "CHANGELOG.md.meta: a .meta without its file" 'rm CHANGELOG.md'
run_case duplicate-guid "used by more than one asset: CHANGELOG.md, README.md" \
    'perl -pi -e "s/^guid: .*/$(grep "^guid:" README.md.meta)/" CHANGELOG.md.meta'
run_case meta-inside-bundle "$player/Contents/Info.plist.meta: a .meta inside a bundle" \
    "cp README.md.meta $player/Contents/Info.plist.meta"
run_case player-bundle-one-cpu "$player: Standalone: OSXUniversal CPU is x86_64, its folder says AnyCPU" \
    "perl -0pi -e 's/(OSXUniversal\n    second:\n      enabled: 1\n      settings:\n        CPU: )AnyCPU/\${1}x86_64/' $player.meta"
run_case player-bundle-in-editor "$player: enabled for Editor: Editor, which its folder does not serve" \
    "perl -0pi -e 's/(Editor: Editor\n    second:\n      enabled: )0\n      settings:\n        CPU: None/\${1}1\n      settings:\n        CPU: AnyCPU\n        OS: OSX/' $player.meta"
run_case editor-bundle-disabled "$editor: not enabled for Editor: Editor, which its folder serves" \
    "perl -0pi -e 's/(Editor: Editor\n    second:\n      enabled: )1/\${1}0/' $editor.meta"
run_case linux-wrong-cpu "$so: Editor: Editor CPU is ARM64, its folder says x86_64" \
    "perl -pi -e 's/CPU: x86_64/CPU: ARM64/' $so.meta"
run_case windows-wrong-os "$dll: Editor: Editor OS is OSX, its folder says Windows" \
    "perl -pi -e 's/OS: Windows/OS: OSX/' $dll.meta"
run_case windows-in-player "$dll: enabled for Standalone: Win64, which its folder does not serve" \
    "perl -0pi -e 's/(Standalone: Win64\n    second:\n      enabled: )0/\${1}1/' $dll.meta"
run_case library-outside-folders "Plugins/libQZMacCore.so: a native library outside the plug-in folders" \
    "mv $so Plugins/libQZMacCore.so && mv $so.meta Plugins/libQZMacCore.so.meta"
run_case asmdef-unknown-assembly "Editor/QZMacCore.Editor.asmdef: references the assembly QZMacCore.Missing, which does not exist" \
    'perl -pi -e "s/\"references\": \[\"QZMacCore.Runtime\"\]/\"references\": [\"QZMacCore.Missing\"]/" Editor/QZMacCore.Editor.asmdef'
run_case asmdef-unknown-guid "references GUID:00000000000000000000000000000000, which is no assembly definition" \
    'perl -pi -e "s/\"references\": \[\"QZMacCore.Runtime\"\]/\"references\": [\"GUID:00000000000000000000000000000000\"]/" Editor/QZMacCore.Editor.asmdef'
run_case sample-asmdef-unknown-assembly "Samples~/SignInAndScores/QZMacCore.Samples.SignInAndScores.asmdef: references the assembly QZMacCore.Missing, which does not exist" \
    'perl -pi -e "s/\"references\": \[\"QZMacCore.Runtime\"\]/\"references\": [\"QZMacCore.Missing\"]/" Samples~/SignInAndScores/QZMacCore.Samples.SignInAndScores.asmdef'
# A sample's tests may reference its code, not another sample's (that one may not be imported).
run_case sample-asmdef-other-sample "Samples~/SavedGames/QZMacCore.Samples.SavedGames.asmdef: references the assembly QZMacCore.Samples.TwoPlayerMatch, which does not exist" \
    'perl -pi -e "s/\"references\": \[\"QZMacCore.Runtime\"\]/\"references\": [\"QZMacCore.Samples.TwoPlayerMatch\"]/" Samples~/SavedGames/QZMacCore.Samples.SavedGames.asmdef'
run_case asmdef-named-like-native "Runtime/QZMacCore.Runtime.asmdef: the assembly QZMacCore has the name of the native library $so, $dll, $editor, $player" \
    'perl -pi -e "s/\"name\": \"QZMacCore.Runtime\"/\"name\": \"QZMacCore\"/" Runtime/QZMacCore.Runtime.asmdef'
run_case manual-links-outside "Documentation~/QZMacCore.md: links to ../../docs/world-format.md, outside the package" \
    'printf "\nSee [the format](../../docs/world-format.md).\n" >> Documentation~/QZMacCore.md'
run_case manual-link-missing "Documentation~/QZMacCore.md: links to world-format.md, which the package does not hold" \
    'rm Documentation~/world-format.md'
run_case no-license "package.json: no license" 'perl -ni -e "print unless /\"license\":/" package.json'

# The engine-only code against the engine's declarations.
engine_case() {
    local name=$1 file=$2 edit=$3 expected=$4 root="$work/$1"
    cp -R "$work/good" "$root"
    cp "$root/package/$file" "$root/$name.orig"
    perl -0pi -e "$edit" "$root/package/$file"
    if cmp -s "$root/package/$file" "$root/$name.orig"; then
        echo "FAIL $name: the edit changed nothing in $file"; failed=1; return
    fi
    if bash "$here/../engine-check/compile.sh" "$root/package" "$root/engine" > "$root/log" 2>&1; then
        echo "FAIL $name: the engine-code check passed"; failed=1; return
    fi
    if ! grep -qF -- "$expected" "$root/log"; then
        echo "FAIL $name: failed, but without \"$expected\":"; sed 's/^/    /' "$root/log" | head -10; failed=1; return
    fi
    echo "ok   $name: $expected"
    rm -rf "$root"
}
engine_case engine-misspelt-member Runtime/Internal/EditorSimulation.cs 's/PlayerLoop\.GetCurrentPlayerLoop\(\)/PlayerLoop.GetCurrentPlayerloop()/' \
    "does not contain a definition for \`GetCurrentPlayerloop'"
engine_case engine-wrong-signature Editor/MacBuildStep.cs 's/OnPostprocessBuild\(BuildReport report\)/OnPostprocessBuild(BuildReport report, int order)/' \
    "does not implement interface member \`UnityEditor.Build.IPostprocessBuildWithReport.OnPostprocessBuild"
engine_case engine-wrong-prebuild-signature Editor/MacBuildStep.cs 's/OnPreprocessBuild\(BuildReport report\)/OnPreprocessBuild(BuildReport report, int order)/' \
    "does not implement interface member \`UnityEditor.Build.IPreprocessBuildWithReport.OnPreprocessBuild"
engine_case engine-wrong-load-type Runtime/Internal/EditorSimulation.cs 's/RuntimeInitializeLoadType\.SubsystemRegistration/RuntimeInitializeLoadType.SubsystemRegistrations/' \
    "does not contain a definition for \`SubsystemRegistrations'"

# The Linux library's check (linux-library.sh): the shipped library passes; small libraries made here,
# each with one fault, fail naming it.
if ! bash "$here/linux-library.sh" "$work/good/package/$so" > "$work/linux.log" 2>&1; then
    echo "FAIL the shipped Linux library does not pass its check:"; sed 's/^/    /' "$work/linux.log"; failed=1
fi
# One case: NAME EXPECTED COMPILER SOURCE FLAGS... (the library stripped unless the flags say -g).
linux_case() {
    local name=$1 expected=$2 compiler=$3 source=$4 root="$work/$1" file
    shift 4
    mkdir -p "$root"
    file="$root/fixture.c"
    [ "$compiler" = g++ ] && file="$root/fixture.cpp"
    printf '%s\n' "$source" > "$file"
    "$compiler" -shared -fPIC -Wl,--no-undefined -o "$root/libfixture.so" "$file" "$@"
    case " $* " in *" -g "*) ;; *) strip --strip-all "$root/libfixture.so" ;; esac
    if bash "$here/linux-library.sh" "$root/libfixture.so" > "$root/log" 2>&1; then
        echo "FAIL $name: the Linux library's check passed"; failed=1; return
    fi
    if ! grep -qF -- "$expected" "$root/log"; then
        echo "FAIL $name: failed, but without \"$expected\":"; sed 's/^/    /' "$root/log" | head -10; failed=1; return
    fi
    echo "ok   $name: $expected"
    rm -rf "$root"
}
linux_case linux-debug-information "not stripped (it has debug information)" cc 'int qz_fixture(void) { return 1; }' -g
linux_case linux-newer-glibc "needs GLIBC_2.36 of the C library (arc4random), newer than glibc 2.31" cc \
    '#include <stdlib.h>
unsigned qz_fixture(void) { return arc4random(); }'
linux_case linux-without-libpthread "uses pthread_once, which glibc before 2.34 keeps in libpthread.so.0, without needing libpthread.so.0" cc \
    '#include <pthread.h>
__asm__(".symver old_once,pthread_once@GLIBC_2.2.5");
int old_once(pthread_once_t*, void (*)(void));
static void init(void) {}
int qz_fixture(pthread_once_t* once) { return old_once(once, init); }'
linux_case linux-shared-libcrypto "needs libcrypto.so.3, which older distributions lack" cc \
    '#include <openssl/crypto.h>
unsigned long qz_fixture(void) { return OpenSSL_version_num(); }' -lcrypto
linux_case linux-shared-cxx-runtime "takes the C++ runtime from the system" g++ \
    '#include <string>
extern "C" unsigned long qz_fixture(const char* text) { return std::string(text).size(); }'

[ "$failed" -eq 0 ] || { echo "the package checks missed a fault"; exit 1; }
echo "the package checks fail on every fault they exist to catch"
