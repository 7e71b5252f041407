# Shared by the package scripts: the tarball's name, packing and unpacking.
# The tarball holds the package under package/, as the package manager's "Add package from tarball" takes it.

# package_tarball_name PACKAGE_DIR: <name>-<version>.tgz from its package.json.
package_tarball_name() {
    perl -MJSON::PP -e 'local $/; open(my $f, "<", $ARGV[0]) or die "cannot read $ARGV[0]\n";
        my $m = decode_json(<$f>); print "$m->{name}-$m->{version}.tgz\n"' "$1/package.json"
}

# package_pack STAGE_DIR TARBALL: packs STAGE_DIR/package, byte for byte the same for the same files
# where GNU tar is at hand (Linux); macOS's tar packs the same entries without those options.
package_pack() {
    local stage=$1 tarball=$2
    if tar --version 2>/dev/null | grep -q 'GNU tar'; then
        tar --sort=name --owner=0 --group=0 --numeric-owner --mtime='2000-01-01 00:00:00Z' \
            --mode='u+rwX,go+rX,go-w' -cf - -C "$stage" package | gzip -n -9 > "$tarball.part"
    else
        # No AppleDouble entries for extended attributes.
        COPYFILE_DISABLE=1 tar -czf "$tarball.part" -C "$stage" package
    fi
    mv "$tarball.part" "$tarball"
}

# package_unpack TARBALL DIR: DIR/package holds the package afterwards.
package_unpack() {
    local tarball=$1 dir=$2
    rm -rf "$dir"
    mkdir -p "$dir"
    tar -xzf "$tarball" -C "$dir"
    [ -f "$dir/package/package.json" ] || { echo "$tarball: no package/package.json inside"; return 1; }
}
