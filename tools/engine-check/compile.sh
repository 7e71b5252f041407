#!/usr/bin/env bash
# The package's engine-only code (what compiles only inside the engine, behind the engine's own
# symbols) compiled with Mono's mcs against our declarations of the engine API it uses
# (EngineDeclarations.cs), as the engine compiles it: the runtime assembly for the editor and for the
# macOS player, the editor assembly, the sample; then the player-loop edit run on declared types.
# A misspelt member, a wrong signature or a type the declarations lack fails the check.
#   compile.sh PACKAGE_DIR WORK_DIR       (PACKAGE_DIR: unity/ or an assembled package)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
pkg=$(cd "$1" && pwd) work=$2
rm -rf "$work"
mkdir -p "$work"
# CS8001: Debian's Mono ships the 4.x profile's assemblies without reference-assembly folders.
flags=(-langversion:7.2 -warnaserror -nowarn:8001 -nologo)
editor="UNITY_5_3_OR_NEWER;UNITY_2019_3_OR_NEWER;UNITY_2020_3_OR_NEWER;UNITY_EDITOR;UNITY_EDITOR_OSX"
player="UNITY_5_3_OR_NEWER;UNITY_2019_3_OR_NEWER;UNITY_2020_3_OR_NEWER;UNITY_STANDALONE_OSX;UNITY_STANDALONE"

step() { echo "== $1"; }
step "the engine's declarations"
mcs "${flags[@]}" -target:library -out:"$work/EngineDeclarations.dll" "$here/EngineDeclarations.cs"
engine=-r:"$work/EngineDeclarations.dll"

step "the runtime assembly for the editor"
mkdir -p "$work/editor" "$work/player"
mcs "${flags[@]}" -unsafe -define:"$editor" -target:library -out:"$work/editor/QZMacCore.Runtime.dll" "$engine" \
    -recurse:"$pkg/Runtime/*.cs"
# The other editors: what differs is only where the plug-in is looked for.
for os in LINUX WIN; do
    step "the runtime assembly for the editor on $os"
    mcs "${flags[@]}" -unsafe -define:"${editor/UNITY_EDITOR_OSX/UNITY_EDITOR_$os}" -target:library \
        -out:"$work/editor-$os.dll" "$engine" -recurse:"$pkg/Runtime/*.cs"
done
step "the runtime assembly for the macOS player"
mcs "${flags[@]}" -unsafe -define:"$player" -target:library -out:"$work/player/QZMacCore.Runtime.dll" "$engine" \
    -recurse:"$pkg/Runtime/*.cs"
step "the editor assembly"
mcs "${flags[@]}" -define:"$editor" -target:library -out:"$work/editor/QZMacCore.Editor.dll" "$engine" \
    -r:"$work/editor/QZMacCore.Runtime.dll" -recurse:"$pkg/Editor/*.cs"
for sample in "$pkg"/Samples~/*/; do
    [ -d "$sample" ] || continue
    name=$(basename "$sample")
    # A sample's Tests folder is an assembly of its own (editor only, with the test framework).
    mapfile -t sources < <(find "$sample" -name '*.cs' -not -path "${sample}Tests/*" | sort)
    step "the sample $name, for the editor and for the player"
    mcs "${flags[@]}" -define:"$editor" -target:library -out:"$work/editor/$name.dll" "$engine" \
        -r:"$work/editor/QZMacCore.Runtime.dll" -r:System.Core.dll "${sources[@]}"
    mcs "${flags[@]}" -define:"$player" -target:library -out:"$work/player/$name.dll" "$engine" \
        -r:"$work/player/QZMacCore.Runtime.dll" -r:System.Core.dll "${sources[@]}"
    if [ -d "${sample}Tests" ]; then
        nunit=$(ls /usr/lib/cli/nunit.framework-*/nunit.framework.dll 2>/dev/null | head -n1)
        [ -n "$nunit" ] || { echo "nunit.framework.dll is missing: 'make deps' installs libnunit-cil-dev"; exit 1; }
        step "the sample $name's tests, for the editor"
        mcs "${flags[@]}" -define:"$editor;UNITY_INCLUDE_TESTS" -target:library -out:"$work/editor/$name.Tests.dll" "$engine" \
            -r:"$work/editor/QZMacCore.Runtime.dll" -r:"$work/editor/$name.dll" -r:"$nunit" -r:System.Core.dll \
            -recurse:"${sample}Tests/*.cs"
    fi
done

step "the player-loop edit, run on loops of the declared types"
mcs "${flags[@]}" -unsafe -define:"$editor" -target:exe -out:"$work/PlayerLoopHarness.exe" "$engine" -r:System.Core.dll \
    -recurse:"$pkg/Runtime/*.cs" "$here/PlayerLoopHarness.cs"
(cd "$work" && mono PlayerLoopHarness.exe)
echo "engine-only code: compiled for the editor and the macOS player, and the player-loop edit holds"
