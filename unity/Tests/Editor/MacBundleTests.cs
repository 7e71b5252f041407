using System;
using System.IO;
using System.Linq;
using NUnit.Framework;
using QZMacCore.EditorTools;

namespace QZMacCore.Tests
{
    /// <summary>The macOS build's check of the package's bundle, on small Mach-O headers made here.</summary>
    public class MacBundleTests
    {
        const uint X86_64 = 0x01000007, Arm64 = 0x0100000C;

        string m_folder;

        [SetUp]
        public void MakeFolder()
        {
            m_folder = Path.Combine(Path.GetTempPath(), "qz-macbundle-" + Guid.NewGuid().ToString("N"));
            Directory.CreateDirectory(m_folder);
        }

        [TearDown]
        public void RemoveFolder()
        {
            Directory.Delete(m_folder, true);
        }

        static byte[] Big(uint value) { return new[] { (byte)(value >> 24), (byte)(value >> 16), (byte)(value >> 8), (byte)value }; }

        static byte[] Little(uint value) { return Big(value).Reverse().ToArray(); }

        // A universal header (32-bit or 64-bit slice records) for these CPU types, then some padding.
        static byte[] Fat(bool wide, params uint[] cpus)
        {
            var bytes = Big(wide ? 0xCAFEBABFu : 0xCAFEBABEu).Concat(Big((uint)cpus.Length));
            foreach (uint cpu in cpus)
                bytes = bytes.Concat(Big(cpu)).Concat(new byte[wide ? 28 : 16]);
            return bytes.Concat(new byte[64]).ToArray();
        }

        // A thin 64-bit header as a little-endian Mach-O file has it.
        static byte[] Thin(uint cpu) { return Little(0xFEEDFACF).Concat(Little(cpu)).Concat(new byte[24]).ToArray(); }

        static string Join(byte[] bytes)
        {
            try
            {
                return string.Join(" ", MachO.Architectures(bytes, bytes.Length, "QZMacCore").ToArray());
            }
            catch (FormatException failure)
            {
                return "FormatException: " + failure.Message;
            }
        }

        [Test]
        public void TheReaderNamesEverySliceOrRefusesWhatIsNoMachOFile()
        {
            var cases = new[]
            {
                Tuple.Create("universal", Fat(false, X86_64, Arm64), "x86_64 arm64"),
                Tuple.Create("universal, 64-bit records", Fat(true, Arm64, X86_64), "arm64 x86_64"),
                Tuple.Create("thin x86_64", Thin(X86_64), "x86_64"),
                Tuple.Create("thin arm64", Thin(Arm64), "arm64"),
                Tuple.Create("an unknown CPU", Fat(false, 0x0100000Du), "CPU type 0x0100000D"),
                Tuple.Create("a text", System.Text.Encoding.ASCII.GetBytes("stand-in for the bundle\n"), "FormatException: QZMacCore is not a Mach-O file"),
                Tuple.Create("too short", new byte[] { 0xCF, 0xFA, 0xED }, "FormatException: QZMacCore is not a Mach-O file (3 bytes)"),
                Tuple.Create("no slices", Big(0xCAFEBABE).Concat(Big(0)).ToArray(), "FormatException: QZMacCore is not a Mach-O file (a universal header of 0 slices)"),
                Tuple.Create("cut short", Fat(false, X86_64, Arm64).Take(30).ToArray(), "FormatException: QZMacCore is cut short inside its universal header"),
            };
            foreach (var c in cases) Assert.AreEqual(c.Item3, Join(c.Item2), c.Item1);
        }

        [TestCase("x64", new[] { "x86_64" })]
        [TestCase("ARM64", new[] { "arm64" })]
        [TestCase("x64ARM64", new[] { "x86_64", "arm64" })]
        [TestCase("", new[] { "x86_64", "arm64" })]
        [TestCase(null, new[] { "x86_64", "arm64" })]
        public void TheBuildsArchitectureSettingNamesItsTargets(string setting, string[] expected)
        {
            CollectionAssert.AreEqual(expected, MacBundle.TargetArchitectures(setting));
        }

        string Bundle(byte[] executable)
        {
            string bundle = Path.Combine(m_folder, "QZMacCore.bundle");
            Directory.CreateDirectory(Path.Combine(bundle, "Contents/MacOS"));
            if (executable != null) File.WriteAllBytes(Path.Combine(bundle, "Contents/MacOS/QZMacCore"), executable);
            return bundle;
        }

        [Test]
        public void ABundleWithEveryTargetedArchitecturePasses()
        {
            string bundle = Bundle(Fat(false, X86_64, Arm64));
            Assert.IsNull(MacBundle.Problem(bundle, new[] { "x86_64", "arm64" }));
            Assert.IsNull(MacBundle.Problem(bundle, new[] { "arm64" }));
        }

        [Test]
        public void AMissingBundleStopsTheBuildSayingWhereTheCompletePackageIs()
        {
            string bundle = Path.Combine(m_folder, "QZMacCore.bundle");
            Assert.AreEqual("QZMacCore: this macOS build would have no Game Center plug-in: " + bundle + " is missing. " +
                            MacBundle.WhereTheCompletePackageIs, MacBundle.Problem(bundle, new[] { "x86_64" }));
            StringAssert.Contains("macOS workflow", MacBundle.WhereTheCompletePackageIs);
            Assert.AreEqual("QZMacCore: this macOS build would have no Game Center plug-in: " + bundle +
                            " has no executable (Contents/MacOS/QZMacCore). " + MacBundle.WhereTheCompletePackageIs,
                            MacBundle.Problem(Bundle(null), new[] { "x86_64" }));
        }

        [Test]
        public void ABundleLackingATargetedArchitectureStopsTheBuildNamingIt()
        {
            string bundle = Bundle(Thin(X86_64));
            Assert.AreEqual("QZMacCore: " + bundle + " holds x86_64 only; this macOS build also targets arm64, where the game " +
                            "would not find the plug-in. Build for x86_64 only, or install the complete package: the tarball " +
                            "the project's macOS workflow builds (its artefact QZMacCore-package, and the release asset of every " +
                            "tagged version), which holds the macOS bundles beside the editor's libraries.",
                            MacBundle.Problem(bundle, new[] { "x86_64", "arm64" }));
            Assert.IsNull(MacBundle.Problem(bundle, new[] { "x86_64" }));
        }

        [Test]
        public void AStandInThatIsNoMachOFileStopsTheBuild()
        {
            string bundle = Bundle(System.Text.Encoding.ASCII.GetBytes("stand-in for the apple bundle\n"));
            string executable = Path.Combine(Path.Combine(Path.Combine(bundle, "Contents"), "MacOS"), "QZMacCore");
            Assert.AreEqual("QZMacCore: this macOS build would have no Game Center plug-in: " + executable + " is not a Mach-O file. " +
                            MacBundle.WhereTheCompletePackageIs, MacBundle.Problem(bundle, new[] { "x86_64" }));
        }
    }
}
