// The identity-verification road end to end: the game signs in on the simulated platform, asks the
// plug-in (loaded as a game loads it) for verification, reads the record in place and sends it as
// JSON to its server, whose verifier (the QZVerify library and the qzverify command) trusts the
// simulated platform's authority. Each field tampered with gives its own named failure.

#include <arpa/inet.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "QZMacCoreSim.h"
#include "QZVerify.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The signature covers this ID as well as the player ID, so it is both the verifier's setting and
// part of the signed bytes. The command-line test spells the same value out in its arguments and
// expected sentences, and the two must change together.
constexpr const char* kBundle = "com.example.game";

// The plug-in's functions, found by name in the loaded library.
struct Plugin {
    // Must stay the first member: the initialisers below run in declaration order and each calls
    // fn(), which reads the handle. RTLD_LOCAL keeps the library's symbols out of the global
    // scope, so they are reached through dlsym.
    void* handle = dlopen(QZ_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    template <class F>
    F* fn(const char* name) const {
        // Where RTLD_DEFAULT is null, dlsym with a null handle would search the whole process
        // instead of failing. A library that did not load therefore gives null pointers, and SetUp
        // stops the test on the null handle before one is called.
        return reinterpret_cast<F*>(handle ? dlsym(handle, name) : nullptr);
    }
    // decltype does not evaluate its operand, so naming the function here takes its type from the
    // header without making a link-time reference to it. A changed signature in the header changes
    // these pointers with it.
    decltype(&QZSim_LoadWorld) loadWorld = fn<decltype(QZSim_LoadWorld)>("QZSim_LoadWorld");
    decltype(&QZSim_LastError) lastError = fn<decltype(QZSim_LastError)>("QZSim_LastError");
    decltype(&QZSim_Pump) pump = fn<decltype(QZSim_Pump)>("QZSim_Pump");
    decltype(&QZSim_Act) act = fn<decltype(QZSim_Act)>("QZSim_Act");
    decltype(&QZSim_SetLogSink) setLogSink = fn<decltype(QZSim_SetLogSink)>("QZSim_SetLogSink");
    decltype(&QZSim_ResetPlugin) resetPlugin = fn<decltype(QZSim_ResetPlugin)>("QZSim_ResetPlugin");
    decltype(&QZSim_SetPublicKeyLocation) setPublicKeyLocation =
        fn<decltype(QZSim_SetPublicKeyLocation)>("QZSim_SetPublicKeyLocation");
    decltype(&Unity_InitialiseGameCenterLocalPlayer) initialiseLocalPlayer =
        fn<decltype(Unity_InitialiseGameCenterLocalPlayer)>("Unity_InitialiseGameCenterLocalPlayer");
    decltype(&Unity_RegisterAuthenticateHandler) registerAuthenticateHandler =
        fn<decltype(Unity_RegisterAuthenticateHandler)>("Unity_RegisterAuthenticateHandler");
    decltype(&SetDevelopmentBuild) setDevelopmentBuild =
        fn<decltype(SetDevelopmentBuild)>("SetDevelopmentBuild");
    decltype(&QZLoginInitialise) loginInitialise = fn<decltype(QZLoginInitialise)>("QZLoginInitialise");
    decltype(&QZIsLoginBusy) isLoginBusy = fn<decltype(QZIsLoginBusy)>("QZIsLoginBusy");
    decltype(&QZGetAccountId) accountId = fn<decltype(QZGetAccountId)>("QZGetAccountId");
    decltype(&QZGetAuthenticationData) authenticationData =
        fn<decltype(QZGetAuthenticationData)>("QZGetAuthenticationData");
    // Strings the plug-in hands over go back through its own function, not the test's free(),
    // because they belong to the library's allocator.
    decltype(&QZFree) free = fn<decltype(QZFree)>("QZFree");
};

// Loaded at the first call and deliberately kept: the library stays mapped until the process ends,
// so function pointers into it remain valid. Its state therefore carries over from one test to the
// next, which is why the fixture resets it.
Plugin& plugin() {
    static Plugin* loaded = new Plugin();
    return *loaded;
}

// Shared by the two callbacks, which are plain function pointers and can carry no object of the
// test's own. One list for both keeps the order between a log line and an event, which the first
// test checks.
std::vector<std::string> g_timeline;
// Joins the name and payload into one line that a test can compare: name "AuthenticateHandler"
// with payload "true" becomes "lp AuthenticateHandler true".
void onEvent(const char* name, const char* payload) {
    g_timeline.push_back(std::string("lp ") + name + " " + payload);
}
void onLog(const char* line) {
    g_timeline.push_back(std::string("log ") + line);
}

// What a game sends its server, read in place from the plug-in's record.
struct Record {
    // These are copies, so a record stays usable after the plug-in has been reset, has loaded
    // another world or has answered a later request; the tests compare records taken from
    // different worlds.
    std::string playerID, url;
    Bytes signature, salt;
    uint64_t timestamp = 0;
};

// Base64 writes four characters for each group of up to three bytes, and EVP_EncodeBlock adds a
// terminating NUL, hence the one extra. A 256-byte signature makes 86 groups, so 344 characters in
// a buffer of 345; no bytes give an empty string.
std::string base64(const Bytes& bytes) {
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                       static_cast<int>(bytes.size()));
    // Drops the NUL, which would otherwise be part of the string and end up in the JSON.
    text.resize(static_cast<size_t>(length));
    return text;
}

// Signature and salt are raw bytes, which JSON strings cannot hold, so they go as base64, while
// the timestamp stays a number. The bundle ID is filled in from the constant because the plug-in's
// record has none.
nlohmann::json requestJson(const Record& record) {
    return {{"playerID", record.playerID}, {"bundleID", kBundle},
            {"publicKeyURL", record.url},  {"signature", base64(record.signature)},
            {"salt", base64(record.salt)}, {"timestamp", record.timestamp}};
}

// Binary mode and a length-carrying string keep the zero bytes of DER certificates. A file that
// cannot be opened reads as an empty string, not as an error.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces whatever the file held. The stream closes as the function returns, so a command started
// on the next line sees the whole text.
void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

fs::path localPath(const std::string& fileURL) {
    EXPECT_EQ(fileURL.rfind("file:///", 0), 0u) << fileURL;
    return fs::path(fileURL.substr(7));
}

// A command's exit status and standard output.
std::pair<int, std::string> run(const std::string& command, bool withStandardError = false) {
    std::string output;
    // With standard error wanted, the parentheses make 2>&1 apply around the whole command: one
    // that ends in ">/dev/null" then loses its standard output and only standard error is
    // captured. In the other form 2>/dev/null binds to the last command of a chain, so callers
    // with a && chain bring their own parentheses.
    FILE* pipe =
        popen((withStandardError ? "(" + command + ") 2>&1" : command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return {-1, ""};
    // Reads to the end before pclose, so a command with much to say is not stopped by a closed
    // pipe. The output may hold zero bytes, hence append with a length.
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    const int status = pclose(pipe);
    // A command ended by a signal has no exit status and gives -1, as does a pipe that could not
    // be opened; real exit statuses run from 0 to 255, so the two cannot be mistaken for one.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// Single quotes keep the shell from splitting or expanding a path with blanks or special
// characters. The path itself must contain no single quote.
std::string quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

const std::string openssl = quoted(QZ_OPENSSL_COMMAND);

// The current time as a world's "now", so certificates the openssl command makes today are valid then.
std::string isoNow(time_t seconds) {
    // The text is 20 characters and a NUL, for example 2024-03-06T12:00:00Z.
    char text[32];
    std::tm parts{};
    // UTC, because the format ends in a literal Z; local time would shift the world's clock by the
    // zone's offset. Fractions of a second are not carried, so a timestamp made from this clock is
    // a whole number of seconds.
    gmtime_r(&seconds, &parts);
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

// Gives every test a key folder of its own and a plug-in put back to its starting state. A test
// usually calls load() for a world, verify() for a record, and then hands requestJson() of that
// record to a verifier.
class IdentityRoad : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(plugin().handle, nullptr) << dlerror();
        // The process ID and test name keep tests that run at the same time in different processes
        // out of each other's folders.
        m_folder =
            fs::temp_directory_path() / ("qz-identity-road-" + std::to_string(getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // An earlier run that was killed may have left a folder behind under a reused process ID,
        // and its old keys must not be taken for this test's.
        fs::remove_all(m_folder);
        fs::create_directories(m_folder / "keys");
        // The simulated platform publishes its certificate and authority in this folder. With null
        // as the base URL the record names the file itself by a file URL; the loopback tests pass
        // a base URL instead.
        ASSERT_TRUE(plugin().setPublicKeyLocation((m_folder / "keys").c_str(), nullptr));
        g_timeline.clear();
        plugin().setLogSink(&onLog);
    }
    void TearDown() override {
        // The library outlives the fixture, so the folder and the log callback are withdrawn
        // before the folder is deleted. Otherwise the next user of the plug-in would start with
        // this test's settings.
        plugin().setPublicKeyLocation(nullptr, nullptr);
        plugin().setLogSink(nullptr);
        plugin().resetPlugin();
        plugin().loadWorld(nullptr);
        fs::remove_all(m_folder);
    }

    // The reset comes first so that nothing of the previous world's sign-in or requests remains. A
    // failed ASSERT here returns from this helper alone: the calling test is marked failed but
    // carries on.
    void load(const std::string& world) {
        plugin().resetPlugin();
        ASSERT_TRUE(plugin().loadWorld(world.c_str())) << plugin().lastError();
    }

    // Asks the plug-in for verification and reads the record once it is no longer busy.
    Record verify(bool useGamePlayerID = false) {
        // This starts the request and no more. It must still be busy on the next line, because the
        // answer arrives in pump(); that makes the sequence deterministic, with no waiting or
        // timeouts.
        plugin().loginInitialise(0, useGamePlayerID ? 1 : 0);
        EXPECT_TRUE(plugin().isLoginBusy());
        plugin().pump();
        EXPECT_FALSE(plugin().isLoginBusy());
        // The structure stays the plug-in's and is read in place. Only the strings inside it are
        // the reader's to release.
        AuthenticationData* data = plugin().authenticationData();
        Record record;
        char* id = plugin().accountId();
        record.playerID = id ? id : "";
        // Freed after its text has been copied into the record; a null account ID was taken as an
        // empty one just above.
        plugin().free(id);
        // The message after << is evaluated only when the expectation fails, that is, when the
        // description is not null, so streaming the pointer does not read null.
        EXPECT_EQ(data->errorDescription, nullptr) << data->errorDescription;
        if (data->publicKeyUrl) record.url = data->publicKeyUrl;
        // The bytes are counted, not terminated: a zero byte inside a signature or salt is
        // ordinary data.
        record.signature.assign(data->signature, data->signature + data->signatureLength);
        record.salt.assign(data->salt, data->salt + data->saltLength);
        record.timestamp = data->timestamp;
        // The reader releases the URL and then clears the field, since the structure lives on in
        // the plug-in and would otherwise keep a pointer to freed memory.
        plugin().free(data->publicKeyUrl);
        data->publicKeyUrl = nullptr;
        return record;
    }

    // The root that signed the simulated platform's certificate, in PEM form. It appears with the
    // first record of a world that brings no key of its own, and a later world overwrites it.
    fs::path authority() const { return m_folder / "keys" / "authority.pem"; }

    fs::path m_folder;
};

// A verifier as a game's test server sets it up: the simulated platform's authority and file URLs
// allowed, the clock at the signature's time.
struct TestVerifier {
    // Starts from the default settings and adds exactly what the simulated platform needs: its
    // root and file URLs. Tests that serve the certificate over HTTP allow that origin as well,
    // through the public verifier member.
    TestVerifier(const fs::path& roots, uint64_t now, const char* bundle = kBundle)
        : verifier(QZVerifier_Create(bundle)) {
        EXPECT_TRUE(QZVerifier_TrustRootsFile(verifier, roots.c_str())) << QZVerifier_LastError(verifier);
        EXPECT_TRUE(QZVerifier_AllowOrigin(verifier, "file://")) << QZVerifier_LastError(verifier);
        setNow(now);
    }
    ~TestVerifier() { QZVerifier_Destroy(verifier); }
    // The verifier receives the address of the clock member and reads the time through it at each
    // check. The object must therefore stay where it was built; copying it would leave a clock
    // pointing into the original, and two owners of one verifier.
    void setNow(uint64_t now) {
        clock = now;
        QZVerifier_SetClock(
            verifier, [](void* at) { return *static_cast<uint64_t*>(at); }, &clock);
    }
    // The failure's name and the verifier's sentence.
    std::pair<std::string, std::string> check(const nlohmann::json& request) {
        char* detail = nullptr;
        const QZVerifyResult result = QZVerifier_CheckJSON(verifier, request.dump().c_str(), &detail);
        // The sentence is copied before it is released. A null sentence becomes an empty string,
        // which std::string could not be built from directly.
        std::pair<std::string, std::string> answer{QZVerify_ResultName(result), detail ? detail : ""};
        QZVerify_Free(detail);
        return answer;
    }
    QZVerifier* verifier;
    // Initialised before the constructor's body runs, so setNow() there has a live member to point
    // the verifier at.
    uint64_t clock = 0;
};

TEST_F(IdentityRoad, TheServerAcceptsTheRecordAndNamesTheFirstFailedCheckOfEachTamperedField) {
    load(R"({"localPlayer": {"authenticated": false, "signIn": "silent"}})");
    plugin().setDevelopmentBuild(1);
    plugin().initialiseLocalPlayer(&onEvent, "|");
    plugin().registerAuthenticateHandler();
    plugin().pump();
    // Checks order as well as content: initialising logs the signed-out state at once, and the
    // handler's log line and then its event follow. The sign-in is "silent", so no player action
    // is needed between them.
    ASSERT_EQ(g_timeline,
              (std::vector<std::string>{
                  "log [GameCenterLocalPlayer] [Native] Unity_InitialiseGameCenterLocalPlayer - "
                  "Authenticated to GC: FALSE.",
                  "log [GameCenterLocalPlayer] [Native] authenticateHandler - Authenticated to GC: TRUE.",
                  "lp AuthenticateHandler true"}));
    // Emptied so that the check after verify() sees just what the verification itself logged.
    g_timeline.clear();

    const Record record = verify();
    EXPECT_EQ(record.playerID, "T:_ann");
    EXPECT_EQ(record.url, "file://" + (m_folder / "keys" / "identity.cer").string());
    // An RSA signature is as long as its modulus: 2048 bits are 256 bytes.
    EXPECT_EQ(record.signature.size(), 256u);
    EXPECT_EQ(record.salt.size(), 32u);
    EXPECT_EQ(record.timestamp, 1709726400000u);  // the world's clock: 2024-03-06T12:00:00Z
    // Nothing of the request reaches the log: no signature, salt or key.
    EXPECT_EQ(g_timeline, std::vector<std::string>{});

    TestVerifier server(authority(), record.timestamp);
    EXPECT_EQ(server.check(requestJson(record)),
              (std::pair<std::string, std::string>{"valid", "the player ID T:_ann is verified"}));

    // Applies one change to a fresh copy and returns the name of the failure. A case may edit the
    // JSON directly or the raw bytes of the record copy; the request is built before the change,
    // so byte edits have to be carried over afterwards.
    const auto tampered = [&](const std::function<void(nlohmann::json&, Record&)>& change) {
        Record copy = record;
        nlohmann::json request = requestJson(copy);
        change(request, copy);
        // Re-encodes the bytes only while the JSON still holds the original text. A case that
        // wrote the field itself, such as the salt "salt ann", thus keeps its value instead of
        // having it replaced by the untouched bytes.
        if (request["signature"] == base64(record.signature)) request["signature"] = base64(copy.signature);
        if (request["salt"] == base64(record.salt)) request["salt"] = base64(copy.salt);
        return server.check(request).first;
    };
    // std::function, because the URL cases capture the fixture for its paths. The failures also
    // show the order of checks: a salt cut to 31 bytes still decodes and fails at the signature,
    // while an empty one is refused as malformed. The authority's file is readable but PEM, not
    // the DER certificate expected.
    struct Case {
        const char* what;
        std::function<void(nlohmann::json&, Record&)> change;
        const char* failure;
    } cases[] = {
        {"a byte of the signature", [](auto&, Record& r) { r.signature[100] ^= 0x01; }, "signature-invalid"},
        {"a byte of the salt", [](auto&, Record& r) { r.salt[0] ^= 0x80; }, "signature-invalid"},
        {"the timestamp, by a millisecond", [](nlohmann::json& j, auto&) { j["timestamp"] = 1709726400001u; },
         "signature-invalid"},
        {"the player ID: the game player ID in place of the team player ID",
         [](nlohmann::json& j, auto&) { j["playerID"] = "A:_ann"; }, "signature-invalid"},
        {"the player ID: the legacy player ID", [](nlohmann::json& j, auto&) { j["playerID"] = "G:ann"; },
         "signature-invalid"},
        {"the bundle ID", [](nlohmann::json& j, auto&) { j["bundleID"] = "com.example.other"; },
         "bundle-id-mismatch"},
        {"the salt, not base64 (sent as text)", [](nlohmann::json& j, auto&) { j["salt"] = "salt ann"; },
         "malformed-request"},
        {"the salt, cut short", [](auto&, Record& r) { r.salt.pop_back(); }, "signature-invalid"},
        {"the salt, left out", [](auto&, Record& r) { r.salt.clear(); }, "malformed-request"},
        {"the URL: another file",
         [&](nlohmann::json& j, auto&) { j["publicKeyURL"] = "file://" + authority().string(); },
         "certificate-malformed"},
        {"the URL: no file there",
         [&](nlohmann::json& j, auto&) { j["publicKeyURL"] = "file://" + (m_folder / "none.cer").string(); },
         "certificate-unavailable"},
    };
    for (const Case& c : cases) EXPECT_EQ(tampered(c.change), c.failure) << c.what;

    // The bundle ID is the server's own: a request that names none is checked against it.
    nlohmann::json withoutBundle = requestJson(record);
    withoutBundle.erase("bundleID");
    EXPECT_EQ(server.check(withoutBundle).first, "valid");
    // This server fills in its own ID, com.example.other, so it rebuilds different bytes from
    // those signed. The failure is the signature and not a mismatch, because the request names no
    // bundle ID to compare.
    TestVerifier otherGame(authority(), record.timestamp, "com.example.other");
    EXPECT_EQ(otherGame.check(withoutBundle).first, "signature-invalid");

    // The window: ten minutes old is still recent, a millisecond more is stale; a minute ahead is skew.
    const struct {
        int64_t offset;
        const char* result;
    } clocks[] = {
        {600000, "valid"}, {600001, "timestamp-stale"}, {-60000, "valid"}, {-60001, "timestamp-in-future"}};
    for (const auto& c : clocks) {
        // The offset is signed and the timestamp is not: a negative offset converts modulo 2^64
        // and the sum wraps back to the intended value, so -60000 gives a clock one minute before
        // the signature.
        server.setNow(record.timestamp + c.offset);
        EXPECT_EQ(server.check(requestJson(record)).first, c.result) << c.offset;
    }
}

TEST_F(IdentityRoad, ProductionSettingsRefuseWhatIsNotAnAppleKeyAndTrustOnlyTheSystemsRoots) {
    load("{}");
    const Record record = verify();
    // Created without TestVerifier, so no test root or extra origin is set; the clock and the
    // fetcher are all that is replaced.
    QZVerifier* production = QZVerifier_Create(kBundle);
    QZVerifier_SetClock(
        production, [](void*) -> uint64_t { return 1709726400000; }, nullptr);
    // The sim's certificate behind an Apple-looking URL, through a fetcher the server supplies.
    static std::string s_certificate;
    // Static, because the fetcher is passed as a plain function pointer and so cannot capture a
    // local variable. It is read after verify(), when the certificate file has been published.
    s_certificate = readFile(m_folder / "keys" / "identity.cer");
    QZVerifier_SetFetcher(
        production,
        [](void*, const char* url, uint8_t** body, size_t* length, int64_t* maxAge) {
            // Returning 0 means that nothing could be fetched. The sandbox URL in the last case is
            // on an allowed host and so gets this far, and fails as unavailable instead of being
            // refused for its host.
            if (std::string(url) != "https://static.gc.apple.com/public-key/gc-prod-10.cer") return 0;
            *body = static_cast<uint8_t*>(std::malloc(s_certificate.size()));
            // The body is a malloc'd copy handed over with its length; this side does not release
            // it.
            std::memcpy(*body, s_certificate.data(), s_certificate.size());
            *length = s_certificate.size();
            *maxAge = 3600;
            return 1;
        },
        nullptr);
    // The look-alike hosts each defeat a simpler comparison: one begins with the allowed name,
    // "notapple.com" ends with "apple.com" without a dot before it, and in the one with @ the
    // allowed name is merely user information while the real host follows.
    const struct {
        const char* url;
        const char* result;
    } cases[] = {
        {nullptr, "url-scheme-not-allowed"},  // the record's own file URL
        {"http://static.gc.apple.com/public-key/gc-prod-10.cer", "url-scheme-not-allowed"},
        {"https://keys.example.com/gc-prod-10.cer", "url-host-not-allowed"},
        {"https://static.gc.apple.com.example.com/gc-prod-10.cer", "url-host-not-allowed"},
        {"https://notapple.com/gc-prod-10.cer", "url-host-not-allowed"},
        {"https://static.gc.apple.com@keys.example.com/gc-prod-10.cer", "url-host-not-allowed"},
        // An allowed host, but the certificate's authority is not among the system's roots.
        {"https://static.gc.apple.com/public-key/gc-prod-10.cer", "certificate-untrusted"},
        {"https://sandbox.gc.apple.com/public-key/gc-sb-1.cer", "certificate-unavailable"},
    };
    for (const auto& c : cases) {
        nlohmann::json request = requestJson(record);
        // The null case leaves the record's own file URL in the request.
        if (c.url) request["publicKeyURL"] = c.url;
        char* detail = nullptr;
        EXPECT_STREQ(QZVerify_ResultName(QZVerifier_CheckJSON(production, request.dump().c_str(), &detail)),
                     c.result)
            << (c.url ? c.url : record.url) << ": " << detail;
        // Released after the expectation, whose failure message still reads it.
        QZVerify_Free(detail);
    }
    // Trusting the simulated authority, the same URL and fetcher verify.
    ASSERT_TRUE(QZVerifier_TrustRootsFile(production, authority().c_str()));
    nlohmann::json request = requestJson(record);
    request["publicKeyURL"] = "https://static.gc.apple.com/public-key/gc-prod-10.cer";
    // Null for the sentence: a caller interested in the result alone may leave it out.
    EXPECT_EQ(QZVerifier_CheckJSON(production, request.dump().c_str(), nullptr), QZVERIFY_VALID);
    QZVerifier_Destroy(production);
}

TEST_F(IdentityRoad, AnUntrustedAuthorityAndAnExpiredCertificateAreNamed) {
    load("{}");
    const Record first = verify();
    // Another world's authority is not this one's.
    const fs::path other = m_folder / "other-authority.pem";
    // Kept under another name because the second world publishes its own authority at the same
    // path. Without the copy the test would compare the second authority with itself.
    fs::copy_file(authority(), other);
    load("{}");
    const Record second = verify();
    TestVerifier trustsOther(other, second.timestamp);
    EXPECT_EQ(trustsOther.check(requestJson(second)).first, "certificate-untrusted");
    TestVerifier trustsOwn(authority(), second.timestamp);
    EXPECT_EQ(trustsOwn.check(requestJson(second)).first, "valid");
    EXPECT_NE(first.signature, second.signature);  // a fresh salt and key

    // A year and more later the world still signs with its key, whose certificate has expired.
    ASSERT_TRUE(plugin().act(R"({"action": "advanceClock", "seconds": 34560000})"));
    // No load() in between, so this is the same world and key, 400 days on: 34560000 seconds
    // divided by 86400.
    const Record later = verify();
    // The same 400 days in milliseconds. The number does not fit 32 bits, and the literal takes a
    // wider unsigned type by itself.
    EXPECT_EQ(later.timestamp, second.timestamp + 34560000000u);
    // The verifier's clock has to follow, or the signature would lie 400 days in its future and
    // the timestamp would be at fault instead of the certificate.
    trustsOwn.setNow(later.timestamp);
    EXPECT_EQ(
        trustsOwn.check(requestJson(later)),
        (std::pair<std::string, std::string>{"certificate-expired",
                                             "the certificate /O=QZMacCore simulated platform/CN=QZMacCore "
                                             "Simulated Game Center Identity has expired"}));
}

// Before 10.15.5 the plug-in asks with the older request, which Game Center signs over the legacy
// player ID; from 10.14.6 on the account ID the game reads is the team player ID all the same, so a
// server checking such a system's record checks the legacy ID.
TEST_F(IdentityRoad, TheOlderRequestSignsTheLegacyPlayerID) {
    // The two systems differ in the ID the game reads, not in the one signed: on 10.14.5 both are
    // the legacy ID, on 10.15.4 the game reads the team player ID although the signature covers
    // the legacy one.
    const struct {
        const char* version;
        const char* accountID;
    } systems[] = {{"10.14.5", "G:ann"}, {"10.15.4", "T:_ann"}};
    for (const auto& system : systems) {
        SCOPED_TRACE(system.version);
        load(std::string(R"({"system": {"version": ")") + system.version + R"("}})");
        Record record = verify();
        EXPECT_EQ(record.playerID, system.accountID);
        TestVerifier server(authority(), record.timestamp);
        // Both IDs are tried on each system, whatever the record reported, so the pair of results
        // shows which one the signature covers.
        record.playerID = "G:ann";
        EXPECT_EQ(server.check(requestJson(record)).first, "valid");
        record.playerID = "T:_ann";
        EXPECT_EQ(server.check(requestJson(record)).first, "signature-invalid");
    }
}

TEST_F(IdentityRoad, TheQzverifyCommandAnswersWithTheCheckAndItsExitStatus) {
    load("{}");
    const Record record = verify();
    const fs::path request = m_folder / "request.json";
    writeFile(request, requestJson(record).dump());
    const std::string qzverify = std::string(QZ_QZVERIFY_PATH);
    // Blanks at both ends let the settings be placed between the command and the request's path.
    // The time is fixed at the signature's own, in milliseconds, so these checks do not depend on
    // the day they run.
    const std::string testSettings = " --bundle-id com.example.game --allow file:// --trust-roots " +
                                     quoted(authority()) + " --now " + std::to_string(record.timestamp) + " ";
    EXPECT_EQ(run(qzverify + testSettings + quoted(request)),
              (std::pair<int, std::string>{0, "valid: the player ID T:_ann is verified\n"}));
    // A dash in place of the path makes the command read the request from its standard input,
    // which the shell connects to the same file.
    EXPECT_EQ(run(qzverify + testSettings + "- < " + quoted(request)).first, 0);  // standard input

    nlohmann::json changed = requestJson(record);
    changed["bundleID"] = "com.example.other";
    writeFile(request, changed.dump());
    // The exit status is the number of the result itself: 0 for valid, 2 for this mismatch, 5
    // below for the scheme, and the QZVERIFY_TIMESTAMP_STALE constant further on. Scripts can
    // depend on these, so renumbering the results changes the command's interface.
    EXPECT_EQ(
        run(qzverify + testSettings + quoted(request)),
        (std::pair<int, std::string>{2,
                                     "invalid: bundle-id-mismatch: the request's bundle ID "
                                     "\"com.example.other\" is not this server's \"com.example.game\"\n"}));
    // Production settings: the simulated platform's file URL is refused before anything is fetched.
    writeFile(request, requestJson(record).dump());
    EXPECT_EQ(
        run(qzverify + " --bundle-id com.example.game --now " + std::to_string(record.timestamp) + " " +
            quoted(request)),
        (std::pair<int, std::string>{5,
                                     "invalid: url-scheme-not-allowed: public-key URLs of the scheme file "
                                     "are not allowed\n"}));
    // A stale timestamp with the default window, against the real clock.
    EXPECT_EQ(run(qzverify + " --bundle-id com.example.game --allow file:// --trust-roots " +
                  quoted(authority()) + " " + quoted(request))
                  .first,
              QZVERIFY_TIMESTAMP_STALE);
    // The bundle ID comes from the server, never from the request; mistakes in the settings are usage errors.
    EXPECT_EQ(run(qzverify + " " + quoted(request)).first, 64);
    // An https origin with no host would name nothing to allow, so it is refused as a setting.
    EXPECT_EQ(run(qzverify + " --bundle-id x --allow https:// " + quoted(request)).first, 64);
    // The request file exists and is readable but contains JSON, so there is no root certificate
    // in it to trust.
    EXPECT_EQ(run(qzverify + " --bundle-id x --trust-roots " + quoted(request) + " " + quoted(request)).first,
              64);
    // Every test setting is said on standard error.
    EXPECT_EQ(run(qzverify + testSettings + quoted(request) + " >/dev/null", true).second,
              "qzverify: test setting: trusting the roots in " + authority().string() +
                  ", not the system's\nqzverify: test setting: also allowing public-key URLs of file://\n"
                  "qzverify: test setting: the clock fixed at " +
                  std::to_string(record.timestamp) + " ms\n");
}

// The signature checked once by a computation that shares nothing with the plug-in or the verifier:
// the openssl command over the bytes Game Center signs, built here by hand.
TEST_F(IdentityRoad, TheOpensslCommandVerifiesTheSignatureOverTheDocumentedBytes) {
    load("{}");
    const Record record = verify();
    // The signed bytes are the player ID, the bundle ID, the timestamp and the salt, joined with
    // no separators or lengths. The order matters: any other gives a different digest.
    std::string message = record.playerID + kBundle;
    // Appends the timestamp as eight bytes, highest first. 1709726400000 is 0x18E13A27E00 and
    // becomes 00 00 01 8E 13 A2 7E 00. The counter is signed so that the step after 0, to -8, ends
    // the loop.
    for (int shift = 56; shift >= 0; shift -= 8)
        message += static_cast<char>((record.timestamp >> shift) & 0xff);
    message.append(record.salt.begin(), record.salt.end());
    writeFile(m_folder / "message.bin", message);
    writeFile(m_folder / "signature.bin", std::string(record.signature.begin(), record.signature.end()));
    const fs::path certificate = localPath(record.url);
    // Takes the public key out of the published DER certificate. The check below then depends on
    // that file and not on a key obtained from the plug-in in some other way.
    ASSERT_EQ(run(openssl + " x509 -inform DER -in " + quoted(certificate) + " -pubkey -noout -out " +
                  quoted(m_folder / "key.pem"))
                  .first,
              0);
    EXPECT_EQ(run(openssl + " dgst -sha256 -verify " + quoted(m_folder / "key.pem") + " -signature " +
                  quoted(m_folder / "signature.bin") + " " + quoted(m_folder / "message.bin")),
              (std::pair<int, std::string>{0, "Verified OK\n"}));
    // The certificate is a 2048-bit RSA key for code signing, issued by the authority published next to it.
    EXPECT_EQ(run(openssl + " x509 -inform DER -in " + quoted(certificate) + " -noout -ext extendedKeyUsage")
                  .second,
              "X509v3 Extended Key Usage: \n    Code Signing\n");
    EXPECT_NE(run(openssl + " x509 -inform DER -in " + quoted(certificate) + " -noout -text")
                  .second.find("Public-Key: (2048 bit)"),
              std::string::npos);
    // Converted because the certificate is published as DER, and the verify command below is given
    // PEM files.
    ASSERT_EQ(run(openssl + " x509 -inform DER -in " + quoted(certificate) + " -out " +
                  quoted(m_folder / "leaf.pem"))
                  .first,
              0);
    // The attime option takes seconds, so this is the world's timestamp divided by 1000. Without
    // it the command would judge the certificate's validity by today's date.
    EXPECT_EQ(run(openssl + " verify -attime 1709726400 -CAfile " + quoted(authority()) + " " +
                  quoted(m_folder / "leaf.pem")),
              (std::pair<int, std::string>{0, (m_folder / "leaf.pem").string() + ": OK\n"}));
}

// A game's test server can pin its own key: the world gives it as PEM.
TEST_F(IdentityRoad, AWorldsOwnKeySignsAndACertificateNotForCodeSigningIsNamed) {
    const fs::path dir = m_folder;
    // Makes one authority and one leaf key, then four certificates for that same key that differ
    // in their usage extensions. code.pem has what is needed; the other three each miss it in a
    // different way, so a differing result can come only from the certificate. Each step is joined
    // with &&, so the first failure ends the chain.
    const std::string make =
        "cd " + quoted(dir) + " && " + openssl +
        " req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -subj /CN=Pinned -days 30"
        " && " +
        openssl +
        " req -newkey rsa:2048 -nodes -keyout leaf.key -out leaf.csr -subj /CN=Leaf"
        " && printf 'extendedKeyUsage=codeSigning\\nkeyUsage=critical,digitalSignature\\n' > code.ext"
        " && " +
        openssl +
        " x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -set_serial 1 -days 30 -extfile code.ext"
        " -out code.pem"
        " && printf 'extendedKeyUsage=serverAuth\\n' > tls.ext"
        " && " +
        openssl +
        " x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -set_serial 2 -days 30 -extfile tls.ext"
        " -out tls.pem"
        " && printf 'keyUsage=critical,digitalSignature\\n' > plain.ext"
        " && " +
        openssl +
        " x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -set_serial 5 -days 30 -extfile plain.ext"
        " -out plain.pem"
        " && printf 'extendedKeyUsage=codeSigning\\nkeyUsage=critical,keyEncipherment\\n' > cipher.ext"
        " && " +
        openssl +
        " x509 -req -in leaf.csr -CA ca.pem -CAkey ca.key -set_serial 6 -days 30 -extfile cipher.ext"
        " -out cipher.pem";
    // The outer parentheses put the redirection around the whole chain, and the status is that of
    // the step that ended it.
    ASSERT_EQ(run("(" + make + ") >/dev/null 2>&1").first, 0);
    // Read after the certificates are made, so their validity has already begun at this instant,
    // and read once, so that all the worlds here share one clock.
    const time_t now = std::time(nullptr);
    // Describes a world that signs with the leaf key and publishes the given certificate. Both go
    // in as PEM text, not as paths.
    const auto world = [&](const char* certificate) {
        return nlohmann::json{
            {"now", isoNow(now)},
            {"localPlayer",
             {{"identityVerification",
               {{"signingKey", readFile(dir / "leaf.key")}, {"certificate", readFile(dir / certificate)}}}}}}
            .dump();
    };
    load(world("code.pem"));
    const Record record = verify();
    EXPECT_EQ(record.timestamp, static_cast<uint64_t>(now) * 1000);
    EXPECT_FALSE(fs::exists(authority()))
        << "a world's own certificate comes with no authority of the platform's";
    // The certificate is given as PEM and published as DER, with nothing else changed: the file
    // must equal openssl's own conversion byte for byte.
    EXPECT_EQ(readFile(localPath(record.url)),
              run(openssl + " x509 -in " + quoted(dir / "code.pem") + " -outform DER").second);
    // The authority made above is the one trusted, since this world publishes none.
    TestVerifier pinned(dir / "ca.pem", record.timestamp);
    EXPECT_EQ(pinned.check(requestJson(record)).first, "valid");

    // For TLS; with no extended key usage at all; for code signing but with a key not for signatures.
    for (const char* certificate : {"tls.pem", "plain.pem", "cipher.pem"}) {
        // The new world has the same fixed clock, so the verifier set up for the first record
        // still has the right time and the certificate is what decides.
        load(world(certificate));
        const Record other = verify();
        EXPECT_EQ(
            pinned.check(requestJson(other)),
            (std::pair<std::string, std::string>{"certificate-not-for-code-signing",
                                                 "the certificate /CN=Leaf is not meant for code signing"}))
            << certificate;
    }
}

TEST_F(IdentityRoad, AWorldsKeyThatCannotSignIsRefusedWithoutShowingIt) {
    // Two unrelated pairs: joining the key of one with the certificate of the other gives input
    // that parses but does not belong together.
    ASSERT_EQ(run("(cd " + quoted(m_folder) + " && " + openssl +
                  " req -x509 -newkey rsa:2048 -nodes -keyout a.key -out a.pem -subj /CN=A -days 1"
                  " && " +
                  openssl +
                  " req -x509 -newkey rsa:2048 -nodes -keyout b.key -out b.pem -subj /CN=B -days 1"
                  ") >/dev/null 2>&1")
                  .first,
              0);
    const std::string key = readFile(m_folder / "a.key");
    // The cases go from a key that cannot be read, through a certificate that cannot be read and a
    // pair that does not match, to a key with no certificate at all.
    const struct {
        nlohmann::json identity;
        const char* error;
    } cases[] = {
        {{{"signingKey", "not a key"}, {"certificate", readFile(m_folder / "a.pem")}},
         "localPlayer.identityVerification: signingKey: not a PEM private key"},
        {{{"signingKey", key}, {"certificate", "not a certificate"}},
         "localPlayer.identityVerification: certificate: not a PEM X.509 certificate"},
        {{{"signingKey", key}, {"certificate", readFile(m_folder / "b.pem")}},
         "localPlayer.identityVerification: certificate: its public key is not the signing key's"},
        {{{"signingKey", key}},
         "localPlayer.identityVerification: signingKey and certificate come together: the PEM key and the "
         "certificate of its public key"},
    };
    for (const auto& c : cases) {
        const std::string world =
            nlohmann::json{{"localPlayer", {{"identityVerification", c.identity}}}}.dump();
        // Called directly and not through load(), which asserts success.
        EXPECT_FALSE(plugin().loadWorld(world.c_str()));
        // The whole sentence is compared, which also shows that none of the key's text has found
        // its way into the error.
        EXPECT_STREQ(plugin().lastError(), c.error);
    }
}

TEST_F(IdentityRoad, AFolderThatCannotBeWrittenFailsTheRequestWithTheReason) {
    load("{}");
    // A folder where the certificate's file should be: no user can write the file there.
    fs::create_directory(m_folder / "keys" / "identity.cer");
    plugin().setDevelopmentBuild(1);
    // The steps of verify() are written out here because that helper expects a request to succeed.
    plugin().loginInitialise(0, 0);
    plugin().pump();
    AuthenticationData* data = plugin().authenticationData();
    // An ASSERT, since the lines below read the string and could not go on without it.
    ASSERT_NE(data->errorDescription, nullptr);
    const std::string expected = "The identity-verification key could not be published: cannot write " +
                                 (m_folder / "keys" / "identity.cer").string();
    // Searched for, not compared, so the description may say more around the reason.
    EXPECT_NE(std::string(data->errorDescription).find(expected), std::string::npos)
        << data->errorDescription;
    EXPECT_EQ(data->signatureLength, 0);
    // The same ownership as the URL in verify(): the reader frees the string and clears the field.
    plugin().free(data->errorDescription);
    data->errorDescription = nullptr;
}

// A relative folder is the working directory's: the record names the file written by its absolute
// path, encoded as a file URL must be, and the verifier reads it there.
TEST_F(IdentityRoad, ARelativeKeysFolderGivesTheAbsoluteURLOfTheFileWritten) {
    // The name has a two-byte UTF-8 letter and a blank, both of which a URL must encode: the bytes
    // C3 AB become %C3%AB and the blank %20.
    fs::create_directories(m_folder / "zo\xC3\xAB keys");
    // Restores the working directory when the test body ends, also when an ASSERT leaves it early,
    // and so before TearDown deletes the folder. It records the old directory when it is built, so
    // it has to be declared before the first change.
    struct WorkingDirectory {
        fs::path before = fs::current_path();
        ~WorkingDirectory() { fs::current_path(before); }
    } restored;
    fs::current_path(m_folder);
    // The temporary folder may be reached through a symbolic link, while the working directory is
    // reported with links resolved; canonical() makes the expected path agree.
    const std::string expected =
        "file://" + fs::canonical(m_folder).string() + "/zo%C3%AB%20keys/identity.cer";
    // Three spellings of one folder: plain, with a leading dot and trailing slash, and with a step
    // up. All must give the same URL, with no dot segments or doubled slashes left in it.
    for (const char* given : {"zo\xC3\xAB keys", "./zo\xC3\xAB keys/", "keys/../zo\xC3\xAB keys"}) {
        ASSERT_TRUE(plugin().setPublicKeyLocation(given, nullptr)) << plugin().lastError();
        load("{}");
        const Record record = verify();
        EXPECT_EQ(record.url, expected) << given;
        TestVerifier server(m_folder / "zo\xC3\xAB keys" / "authority.pem", record.timestamp);
        EXPECT_EQ(server.check(requestJson(record)).first, "valid") << given;
    }
    // From another working directory the record still names the same file.
    fs::current_path(m_folder / "keys");
    // The location is not set again after the change of directory, so the URL can be right only if
    // the relative folder was resolved earlier, against the directory of that time.
    load("{}");
    const Record record = verify();
    EXPECT_EQ(record.url, expected);
}

}  // namespace

namespace {

// A one-thread HTTP server on 127.0.0.1 that serves the files of a folder, as a game's test server
// would serve the simulated platform's certificate; it counts the requests it answered.
class LoopbackServer {
  public:
    // Binds to port 0, which lets the system choose a free one, so parallel runs do not collide.
    // Any failure leaves port() at 0 and starts no thread, and the tests assert a non-zero port
    // before they go on.
    explicit LoopbackServer(fs::path root) : m_root(std::move(root)) {
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // getsockname has to come after bind: it replaces the zero port in the address with the
        // one chosen.
        if (m_socket < 0 || bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_socket, 4) != 0 ||
            getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        m_port = ntohs(address.sin_port);
        // Started last, when the socket is listening and the port is known, because serve() uses
        // the members from its first line.
        m_thread = std::thread([this] { serve(); });
    }
    ~LoopbackServer() {
        // Set before the waking connection is made: the thread looks at the flag as soon as accept
        // returns, and without it would wait for a request that does not come.
        m_stop = true;
        // A connection of its own wakes the accept (closing a listening socket does not everywhere).
        if (m_thread.joinable()) {
            const int wake = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(static_cast<uint16_t>(m_port));
            connect(wake, reinterpret_cast<sockaddr*>(&address), sizeof address);
            // Joined before the listening socket is closed, so the thread cannot call accept on a
            // descriptor that is closed or already reused.
            m_thread.join();
            close(wake);
        }
        close(m_socket);
    }
    int port() const { return m_port; }
    int requests() const { return m_requests; }
    // Answers this path with the whole response given (status line, headers and body) from now on.
    void answer(const std::string& path, std::string response) {
        // The test's thread adds answers while the server's thread may be looking one up, so both
        // hold the lock.
        std::lock_guard<std::mutex> lock(m_lock);
        m_answers[path] = std::move(response);
    }

  private:
    // Handles one connection at a time and closes it after the answer, so the number of requests
    // is also the number of connections.
    void serve() {
        while (!m_stop) {
            const int client = accept(m_socket, nullptr, nullptr);
            if (client < 0 || m_stop) {
                if (client >= 0) close(client);
                return;
            }
            std::string request;
            char buffer[1024];
            // Headers end with an empty line, and a request may arrive in several pieces, so it is
            // collected until that appears or the client stops sending. A request body is not
            // read.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                request.append(buffer, static_cast<size_t>(n));
            }
            // The path lies between the first two blanks. In "GET /keys/identity.cer HTTP/1.1" it
            // starts at 4 and is 18 characters long. With no blank at all, npos + 1 wraps to 0 and
            // the whole text is taken as the path.
            const size_t start = request.find(' ') + 1;
            const std::string path = request.substr(start, request.find(' ', start) - start);
            // relative_path() removes the leading slash. Joining an absolute path with the /
            // operator would discard the served folder and look from the root of the file system.
            const fs::path file = m_root / fs::path(path).relative_path();
            std::string response;
            {
                // Held just for the lookup: the answer is copied out, so the lock is free while
                // the response is sent.
                std::lock_guard<std::mutex> lock(m_lock);
                // An answer set by the test takes precedence over a file of the same path; the
                // empty branch below then sends it unchanged.
                if (auto canned = m_answers.find(path); canned != m_answers.end()) response = canned->second;
            }
            if (!response.empty()) {
            } else if (fs::is_regular_file(file)) {
                // Read afresh for each request, so a file that a test replaces or removes is
                // noticed. The max-age of 60 seconds sent with it is what the caching test counts
                // on.
                const std::string body = readFile(file);
                response =
                    "HTTP/1.1 200 OK\r\nContent-Type: application/pkix-cert\r\nCache-Control: max-age=60\r\n"
                    "Content-Length: " +
                    std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
            } else {
                response = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            }
            ++m_requests;  // before the answer, which the test may act on at once
            send(client, response.data(), response.size(), 0);
            close(client);
        }
    }

    fs::path m_root;
    int m_socket = -1;
    int m_port = 0;
    // This and the stop flag are atomic because one thread writes them while the other reads.
    std::atomic<int> m_requests{0};
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::map<std::string, std::string> m_answers;
    std::thread m_thread;
};

}  // namespace

// The host serves the certificate: the URL is the host's, libcurl fetches it, and the verifier keeps
// it as long as the server's Cache-Control says.
TEST_F(IdentityRoad, ACertificateTheHostServesOverLoopbackHttpIsFetchedOnceAndCached) {
    // Serves the test's folder and not its keys subfolder, which is why the URLs contain /keys/.
    LoopbackServer server(m_folder);
    ASSERT_NE(server.port(), 0);
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port()) + "/keys/";
    ASSERT_TRUE(plugin().setPublicKeyLocation((m_folder / "keys").c_str(), base.c_str()));
    load("{}");
    const Record record = verify();
    EXPECT_EQ(record.url, base + "identity.cer");

    TestVerifier tests(authority(), record.timestamp);
    // TestVerifier allows file URLs alone, so the server's origin, port included, has to be added.
    ASSERT_TRUE(QZVerifier_AllowOrigin(tests.verifier,
                                       ("http://127.0.0.1:" + std::to_string(server.port())).c_str()));
    EXPECT_EQ(tests.check(requestJson(record)).first, "valid");
    EXPECT_EQ(tests.check(requestJson(record)).first, "valid");
    EXPECT_EQ(server.requests(), 1) << "the second check takes the certificate from the cache";
    tests.setNow(record.timestamp + 61000);  // past max-age=60, still within the timestamp window
    EXPECT_EQ(tests.check(requestJson(record)).first, "valid");
    EXPECT_EQ(server.requests(), 2);

    // This URL has not been fetched before, so the cached certificate cannot answer for it and the
    // server's 404 shows.
    nlohmann::json missing = requestJson(record);
    missing["publicKeyURL"] = base + "none.cer";
    const auto [failure, detail] = tests.check(missing);
    EXPECT_EQ(failure, "certificate-unavailable");
    EXPECT_NE(detail.find("404"), std::string::npos) << detail;
    // Another port of the same host is another origin.
    missing["publicKeyURL"] = "http://127.0.0.1:1/keys/identity.cer";
    // Refused by its origin before a connection is tried; an attempt on that port would have been
    // reported as certificate-unavailable instead.
    EXPECT_EQ(tests.check(missing).first, "url-host-not-allowed");

    // The same folder served at another address: the next record names the new one, which serves the
    // same certificate.
    LoopbackServer moved(m_folder);
    ASSERT_NE(moved.port(), 0);
    // Differs from the first server in host name as well as port, so the verifier has no
    // permission for it until it is allowed below.
    const std::string movedOrigin = "http://localhost:" + std::to_string(moved.port());
    // The base has no trailing slash here, unlike the first one; the URL must come out with
    // exactly one either way.
    ASSERT_TRUE(plugin().setPublicKeyLocation((m_folder / "keys").c_str(), (movedOrigin + "/keys").c_str()));
    // The world is not loaded again, so the key and certificate are the same and just their
    // address has changed.
    const Record again = verify();
    EXPECT_EQ(again.url, movedOrigin + "/keys/identity.cer");
    ASSERT_TRUE(QZVerifier_AllowOrigin(tests.verifier, movedOrigin.c_str()));
    tests.setNow(again.timestamp);
    EXPECT_EQ(tests.check(requestJson(again)).first, "valid");
    // Fetched once more although the certificate is the same, because this URL was not in the
    // cache.
    EXPECT_EQ(moved.requests(), 1);
}

// Only an HTTP 200 with a body is a certificate. A redirect is not followed (it could lead off the
// allowed hosts), even to the certificate itself, and its body is not the certificate.
TEST_F(IdentityRoad, ARedirectOrAnAnswerWithoutABodyIsNoCertificate) {
    LoopbackServer server(m_folder);
    ASSERT_NE(server.port(), 0);
    const std::string origin = "http://127.0.0.1:" + std::to_string(server.port());
    ASSERT_TRUE(plugin().setPublicKeyLocation((m_folder / "keys").c_str(), (origin + "/keys/").c_str()));
    load("{}");
    const Record record = verify();
    const std::string certificate = readFile(m_folder / "keys" / "identity.cer");
    // Builds a whole response around a body. The head is the status text and may carry further
    // header lines after it, as the redirects do with Location; the length is computed so that it
    // agrees with the body.
    const auto response = [&](const std::string& head, const std::string& body) {
        return "HTTP/1.1 " + head + "\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\nConnection: close\r\n\r\n" + body;
    };
    // The 301 and 203 answers carry the real certificate as their body, so a verifier that ignored
    // the status would accept them and fail the test. The 204 is written out by hand because it
    // has no length header.
    const struct {
        const char* path;
        std::string response;
        std::string why;
    } cases[] = {
        {"/301.cer", response("301 Moved Permanently\r\nLocation: /keys/identity.cer", certificate),
         "the server answered 301 (a redirect, which is not followed)"},
        {"/302.cer", response("302 Found\r\nLocation: /keys/identity.cer", "<a href=/keys/identity.cer>"),
         "the server answered 302 (a redirect, which is not followed)"},
        {"/307.cer", response("307 Temporary Redirect\r\nLocation: /keys/identity.cer", ""),
         "the server answered 307 (a redirect, which is not followed)"},
        {"/204.cer", "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n",
         "the server answered 204, not 200,"},
        {"/203.cer", response("203 Non-Authoritative Information", certificate),
         "the server answered 203, not 200,"},
        {"/empty.cer", response("200 OK", ""), "the server answered 200 with no body"},
    };
    TestVerifier tests(authority(), record.timestamp);
    ASSERT_TRUE(QZVerifier_AllowOrigin(tests.verifier, origin.c_str()));
    for (const auto& c : cases) server.answer(c.path, c.response);
    for (const auto& c : cases) {
        nlohmann::json request = requestJson(record);
        request["publicKeyURL"] = origin + c.path;
        EXPECT_EQ(tests.check(request),
                  (std::pair<std::string, std::string>{
                      "certificate-unavailable",
                      "the certificate could not be fetched: " + c.why + " for " + origin + c.path}));
    }
    // The redirects point back to this same server, so following one would raise the count above
    // the six cases. It is compared before the last check, which makes a request of its own.
    EXPECT_EQ(server.requests(), static_cast<int>(std::size(cases))) << "no redirect was followed";
    // The certificate itself, answered 200, verifies.
    EXPECT_EQ(tests.check(requestJson(record)).first, "valid");
}

// Needs no fixture: nothing here touches the plug-in, just the verifier's settings and the form of
// requests.
TEST(VerifierSettings, OriginsAndWindowsAreReadStrictlyAndNamed) {
    QZVerifier* verifier = QZVerifier_Create("com.example.game");
    const struct {
        const char* origin;
        const char* error;  // null: accepted
    } origins[] = {
        {"https://.example.com", nullptr},
        {"http://127.0.0.1:8080", nullptr},
        {"file://", nullptr},
        {"example.com", "an origin is scheme://host, scheme://host:port or file://, not \"example.com\""},
        {"https://", "an origin names one host (or .domain for the hosts under it), not \"https://\""},
        {"https://example.com/keys",
         "an origin names one host (or .domain for the hosts under it), not "
         "\"https://example.com/keys\""},
        {"file://server", "a file origin names no host: \"file://\""},
    };
    for (const auto& c : origins) {
        EXPECT_EQ(QZVerifier_AllowOrigin(verifier, c.origin), c.error == nullptr) << c.origin;
        // After an accepted origin the last error is an empty string and not null, a difference
        // that EXPECT_STREQ would report.
        EXPECT_STREQ(QZVerifier_LastError(verifier), c.error ? c.error : "") << c.origin;
    }
    EXPECT_FALSE(QZVerifier_SetWindow(verifier, 0, 0));
    EXPECT_STREQ(QZVerifier_LastError(verifier), "a maximum age of zero accepts no timestamp");
    EXPECT_FALSE(QZVerifier_TrustRootsFile(verifier, "/nonexistent/roots.pem"));
    EXPECT_STREQ(QZVerifier_LastError(verifier), "cannot read the roots file /nonexistent/roots.pem");
    // A verifier without a bundle ID would have nothing of its own to check against, so an empty
    // or null one creates none.
    EXPECT_EQ(QZVerifier_Create(""), nullptr);
    EXPECT_EQ(QZVerifier_Create(nullptr), nullptr);
    char* detail = nullptr;
    // Valid JSON of the wrong kind: an array parses, so the refusal concerns its shape and not its
    // syntax.
    EXPECT_EQ(QZVerifier_CheckJSON(verifier, "[1, 2]", &detail), QZVERIFY_MALFORMED_REQUEST);
    EXPECT_STREQ(detail, "the request is not a JSON object");
    QZVerify_Free(detail);
    // The other required fields are present and decode, "AA==" being one zero byte, so the
    // negative timestamp is what is left to complain about.
    EXPECT_EQ(QZVerifier_CheckJSON(verifier, R"({"playerID": "T:_a", "publicKeyURL": "x", "signature": "AA==",
                                                 "salt": "AA==", "timestamp": -5})",
                                   &detail),
              QZVERIFY_MALFORMED_REQUEST);
    EXPECT_STREQ(detail, "timestamp is not a count of milliseconds");
    QZVerify_Free(detail);
    // A number outside the known results still has a name, so callers can print it without testing
    // for null.
    EXPECT_STREQ(QZVerify_ResultName(99), "unknown");
    QZVerifier_Destroy(verifier);
}

// Apple's certificate chains through an intermediate that no system store holds; the certificate
// names where to fetch it (Authority Information Access), and the verifier fetches it, as untrusted
// material: trust still ends at the roots.
TEST_F(IdentityRoad, AnIntermediateTheCertificateNamesIsFetchedToReachTheRoot) {
    // Started before the certificates are made, because the leaf has to contain the server's port
    // in its issuer URL.
    LoopbackServer server(m_folder);
    ASSERT_NE(server.port(), 0);
    const std::string issuerURL = "http://127.0.0.1:" + std::to_string(server.port()) + "/intermediate.der";
    // Makes a chain of three: the root signs the intermediate, which signs the leaf. The
    // intermediate is also written as DER into the served folder, under the name given in the
    // leaf's extension.
    const std::string make =
        "cd " + quoted(m_folder) + " && " + openssl +
        " req -x509 -newkey rsa:2048 -nodes -keyout root.key -out root.pem -subj /CN=Root -days 30"
        " && " +
        openssl +
        " req -newkey rsa:2048 -nodes -keyout int.key -out int.csr -subj /CN=Intermediate"
        " && printf 'basicConstraints=critical,CA:TRUE\\nkeyUsage=critical,keyCertSign\\n' > int.ext"
        " && " +
        openssl +
        " x509 -req -in int.csr -CA root.pem -CAkey root.key -set_serial 3 -days 30"
        " -extfile int.ext -out int.pem"
        " && " +
        openssl +
        " x509 -in int.pem -outform DER -out intermediate.der"
        " && " +
        openssl +
        " req -newkey rsa:2048 -nodes -keyout leaf.key -out leaf.csr -subj /CN=Leaf"
        " && printf 'extendedKeyUsage=codeSigning\\nauthorityInfoAccess=caIssuers;URI:" +
        issuerURL +
        "\\n' > leaf.ext"
        " && " +
        openssl +
        " x509 -req -in leaf.csr -CA int.pem -CAkey int.key -set_serial 4 -days 30"
        " -extfile leaf.ext -out leaf.pem";
    // The quoting of the printf texts matters: the doubled backslash reaches the shell as \n,
    // which printf turns into the line breaks between extensions.
    ASSERT_EQ(run("(" + make + ") >/dev/null 2>&1").first, 0);
    const time_t now = std::time(nullptr);
    load(nlohmann::json{{"now", isoNow(now)},
                        {"localPlayer",
                         {{"identityVerification",
                           {{"signingKey", readFile(m_folder / "leaf.key")},
                            {"certificate", readFile(m_folder / "leaf.pem")}}}}}}
             .dump());
    // The record's own URL is still a file URL, so the intermediate is the one thing that has to
    // come over HTTP.
    const Record record = verify();
    TestVerifier tests(m_folder / "root.pem", record.timestamp);
    EXPECT_EQ(tests.check(requestJson(record)).first, "valid");
    // One request, for the intermediate: the leaf was read from its file and the root from the
    // verifier's settings.
    EXPECT_EQ(server.requests(), 1);

    // Without the intermediate the chain does not reach the root.
    fs::remove(m_folder / "intermediate.der");
    // A new verifier, so that an intermediate already fetched by the first one cannot complete the
    // chain after its file is gone.
    TestVerifier fresh(m_folder / "root.pem", record.timestamp);
    const auto [failure, detail] = fresh.check(requestJson(record));
    EXPECT_EQ(failure, "certificate-untrusted");
    // The sentence gives OpenSSL's own reason in the parentheses, which tells a missing issuer
    // from other ways a chain can fail.
    EXPECT_EQ(
        detail,
        "the certificate /CN=Leaf does not chain to a trusted root (unable to get local issuer certificate)");
}
