#!/usr/bin/env perl
# Writes the .meta file of every file and folder of an assembled package, as the engine's importer
# expects in an immutable package. Each GUID is derived from the asset's path inside the package, so
# assembling the package again, on any machine, writes the same GUIDs. Native libraries get their
# import settings from the folder they sit in (see PluginTargets in Rules.pm). Nothing is written
# inside a .bundle: the bundle is one asset, and a file added inside it breaks its code signature.
#   meta.pl PACKAGE_DIR
use strict;
use warnings;
use File::Find;
use FindBin;
use lib $FindBin::Bin;
use Rules;

my $root = shift or die "usage: meta.pl PACKAGE_DIR\n";
-f "$root/package.json" or die "meta.pl: no package.json in $root\n";
my $name = Rules::package_name($root);

my @assets;
find({ no_chdir => 1, wanted => sub {
    my $rel = substr($File::Find::name, length($root));
    $rel =~ s{^/}{};
    return if $rel eq '';
    my $base = (split m{/}, $rel)[-1];
    if (Rules::skipped($base)) { $File::Find::prune = 1 if -d $_; return; }
    return if $base =~ /\.meta$/;
    push @assets, $rel;
    $File::Find::prune = 1 if -d $_ && $base =~ /\.bundle$/;
} }, $root);

for my $rel (sort @assets) {
    my $path = "$root/$rel";
    open(my $out, '>', "$path.meta") or die "meta.pl: cannot write $path.meta: $!\n";
    print $out Rules::meta_text($name, $rel, -d $path && $rel !~ /\.bundle$/);
    close($out) or die "meta.pl: cannot write $path.meta: $!\n";
}
printf "%d .meta files written under %s\n", scalar(@assets), $root;
