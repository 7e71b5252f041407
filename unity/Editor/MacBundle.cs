using System;
using System.Collections.Generic;
using System.IO;

namespace QZMacCore.EditorTools
{
    /// <summary>
    /// The CPU architectures a Mach-O file holds: every slice of a universal ("fat") file, or the one
    /// of a thin file. Only the headers are read.
    /// </summary>
    public static class MachO
    {
        const uint FatMagic = 0xCAFEBABE, FatMagic64 = 0xCAFEBABF;
        const uint ThinMagic = 0xFEEDFACE, ThinMagic64 = 0xFEEDFACF;
        // More slices than any real file has: a bigger count is some other format sharing the magic.
        const uint MostSlices = 32;

        /// <summary>The architectures of the file, in the order of its slices ("x86_64", "arm64", ...).</summary>
        /// <exception cref="FormatException">The file is not a Mach-O file, or is cut short.</exception>
        public static IList<string> Architectures(string path)
        {
            if (path == null) throw new ArgumentNullException("path");
            using (FileStream file = File.OpenRead(path))
            {
                // The header and up to MostSlices 64-bit slice records.
                var head = new byte[8 + MostSlices * 32];
                int length = 0, read;
                while (length < head.Length && (read = file.Read(head, length, head.Length - length)) > 0) length += read;
                return Architectures(head, length, path);
            }
        }

        /// <summary>The architectures of a file whose first bytes are given.</summary>
        public static IList<string> Architectures(byte[] head, int length, string name)
        {
            if (head == null) throw new ArgumentNullException("head");
            if (length < 8) throw new FormatException(name + " is not a Mach-O file (" + length + " bytes)");
            uint big = BigEndian(head, 0);
            var found = new List<string>();
            if (big == FatMagic || big == FatMagic64)
            {
                uint count = BigEndian(head, 4);
                if (count == 0 || count > MostSlices) throw new FormatException(name + " is not a Mach-O file (a universal header of " + count + " slices)");
                int record = big == FatMagic ? 20 : 32;
                if (length < 8 + count * record) throw new FormatException(name + " is cut short inside its universal header");
                for (int i = 0; i < count; i++) found.Add(CpuName(BigEndian(head, 8 + i * record)));
                return found;
            }
            uint little = LittleEndian(head, 0);
            if (little == ThinMagic || little == ThinMagic64) found.Add(CpuName(LittleEndian(head, 4)));
            else if (big == ThinMagic || big == ThinMagic64) found.Add(CpuName(BigEndian(head, 4)));
            else throw new FormatException(name + " is not a Mach-O file");
            return found;
        }

        static string CpuName(uint type)
        {
            switch (type)
            {
                case 0x01000007: return "x86_64";
                case 0x0100000C: return "arm64";
                case 0x0200000C: return "arm64_32";
                case 7: return "i386";
                case 12: return "arm";
                case 18: return "ppc";
                default: return "CPU type 0x" + type.ToString("X8");
            }
        }

        static uint BigEndian(byte[] b, int at) { return (uint)(b[at] << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3]); }

        static uint LittleEndian(byte[] b, int at) { return (uint)(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24); }
    }

    /// <summary>
    /// Whether the package's macOS plug-in can serve a macOS build: the bundle is there, and its
    /// executable holds every architecture the build targets. A tarball made by <c>make package</c> on
    /// Linux holds only the editor's libraries; without this check such a build would succeed and the
    /// game would fail at its first call.
    /// </summary>
    public static class MacBundle
    {
        /// <summary>Where the package keeps the bundle macOS players load.</summary>
        public const string PackagePath = "Plugins/macOS/QZMacCore.bundle";

        public const string WhereTheCompletePackageIs =
            "Install the complete package: the tarball the project's macOS workflow builds " +
            "(its artefact QZMacCore-package, and the release asset of every tagged version), which holds " +
            "the macOS bundles beside the editor's libraries.";

        /// <summary>
        /// The architectures a macOS build targets, from the build's architecture setting ("x64",
        /// "ARM64", "x64ARM64"). An empty or unknown setting gives both, the universal build.
        /// </summary>
        public static string[] TargetArchitectures(string setting)
        {
            switch ((setting ?? "").Trim().ToLowerInvariant())
            {
                case "x64": case "x86_64": case "intel64": return new[] { "x86_64" };
                case "arm64": case "applesilicon": return new[] { "arm64" };
                default: return new[] { "x86_64", "arm64" };
            }
        }

        /// <summary>
        /// Null when the bundle at <paramref name="bundle"/> serves a build for these architectures;
        /// else what is wrong and what to do, for the build to stop with.
        /// </summary>
        public static string Problem(string bundle, string[] architectures)
        {
            if (bundle == null) throw new ArgumentNullException("bundle");
            if (architectures == null) throw new ArgumentNullException("architectures");
            string head = "QZMacCore: this macOS build would have no Game Center plug-in: ";
            if (!Directory.Exists(bundle))
                return head + bundle + " is missing. " + WhereTheCompletePackageIs;
            string executable = Path.Combine(Path.Combine(Path.Combine(bundle, "Contents"), "MacOS"), "QZMacCore");
            if (!File.Exists(executable))
                return head + bundle + " has no executable (Contents/MacOS/QZMacCore). " + WhereTheCompletePackageIs;
            IList<string> held;
            try
            {
                held = MachO.Architectures(executable);
            }
            catch (Exception failure)
            {
                if (!(failure is FormatException || failure is IOException || failure is UnauthorizedAccessException)) throw;
                return head + failure.Message + ". " + WhereTheCompletePackageIs;
            }
            var missing = new List<string>();
            foreach (string architecture in architectures)
            {
                if (!held.Contains(architecture)) missing.Add(architecture);
            }
            if (missing.Count == 0) return null;
            return "QZMacCore: " + bundle + " holds " + string.Join(" and ", ToArray(held)) + " only; this macOS build also targets " +
                   string.Join(" and ", missing.ToArray()) + ", where the game would not find the plug-in. " +
                   "Build for " + string.Join(" and ", ToArray(held)) + " only, or " + char.ToLowerInvariant(WhereTheCompletePackageIs[0]) +
                   WhereTheCompletePackageIs.Substring(1);
        }

        static string[] ToArray(IList<string> list)
        {
            var array = new string[list.Count];
            list.CopyTo(array, 0);
            return array;
        }
    }
}
