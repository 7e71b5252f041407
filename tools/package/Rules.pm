# What the package's assembler (meta.pl) writes and its check (check.pl) expects: which names the
# engine's importer skips, how GUIDs are derived, the importer of each kind of asset, and the
# platforms and CPUs each plug-in folder serves.
package Rules;
use strict;
use warnings;
use Digest::MD5 qw(md5_hex);
use JSON::PP;

# The importer skips names that start with '.' or end with '~' (Samples~, Documentation~).
sub skipped { my ($base) = @_; return $base =~ /^\./ || $base =~ /~$/; }

sub read_json {
    my ($path) = @_;
    open(my $in, '<', $path) or die "cannot read $path: $!\n";
    local $/;
    my $text = <$in>;
    close($in);
    return JSON::PP->new->relaxed(0)->decode($text);
}

sub package_name {
    my ($root) = @_;
    my $manifest = read_json("$root/package.json");
    my $name = $manifest->{name} // '';
    $name =~ /^[a-z0-9][a-z0-9._-]*$/ or die "package.json: the name '$name' is not a package name\n";
    return $name;
}

# The GUID of an asset: the MD5 of "<package name>/<path in the package>", 32 hexadecimal digits.
sub guid { my ($name, $rel) = @_; return md5_hex("$name/$rel"); }

sub is_native { my ($rel) = @_; return $rel =~ /\.(bundle|dylib|so|dll)$/; }

# The targets a native library's folder says it serves, as [platform key, settings] pairs; undef for
# a library outside the plug-in folders.
#   Plugins/macOS/X.bundle                   the macOS player, any CPU (a universal bundle)
#   Plugins/Editor/<OS>[/<CPU>]/X            the editor on that OS (macOS, Windows, Linux), that CPU
#                                            (x86_64, ARM64; any CPU when the folder names none)
sub plugin_targets {
    my ($rel) = @_;
    return [['Standalone: OSXUniversal', { CPU => 'AnyCPU' }]] if $rel =~ m{^Plugins/macOS/[^/]+\.bundle$};
    if ($rel =~ m{^Plugins/Editor/(macOS|Windows|Linux)(?:/(x86_64|ARM64))?/[^/]+$}) {
        my %os = (macOS => 'OSX', Windows => 'Windows', Linux => 'Linux');
        return [['Editor: Editor', { CPU => $2 // 'AnyCPU', OS => $os{$1} }]];
    }
    return undef;
}

# Every platform entry the importer writes for a plug-in, in its order.
my @PLATFORMS = ('Any: ', 'Editor: Editor', 'Standalone: Linux64', 'Standalone: OSXUniversal',
                 'Standalone: Win', 'Standalone: Win64');

sub plugin_importer {
    my ($rel) = @_;
    my $targets = plugin_targets($rel) or die "$rel: a native library outside the plug-in folders\n";
    my %enabled = map { $_->[0] => $_->[1] } @$targets;
    my $text = "PluginImporter:\n  externalObjects: {}\n  serializedVersion: 2\n  iconMap: {}\n"
             . "  executionOrder: {}\n  defineConstraints: []\n  isPreloaded: 0\n  isOverridable: 0\n"
             . "  isExplicitlyReferenced: 0\n  validateReferences: 1\n  platformData:\n";
    for my $platform (@PLATFORMS) {
        $text .= "  - first:\n      $platform\n    second:\n";
        if ($platform eq 'Any: ') {
            $text .= "      enabled: 0\n      settings: {}\n";
        } elsif (my $settings = $enabled{$platform}) {
            $text .= "      enabled: 1\n      settings:\n";
            $settings = { %$settings, DefaultValueInitialized => 'true' } if $platform eq 'Editor: Editor';
            $text .= "        $_: $settings->{$_}\n" for sort keys %$settings;
        } else {
            $text .= "      enabled: 0\n      settings:\n        CPU: None\n";
        }
    }
    return $text . "  userData: \n  assetBundleName: \n  assetBundleVariant: \n";
}

sub meta_text {
    my ($name, $rel, $is_folder) = @_;
    my $head = "fileFormatVersion: 2\nguid: " . guid($name, $rel) . "\n";
    my $tail = "  externalObjects: {}\n  userData: \n  assetBundleName: \n  assetBundleVariant: \n";
    return $head . "folderAsset: yes\nDefaultImporter:\n$tail" if $is_folder;
    return $head . plugin_importer($rel) if is_native($rel);
    return $head . "MonoImporter:\n  externalObjects: {}\n  serializedVersion: 2\n  defaultReferences: []\n"
                 . "  executionOrder: 0\n  icon: {instanceID: 0}\n  userData: \n  assetBundleName: \n"
                 . "  assetBundleVariant: \n" if $rel =~ /\.cs$/;
    return $head . "AssemblyDefinitionImporter:\n$tail" if $rel =~ /\.asmdef$/;
    return $head . "PackageManifestImporter:\n$tail" if $rel eq 'package.json';
    return $head . "TextScriptImporter:\n$tail" if $rel =~ /\.(md|txt|json)$/;
    return $head . "DefaultImporter:\n$tail";
}

# The platform entries of a plug-in's .meta: { "Editor: Editor" => { enabled => 1, settings => {...} } }.
sub parse_platform_data {
    my ($text) = @_;
    my %data;
    my ($block) = $text =~ /^  platformData:\n((?:  [- ].*\n|    .*\n)*)/m or return undef;
    for my $entry (split /^  - first:\n/m, $block) {
        next unless $entry =~ /^      (\S.*?)\s*\n    second:\n      enabled: (\d)\n      settings:(.*)$/s;
        my ($platform, $enabled, $rest) = ($1, $2, $3);
        my %settings = $rest =~ /^        ([^:\n]+): ?(.*)$/mg;
        $data{$platform} = { enabled => $enabled, settings => \%settings };
    }
    return \%data;
}

1;
