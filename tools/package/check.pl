#!/usr/bin/env perl
# Checks an assembled package as the engine's package manager will read it. Fails, naming each fault,
# on: a file or folder without its .meta; a .meta without its file; a GUID that is malformed or used
# twice; a .meta inside a .bundle; a native library whose import settings do not name exactly the
# platform and CPU its folder serves; an assembly definition that is not valid JSON, repeats a name,
# names an assembly that does not exist, names platforms the engine does not know, or has the name of
# a native library of the package; a link of the manual (Documentation~) to a file the package does not hold.
#   check.pl PACKAGE_DIR
use strict;
use warnings;
use File::Find;
use FindBin;
use lib $FindBin::Bin;
use Rules;

my $root = shift or die "usage: check.pl PACKAGE_DIR\n";
my @faults;
sub fault { push @faults, join('', @_); }

-f "$root/package.json" or die "check.pl: no package.json in $root\n";
my $manifest = eval { Rules::read_json("$root/package.json") } or fault("package.json: not valid JSON");
if ($manifest) {
    for my $key (qw(name version displayName unity license documentationUrl changelogUrl licensesUrl)) {
        fault("package.json: no $key") unless defined $manifest->{$key} && $manifest->{$key} ne '';
    }
    fault("package.json: version '$manifest->{version}' is not x.y.z")
        if defined $manifest->{version} && $manifest->{version} !~ /^\d+\.\d+\.\d+(?:-[0-9A-Za-z.-]+)?$/;
}

my (@assets, @metas, @inside_bundles);
find({ no_chdir => 1, wanted => sub {
    my $rel = substr($File::Find::name, length($root));
    $rel =~ s{^/}{};
    return if $rel eq '';
    my $base = (split m{/}, $rel)[-1];
    if ($rel =~ m{\.bundle/}) {
        push @inside_bundles, $rel if $base =~ /\.meta$/;
        return;
    }
    if (Rules::skipped($base)) { $File::Find::prune = 1 if -d $_; return; }
    if ($base =~ /\.meta$/) { push @metas, $rel; return; }
    push @assets, $rel;
} }, $root);

fault("$_: a .meta inside a bundle (it breaks the bundle's code signature)") for sort @inside_bundles;

my %asset = map { $_ => 1 } @assets;
my %meta = map { $_ => 1 } @metas;
for my $rel (sort @assets) {
    fault("$rel: no .meta (the engine ignores it in an immutable package)") unless $meta{"$rel.meta"};
}
my (%guids, %asmdef_guids);
for my $rel (sort @metas) {
    (my $target = $rel) =~ s/\.meta$//;
    unless ($asset{$target}) {
        fault("$rel: a .meta without its file");
        next;
    }
    open(my $in, '<', "$root/$rel") or die "cannot read $root/$rel: $!\n";
    my $text = do { local $/; <$in> };
    close($in);
    my ($guid) = $text =~ /^guid: (\S*)$/m;
    if (!defined $guid || $guid !~ /^[0-9a-f]{32}$/) {
        fault("$rel: no GUID of 32 hexadecimal digits");
        next;
    }
    push @{ $guids{$guid} }, $target;
    $asmdef_guids{$guid} = $target if $target =~ /\.asmdef$/;
    if (-d "$root/$target" && $target !~ /\.bundle$/ && $text !~ /^folderAsset: yes$/m) {
        fault("$rel: a folder's .meta without folderAsset: yes");
    }
    check_plugin($target, $text) if Rules::is_native($target);
}
for my $guid (sort keys %guids) {
    my @users = @{ $guids{$guid} };
    fault("GUID $guid used by more than one asset: ", join(', ', @users)) if @users > 1;
}

sub check_plugin {
    my ($rel, $text) = @_;
    my $expected = Rules::plugin_targets($rel);
    unless ($expected) {
        fault("$rel: a native library outside the plug-in folders (Plugins/macOS, Plugins/Editor/<OS>[/<CPU>])");
        return;
    }
    unless ($text =~ /^PluginImporter:$/m) {
        fault("$rel: its .meta holds no plug-in import settings");
        return;
    }
    my $data = Rules::parse_platform_data($text) || {};
    my %want = map { $_->[0] => $_->[1] } @$expected;
    for my $platform (sort keys %$data) {
        next unless $data->{$platform}{enabled};
        fault("$rel: enabled for $platform, which its folder does not serve") unless $want{$platform};
    }
    for my $platform (sort keys %want) {
        my $have = $data->{$platform};
        unless ($have && $have->{enabled}) {
            fault("$rel: not enabled for $platform, which its folder serves");
            next;
        }
        for my $key (sort keys %{ $want{$platform} }) {
            my $value = $have->{settings}{$key} // '(none)';
            fault("$rel: $platform $key is $value, its folder says $want{$platform}{$key}")
                unless $value eq $want{$platform}{$key};
        }
    }
}

# Assembly definitions: names unique, every reference an assembly of the package (by name or by
# "GUID:" of its .asmdef) or one of the engine's test-runner assemblies, platforms the engine knows.
my %known_platforms = map { $_ => 1 } qw(Editor macOSStandalone WindowsStandalone32 WindowsStandalone64
    LinuxStandalone64 iOS Android WebGL tvOS PS4 PS5 XboxOne GameCoreXboxOne GameCoreScarlett Switch
    WSA Lumin Stadia EmbeddedLinux QNX VisionOS);
my %engine_assemblies = map { $_ => 1 } qw(UnityEngine.TestRunner UnityEditor.TestRunner);
my (%asmdef_names, @asmdefs);
for my $rel (sort grep { /\.asmdef$/ } @assets) {
    my $def = eval { Rules::read_json("$root/$rel") };
    unless (ref $def eq 'HASH' && defined $def->{name} && $def->{name} ne '') {
        fault("$rel: not an assembly definition (invalid JSON or no name)");
        next;
    }
    fault("$rel: the assembly name $def->{name} is also defined by $asmdef_names{$def->{name}}")
        if $asmdef_names{$def->{name}};
    $asmdef_names{$def->{name}} //= $rel;
    push @asmdefs, [$rel, $def];
}
# The samples' assembly definitions are imported into the project with the sample: their references
# must resolve there too (they carry no .meta in the package, so they are read here separately).
my @sample_asmdefs;
if (-d "$root/Samples~") {
    find({ no_chdir => 1, wanted => sub { push @sample_asmdefs, substr($_, length($root) + 1) if /\.asmdef$/ && -f $_ } },
         "$root/Samples~");
}
# A sample's assemblies may also reference each other (its tests, its code): they are imported together.
my %sample_assemblies;
sub sample_of { my ($rel) = @_; return $rel =~ m{^Samples~/([^/]+)/} ? $1 : undef; }
for my $rel (sort @sample_asmdefs) {
    my $def = eval { Rules::read_json("$root/$rel") };
    if (ref $def eq 'HASH' && defined $def->{name} && $def->{name} ne '') {
        push @asmdefs, [$rel, $def];
        $sample_assemblies{sample_of($rel)}{$def->{name}} = 1;
    } else {
        fault("$rel: not an assembly definition (invalid JSON or no name)");
    }
}
for my $pair (@asmdefs) {
    my ($rel, $def) = @$pair;
    for my $reference (@{ $def->{references} || [] }) {
        if ($reference =~ /^GUID:([0-9a-f]{32})$/) {
            fault("$rel: references $reference, which is no assembly definition of the package")
                unless $asmdef_guids{$1};
        } elsif (!$asmdef_names{$reference} && !$engine_assemblies{$reference} &&
                 !(defined sample_of($rel) && $sample_assemblies{sample_of($rel)}{$reference})) {
            fault("$rel: references the assembly $reference, which does not exist");
        }
    }
    my @include = @{ $def->{includePlatforms} || [] };
    my @exclude = @{ $def->{excludePlatforms} || [] };
    fault("$rel: both includePlatforms and excludePlatforms are set") if @include && @exclude;
    for my $platform (@include, @exclude) {
        fault("$rel: unknown platform $platform") unless $known_platforms{$platform};
    }
}

# The manual stands alone: every link of Documentation~ that is no web address or anchor names a file
# of the package.
if (-d "$root/Documentation~") {
    my @pages;
    find({ no_chdir => 1, wanted => sub { push @pages, substr($_, length($root) + 1) if /\.md$/ && -f $_ } }, "$root/Documentation~");
    for my $page (sort @pages) {
        open(my $in, '<', "$root/$page") or die "cannot read $root/$page: $!\n";
        my $text = do { local $/; <$in> };
        close($in);
        (my $folder = $page) =~ s{/[^/]*$}{};
        while ($text =~ /\]\(([^)\s]+)\)/g) {
            (my $target = $1) =~ s/#.*$//;
            next if $target eq '' || $target =~ m{^[a-z]+:}i;
            my @parts;
            for my $part (split m{/}, "$folder/$target") {
                next if $part eq '.' || $part eq '';
                if ($part eq '..') { @parts ? pop @parts : push @parts, '..'; next; }
                push @parts, $part;
            }
            my $resolved = join('/', @parts);
            if (!@parts || $parts[0] eq '..') {
                fault("$page: links to $target, outside the package");
            } elsif (!-e "$root/$resolved") {
                fault("$page: links to $target, which the package does not hold");
            }
        }
    }
}

# A managed assembly named like a native library: the engine may resolve the plug-in's DllImport to
# the assembly, or refuse two plug-ins of one name (QZMacCore.dll the assembly and the Windows DLL).
my %native_names;
for my $rel (grep { Rules::is_native($_) } @assets) {
    (my $name = (split m{/}, $rel)[-1]) =~ s/\.(bundle|dylib|so|dll)$//;
    $name =~ s/^lib// if $rel =~ /\.(so|dylib)$/;
    push @{ $native_names{lc $name} }, $rel;
}
for my $pair (@asmdefs) {
    my ($rel, $def) = @$pair;
    my $clash = $native_names{lc $def->{name}} or next;
    fault("$rel: the assembly $def->{name} has the name of the native library ", join(', ', sort @$clash));
}

if (@faults) {
    print "package check: $_\n" for @faults;
    printf "package check: %d fault%s in %s\n", scalar(@faults), @faults == 1 ? '' : 's', $root;
    exit 1;
}
printf "package check: %d assets, each with its .meta, %d native libraries, %d assembly definitions: no fault\n",
    scalar(@assets), scalar(grep { Rules::is_native($_) } @assets), scalar(@asmdefs) - scalar(@sample_asmdefs);
