#!/usr/bin/env bash
# Opens a package tarball and checks it (check.pl): every asset with its .meta and no .meta without
# its asset, unique GUIDs, nothing inside a bundle, native libraries marked for exactly what their
# folders serve, assembly definitions that name existing assemblies.
#   check.sh TARBALL
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"
[ $# -eq 1 ] || { echo "usage: check.sh TARBALL"; exit 2; }
work="$1.check"
package_unpack "$1" "$work"
status=0
perl "$here/check.pl" "$work/package" || status=$?
rm -rf "$work"
exit $status
