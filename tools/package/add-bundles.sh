#!/usr/bin/env bash
# Adds the macOS bundles to a package tarball made by build.sh, in place: the bundle on Apple's
# frameworks for macOS players (Plugins/macOS) and the simulated platform's bundle for the editor on
# macOS (Plugins/Editor/macOS), each with its .meta beside it and nothing added inside it.
#   add-bundles.sh TARBALL PLAYER_BUNDLE EDITOR_BUNDLE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
[ $# -eq 3 ] || { echo "usage: add-bundles.sh TARBALL PLAYER_BUNDLE EDITOR_BUNDLE"; exit 2; }
tarball=$1 player=$2 editor=$3
for bundle in "$player" "$editor"; do
    [ -d "$bundle/Contents" ] || { echo "add-bundles.sh: $bundle is not a bundle (no Contents folder)"; exit 1; }
done
work="$tarball.work"
package_unpack "$tarball" "$work"
rm -rf "$work/package/Plugins/macOS" "$work/package/Plugins/Editor/macOS"
mkdir -p "$work/package/Plugins/macOS" "$work/package/Plugins/Editor/macOS"
# -R keeps the bundle's symbolic links and modes, which its signature covers.
cp -R "$player" "$work/package/Plugins/macOS/QZMacCore.bundle"
cp -R "$editor" "$work/package/Plugins/Editor/macOS/QZMacCore.bundle"
perl "$here/meta.pl" "$work/package"
package_pack "$work" "$tarball"
rm -rf "$work"
echo "package: $tarball, with the macOS bundles"
