#!/usr/bin/env bash
# Assembles the installable package: the C# package's sources (unity/), the simulated platform's
# libraries for the editor on Linux and Windows, and a .meta for every file and folder, packed as
# OUT_DIR/<name>-<version>.tgz, the libraries stripped. The macOS bundles are built on a Mac and added by add-bundles.sh.
#   build.sh SOURCE_ROOT OUT_DIR LINUX_SO WINDOWS_DLL
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
[ $# -eq 4 ] || { echo "usage: build.sh SOURCE_ROOT OUT_DIR LINUX_SO WINDOWS_DLL"; exit 2; }
src=$(cd "$1" && pwd) out=$2 so=$3 dll=$4
for file in "$so" "$dll"; do
    [ -f "$file" ] || { echo "build.sh: no library at $file"; exit 1; }
done
mkdir -p "$out"
stage="$out/stage"
rm -rf "$stage"
mkdir -p "$stage/package"
cp -R "$src/unity/." "$stage/package/"
# The package stands alone: the built-in world beside the example (the editor's world menu starts
# from them), and the world format in its manual.
cp "$src/worlds/default.json" "$stage/package/Worlds/default.json"
cp "$src/docs/world-format.md" "$stage/package/Documentation~/world-format.md"
# Metas are generated, never copied: a stray one from a working copy would carry another GUID.
find "$stage/package" -name '*.meta' -type f -delete
mkdir -p "$stage/package/Plugins/Editor/Linux/x86_64" "$stage/package/Plugins/Editor/Windows/x86_64"
# Stripped: the editor needs the exported names only (the build keeps its own copies as they were).
strip --strip-all -o "$stage/package/Plugins/Editor/Linux/x86_64/libQZMacCore.so" "$so"
x86_64-w64-mingw32-strip --strip-all -o "$stage/package/Plugins/Editor/Windows/x86_64/QZMacCore.dll" "$dll"
perl "$here/meta.pl" "$stage/package"
tarball="$out/$(package_tarball_name "$stage/package")"
package_pack "$stage" "$tarball"
rm -rf "$stage"
echo "package: $tarball"
