using System;
using System.Diagnostics;
using System.IO;
using NUnit.Framework;

namespace QZMacCore.Tests
{
    /// <summary>
    /// The road a game with a server takes: VerifyIdentityAsync on the simulated platform, the record
    /// sent as JSON, and the server's check (qzverify) trusting the simulated platform's authority.
    /// </summary>
    [TestFixture]
    public class IdentityRoadTests : SimulationFixture
    {
        const string BundleId = "com.example.game";

        static string Verifier
        {
            get
            {
                string path = Environment.GetEnvironmentVariable("QZ_QZVERIFY");
                if (string.IsNullOrEmpty(path)) Assert.Ignore("QZ_QZVERIFY names no qzverify (the test script sets it where one is built).");
                return path;
            }
        }

        // qzverify's exit status and first output line for the request, with or without the test settings.
        static string Check(string json, IdentityVerification identity, bool trustTheSimulation)
        {
            string request = Path.GetTempFileName();
            try
            {
                File.WriteAllText(request, json);
                string arguments = "--bundle-id " + BundleId + " --now " + identity.Timestamp;
                if (trustTheSimulation)
                {
                    string folder = Path.GetDirectoryName(new Uri(identity.PublicKeyUrl).LocalPath);
                    arguments += " --allow file:// --trust-roots \"" + Path.Combine(folder, "authority.pem") + "\"";
                }
                var start = new ProcessStartInfo(Verifier, arguments + " \"" + request + "\"")
                {
                    UseShellExecute = false,
                    RedirectStandardOutput = true,
                    RedirectStandardError = true,
                };
                using (Process process = Process.Start(start))
                {
                    string output = process.StandardOutput.ReadToEnd();
                    process.StandardError.ReadToEnd();
                    process.WaitForExit();
                    return process.ExitCode + " " + output.Split('\n')[0];
                }
            }
            finally
            {
                File.Delete(request);
            }
        }

        [Test]
        public void TheServerAcceptsTheRecordAndRefusesATamperedOneOrAnUntrustedKey()
        {
            SignIn();
            var verification = Account.VerifyIdentityAsync();
            Simulation.Pump();
            IdentityVerification identity = verification.Result;
            string playerId = Account.AccountId;
            Assert.AreEqual("T:_ann", playerId, "the team player ID, which fetchItems signs");

            Assert.AreEqual("0 valid: the player ID T:_ann is verified",
                            Check(identity.ToServerJson(playerId, BundleId), identity, true));
            StringAssert.StartsWith("2 invalid: bundle-id-mismatch: ",
                                    Check(identity.ToServerJson(playerId, "com.example.other"), identity, true));
            StringAssert.StartsWith("12 invalid: signature-invalid: ",
                                    Check(identity.ToServerJson("A:_ann", BundleId), identity, true));
            // Production settings: a file URL is no Apple key.
            StringAssert.StartsWith("5 invalid: url-scheme-not-allowed: ",
                                    Check(identity.ToServerJson(playerId, BundleId), identity, false));

            identity.Signature[10] ^= 0x01;
            StringAssert.StartsWith("12 invalid: signature-invalid: ",
                                    Check(identity.ToServerJson(playerId, BundleId), identity, true));
        }
    }
}
