using System;
using System.Collections.Generic;
using System.Linq;
using NUnit.Framework;
using QZMacCore.Native;

namespace QZMacCore.Tests
{
    /// <summary>The package's native declarations against include/QZMacCore.h and include/QZMacCoreSim.h.</summary>
    [TestFixture]
    public class DeclarationTests
    {
        static HeaderDeclarations.Header Plugin { get { return HeaderDeclarations.Parse(ReadHeader("QZMacCore.h")); } }

        static HeaderDeclarations.Header Simulation { get { return HeaderDeclarations.Parse(ReadHeader("QZMacCoreSim.h")); } }

        static string ReadHeader(string name)
        {
            string dir = Environment.GetEnvironmentVariable("QZ_SOURCE_DIR");
            if (string.IsNullOrEmpty(dir)) Assert.Ignore("QZ_SOURCE_DIR names no repository, whose headers these tests read (the test script sets it).");
            return System.IO.File.ReadAllText(System.IO.Path.Combine(dir, "include", name));
        }

        [Test]
        public void EveryExportIsDeclaredExactlyAsTheHeadersDeclareIt()
        {
            HeaderDeclarations.Header plugin = Plugin;
            Assert.AreEqual(118, plugin.Functions.Count, "the plug-in header's functions as read by the check");
            Assert.AreEqual(10, Simulation.Functions.Count, "the simulation header's functions as read by the check");
            List<string> problems = HeaderDeclarations.Compare(new[] { plugin, Simulation }, typeof(QZNative));
            CollectionAssert.IsEmpty(problems, string.Join("\n", problems.ToArray()));
        }

        [Test]
        public void TheCallbackTypesAndTheRecordMatchTheHeader()
        {
            HeaderDeclarations.Header plugin = Plugin;
            Assert.AreEqual(6, plugin.Typedefs.Count);
            Assert.AreEqual(9, plugin.RecordFields.Count);
            Assert.AreEqual(7, plugin.Offsets.Count);
            List<string> problems = HeaderDeclarations.CompareCallbacks(plugin);
            problems.AddRange(HeaderDeclarations.CompareRecord(plugin));
            CollectionAssert.IsEmpty(problems, string.Join("\n", problems.ToArray()));
        }

        [Test]
        public void TheDataSymbolsAreTheTwoConstantsTheHeaderDeclares()
        {
            CollectionAssert.AreEqual(new[] { "QZCloud_CloudDidChange", "ERROR_DOMAIN_QZLOGIN" }, Plugin.DataSymbols);
            Assert.AreEqual("Native_CloudDidChange", NativeData.ReadConstantString("QZCloud_CloudDidChange"));
            Assert.AreEqual("QZLoginErrorDomain", NativeData.ReadConstantString("ERROR_DOMAIN_QZLOGIN"));
            Assert.AreEqual("Native_CloudDidChange", Cloud.ChangeMethodName);
            Assert.AreEqual("QZLoginErrorDomain", Account.ErrorDomain);
            Assert.Throws<EntryPointNotFoundException>(() => NativeData.ReadConstantString("QZ_NoSuchConstant"));
        }

        // Each edit makes the header drift from the declarations in one way; the check must name it.
        [TestCase("QZ_EXPORT void Unity_LoadPhotoForSize(int32_t hashCode, int64_t photoSize",
                  "QZ_EXPORT void Unity_LoadPhotoForSize(int64_t hashCode, int64_t photoSize",
                  "Unity_LoadPhotoForSize parameter 1 (hashCode): Int32, the header has int64_t")]
        [TestCase("QZ_EXPORT void QZCloud_SetFloatForKey(float value, const char* key);",
                  "QZ_EXPORT void QZCloud_SetFloatForKey(const char* key, float value);",
                  "QZCloud_SetFloatForKey parameter 1 (key): named value")]
        [TestCase("QZ_EXPORT uint8_t QZCloud_Synchronize(void);", "QZ_EXPORT int32_t QZCloud_Synchronize(void);",
                  "QZCloud_Synchronize: result Boolean, the header has int32_t")]
        [TestCase("QZ_EXPORT char* Unity_GetClientCode(void);", "QZ_EXPORT const char* Unity_GetClientCode(void);",
                  "Unity_GetClientCode: marked [OwnedString], the header returns const char*")]
        [TestCase("QZ_EXPORT void Unity_RequestReview(void);", "QZ_EXPORT void Unity_RequestReview(void);\nQZ_EXPORT void Unity_RequestRating(int32_t stars);",
                  "Unity_RequestRating: exported by the header, not declared")]
        [TestCase("QZ_EXPORT void Unity_HideAccessPoint(void);", "",
                  "Unity_HideAccessPoint: declared, not exported by the header")]
        [TestCase("QZ_EXPORT void Unity_SetShowHighlights(uint8_t showHighlights);", "QZ_EXPORT void Unity_SetShowHighlights(int32_t showHighlights);",
                  "Unity_SetShowHighlights parameter 1 (showHighlights): Boolean, the header has int32_t")]
        [TestCase("                                               uint64_t rangeLocation, uint64_t rangeLength,",
                  "                                               uint64_t rangeLocation,",
                  "Unity_LoadEntriesForPlayerScope: 6 parameters, the header has 5")]
        public void AHeaderThatDriftsFromTheDeclarationsFailsTheCheck(string original, string drifted, string expected)
        {
            string text = ReadHeader("QZMacCore.h");
            Assert.IsTrue(text.Contains(original), "the header still holds the text the case edits: " + original);
            List<string> problems = HeaderDeclarations.Compare(
                new[] { HeaderDeclarations.Parse(text.Replace(original, drifted)), Simulation }, typeof(QZNative));
            CollectionAssert.Contains(problems, expected, string.Join("\n", problems.ToArray()));
        }

        [TestCase("offsetof(AuthenticationData, timestamp) == 40", "offsetof(AuthenticationData, timestamp) == 44",
                  "AuthenticationData.timestamp: at 40, the header has 44")]
        [TestCase("sizeof(AuthenticationData) == 56", "sizeof(AuthenticationData) == 64",
                  "AuthenticationData: 56 bytes, the header has 64")]
        [TestCase("    uint64_t timestamp; ", "    int32_t timestamp; ",
                  "AuthenticationData.timestamp: UInt64, the header has int32_t")]
        [TestCase("typedef void (*HostEventCallback)(const char* eventName, const char* payload);",
                  "typedef void (*HostEventCallback)(const char* eventName, const char* payload, int32_t size);",
                  "HostEventCallback: 2 parameters, the header has 3")]
        public void ARecordOrCallbackThatDriftsFailsTheCheck(string original, string drifted, string expected)
        {
            string text = ReadHeader("QZMacCore.h");
            Assert.IsTrue(text.Contains(original), "the header still holds the text the case edits: " + original);
            HeaderDeclarations.Header header = HeaderDeclarations.Parse(text.Replace(original, drifted));
            List<string> problems = HeaderDeclarations.CompareCallbacks(header);
            problems.AddRange(HeaderDeclarations.CompareRecord(header));
            CollectionAssert.AreEqual(new[] { expected }, problems);
        }
    }
}
