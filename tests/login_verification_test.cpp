// Identity verification: the record the game reads in place, the busy flag, the two platform requests
// by system version, and overlapping requests.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "QZMacCore.h"
#include "QZMacCore/ModuleState.h"
#include "QZMacCore/QZLogin.h"
#include "QZMacCoreSim.h"
#include "login_support.h"
#include "platform/Error.h"
#include "support/Timeline.h"

namespace {

using logintest::Bytes;
using logintest::kPublicKeyURL;
using logintest::kTimestamp;
using logintest::PendingOperations;
using logintest::TakeText;

// Exercises identity verification from the call to the record a game reads. QZLoginInitialise
// stores the flag and, when signed in, leaves a request pending with the simulated platform;
// completing it fills the module's one AuthenticationData record with either the key data or an
// error text, and busy ends when no request is outstanding. The tests decide when and in which
// order requests complete, and look at the module's own variables for the recorded outcome. The
// record keeps its address throughout, while its two texts must be freed by the reader, which the
// tests do with TakeText.
const std::vector<uint8_t> kSignature{0x01, 0x02, 0x03, 0xff};
const std::vector<uint8_t> kSalt{0xaa, 0xbb, 0xcc};

constexpr const char* kFetch = "fetchItemsForIdentityVerificationSignature";
constexpr const char* kGenerate = "generateIdentityVerificationSignature";

// The error the world answers with, and the text the platform gives as its description.
std::string FailNext(const char* operation) {
    // The failure attaches to the next request made for this operation, not to one already
    // pending. The tests with two requests depend on that to choose which of them fails.
    return std::string(R"({"action": "failNext", "operation": ")") + operation +
           R"(", "error": {"domain": "GKErrorDomain", "code": 3, "description": "The server is unreachable."}})";
}
std::string FailureDescription() {
    // Built by the same platform code as the real error, so the tests need not spell out the
    // format of a description.
    return platform::makeError("GKErrorDomain", 3,
                               {{platform::kLocalizedDescriptionKey, "The server is unreachable."}})
        ->description();
}
std::string FailureLogLine() {
    return "log Received 'generateIdentityVerificationSignature' callback, error: " + FailureDescription();
}

// A managed host reads the record by byte offsets, not through a C struct: read it that way too.
template <class T>
T At(const AuthenticationData* record, size_t offset) {
    T value;
    // Copying the bytes avoids reading through a cast pointer, which could break the alignment and
    // aliasing rules of C++.
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(record) + offset, sizeof(T));
    return value;
}

void ExpectVerified(const AuthenticationData* record, const std::vector<uint8_t>& salt = kSalt) {
    // A failed ASSERT leaves this helper but not the test that called it. It guards the text
    // comparison below against a null URL.
    ASSERT_NE(record->publicKeyUrl, nullptr);
    EXPECT_STREQ(record->publicKeyUrl, kPublicKeyURL);
    EXPECT_EQ(record->signatureLength, 4);
    EXPECT_EQ(Bytes(record->signature, record->signatureLength), kSignature);
    EXPECT_EQ(record->saltLength, static_cast<int32_t>(salt.size()));
    EXPECT_EQ(Bytes(record->salt, record->saltLength), salt);
    EXPECT_EQ(record->timestamp, kTimestamp);
    EXPECT_EQ(record->errorDescription, nullptr);
}

// A failure must leave nothing of an earlier success behind: pointers, lengths and timestamp are
// all back to zero beside the error text.
void ExpectFailed(const AuthenticationData* record) {
    EXPECT_EQ(record->publicKeyUrl, nullptr);
    EXPECT_EQ(record->signature, nullptr);
    EXPECT_EQ(record->signatureLength, 0);
    EXPECT_EQ(record->salt, nullptr);
    EXPECT_EQ(record->saltLength, 0);
    EXPECT_EQ(record->timestamp, 0u);
    // Building a std::string from a null pointer is undefined, so the check has to stop the helper
    // first.
    ASSERT_NE(record->errorDescription, nullptr);
    EXPECT_EQ(std::string(record->errorDescription), FailureDescription());
}

class LoginVerification : public qztest::PluginTest {
  protected:
    const char* initialWorld() const override {
        static const std::string world = logintest::World();
        return world.c_str();
    }
};

TEST_F(LoginVerification, SuccessFillsTheZeroedRecordInPlaceAndLogsNothing) {
    // The pointer is fetched before any login and used throughout, as a host that asks for it once
    // would do.
    AuthenticationData* record = QZGetAuthenticationData();
    ASSERT_NE(record, nullptr);
    const unsigned char zero[sizeof(AuthenticationData)] = {};
    // Comparing raw bytes also covers the gaps between the fields, which a comparison field by
    // field would miss.
    EXPECT_EQ(std::memcmp(record, zero, sizeof zero), 0) << "the record is all zero before any login";
    EXPECT_EQ(QZIsLoginBusy(), 0);

    QZLoginInitialise(0, 0);
    EXPECT_EQ(QZIsLoginBusy(), 1);
    EXPECT_EQ(std::memcmp(record, zero, sizeof zero), 0) << "nothing is written before the completion";
    EXPECT_EQ(pump(), 1);
    EXPECT_EQ(QZIsLoginBusy(), 0);
    EXPECT_EQ(QZGetAuthenticationData(), record);
    ExpectVerified(record);
    EXPECT_EQ(qz::login::s_previousErrorCode, 0);

    // The same fields at the documented offsets, as a host that marshals by offset reads them.
    EXPECT_EQ(At<char*>(record, 0), record->publicKeyUrl);
    EXPECT_EQ(At<uint8_t*>(record, 8), record->signature);
    // The two pointers take bytes 0 to 15, so this length sits at 16. The four bytes from 20 are
    // zero and bring the salt pointer to 24; the same happens after the salt length at 32, which
    // puts the timestamp at 40.
    EXPECT_EQ(At<int32_t>(record, 16), 4);
    EXPECT_EQ(At<int32_t>(record, 20), 0);
    EXPECT_EQ(At<uint8_t*>(record, 24), record->salt);
    EXPECT_EQ(At<int32_t>(record, 32), 3);
    EXPECT_EQ(At<int32_t>(record, 36), 0);
    EXPECT_EQ(At<uint64_t>(record, 40), kTimestamp);
    EXPECT_EQ(At<char*>(record, 48), nullptr);

    // Neither the key URL nor the signature or salt reaches a log.
    EXPECT_EQ(timeline(), std::vector<std::string>{});
    // The URL is freed by the test, while the signature and salt buffers are not: those remain the
    // module's.
    TakeText(record->publicKeyUrl);
}

TEST_F(LoginVerification, TheSystemVersionPicksTheRequestAndBothFailTheSameWay) {
    struct Case {
        const char* version;
        const char* operation;
    };
    // 10.15.4 and 10.15.5 stand on either side of the switch between the two requests, so moving
    // the limit by one release fails a row.
    for (const Case& c : {Case{"10.15.4", kGenerate}, Case{"10.15.5", kFetch}, Case{"14.4.0", kFetch}}) {
        SCOPED_TRACE(c.version);
        qz::ResetLoginState();
        loadWorld(logintest::World(c.version));
        AuthenticationData* record = QZGetAuthenticationData();

        QZLoginInitialise(0, 1);
        // Read before the pump, since a completed request is no longer in the pending list.
        EXPECT_EQ(PendingOperations(), std::vector<std::string>{c.operation});
        EXPECT_EQ(pump(), 1);
        ExpectVerified(record);
        // The coming failure sets the URL to null, so the text has to be taken before the next
        // request or its address is lost.
        TakeText(record->publicKeyUrl);

        // The log line names the older request whichever one ran.
        act(FailNext(c.operation));
        QZLoginInitialise(0, 1);
        EXPECT_EQ(pump(), 1);
        EXPECT_EQ(QZIsLoginBusy(), 0);
        EXPECT_EQ(QZGetAuthenticationData(), record);
        ExpectFailed(record);
        // The code of the platform's error is kept as it came; 0 stands for success and -1 for no
        // outcome yet.
        EXPECT_EQ(qz::login::s_previousErrorCode, 3);
        EXPECT_EQ(timeline(), std::vector<std::string>{FailureLogLine()});
        TakeText(record->errorDescription);
    }
}

TEST_F(LoginVerification, AnErrorAfterASuccessFreesTheOldBuffersAndASuccessAfterItClearsTheError) {
    AuthenticationData* record = QZGetAuthenticationData();
    QZLoginInitialise(0, 0);
    pump();
    ExpectVerified(record);
    // TakeText gets a copy of the pointer, so the record still holds the freed address. The module
    // may overwrite it at the next answer but must not free or read it.
    EXPECT_EQ(TakeText(record->publicKeyUrl), kPublicKeyURL);

    act(FailNext(kFetch));
    QZLoginInitialise(0, 0);
    pump();
    ExpectFailed(record);
    EXPECT_EQ(timeline(), std::vector<std::string>{FailureLogLine()});
    EXPECT_EQ(TakeText(record->errorDescription), FailureDescription());

    // The game freed the error text; the next success must not touch it again.
    QZLoginInitialise(0, 0);
    pump();
    ExpectVerified(record);
    EXPECT_EQ(qz::login::s_previousErrorCode, 0);
    EXPECT_EQ(timeline(), std::vector<std::string>{});
    TakeText(record->publicKeyUrl);
}

TEST_F(LoginVerification, AnEmptySaltGivesLengthZero) {
    loadWorld(logintest::World("14.4.0", ""));
    AuthenticationData* record = QZGetAuthenticationData();
    QZLoginInitialise(0, 0);
    pump();
    // Bytes gives an empty vector for a null pointer as well as for length zero, so the test
    // leaves open which salt pointer an empty salt has.
    ExpectVerified(record, {});
    EXPECT_EQ(record->saltLength, 0);
    TakeText(record->publicKeyUrl);
}

TEST_F(LoginVerification, NotSignedInEndsWithinTheCallAndLeavesTheRecord) {
    AuthenticationData* record = QZGetAuthenticationData();
    QZLoginInitialise(0, 0);
    pump();
    // A copy of the struct, pointers included. The later byte comparison therefore demands the
    // very same buffers, not just equal contents.
    const AuthenticationData before = *record;

    act(R"({"action": "signOut"})");
    QZLoginInitialise(0, 1);
    EXPECT_EQ(QZIsLoginBusy(), 0);
    EXPECT_EQ(QZSim_PendingCount(), 0) << "no platform request is made";
    // Being signed out is reported as code 1 in the module's own domain and reaches neither the
    // record nor the log, so a game reading the record still sees the earlier success.
    EXPECT_EQ(qz::login::s_previousErrorCode, 1);
    EXPECT_EQ(qz::login::s_previousErrorDomain, "QZLoginErrorDomain");
    // The flag is stored even though the request is refused; the earlier call had passed 0.
    EXPECT_TRUE(qz::login::s_useGamePlayerID);
    EXPECT_EQ(QZGetAuthenticationData(), record);
    EXPECT_EQ(std::memcmp(record, &before, sizeof before), 0);
    ExpectVerified(record);
    EXPECT_EQ(timeline(), std::vector<std::string>{});
    TakeText(record->publicKeyUrl);
}

TEST_F(LoginVerification, OverlappingRequestsStayBusyUntilTheLastAnswersAndTheLastWins) {
    // Request 0 succeeds, request 1 fails; run them in both orders.
    for (int first : {0, 1}) {
        SCOPED_TRACE(first == 0 ? "success first" : "error first");
        qz::ResetLoginState();
        loadWorld(logintest::World());
        AuthenticationData* record = QZGetAuthenticationData();

        QZLoginInitialise(0, 0);
        // Armed after request 0 was made, so it is request 1 that fails, whichever of them is run
        // first.
        act(FailNext(kFetch));
        QZLoginInitialise(0, 0);
        ASSERT_EQ(QZSim_PendingCount(), 2);

        ASSERT_TRUE(QZSim_RunPending(first));
        EXPECT_EQ(QZIsLoginBusy(), 1) << "a request is still outstanding";
        // Whichever request ran first has left the list, so the remaining one is at index 0. With
        // first equal to 1 the error runs, then the success, and the record ends verified.
        ASSERT_TRUE(QZSim_RunPending(0));
        EXPECT_EQ(QZIsLoginBusy(), 0);
        EXPECT_EQ(QZGetAuthenticationData(), record);
        // The error is logged once in both orders, even when a later success has cleared it from
        // the record.
        EXPECT_EQ(timeline(), std::vector<std::string>{FailureLogLine()});
        if (first == 0) {
            ExpectFailed(record);
            TakeText(record->errorDescription);
        } else {
            ExpectVerified(record);
            TakeText(record->publicKeyUrl);
        }
    }
}

TEST_F(LoginVerification, NotSignedInKeepsBusyWhileAnEarlierRequestIsOutstanding) {
    AuthenticationData* record = QZGetAuthenticationData();
    QZLoginInitialise(0, 0);
    act(R"({"action": "signOut"})");
    QZLoginInitialise(0, 0);
    // The refused call records its outcome at once but must not end the wait for the first
    // request, which would let the game read the record too early.
    EXPECT_EQ(QZIsLoginBusy(), 1);
    EXPECT_EQ(qz::login::s_previousErrorCode, 1);

    // The earlier request was made while signed in and answers with the data.
    EXPECT_EQ(pump(), 1);
    EXPECT_EQ(QZIsLoginBusy(), 0);
    ExpectVerified(record);
    // The late success replaces the code 1 left by the refused call: the recorded outcome is that
    // of the last answer, not of the last call.
    EXPECT_EQ(qz::login::s_previousErrorCode, 0);
    EXPECT_EQ(timeline(), std::vector<std::string>{});
    TakeText(record->publicKeyUrl);
}

// A reset returns the module to its load-time state while a request it made is still with the
// platform. That request's answer belongs to no one: it neither ends the request made since nor
// writes the record, whether it comes alone or in the same pump.
TEST_F(LoginVerification, AnAnswerToARequestMadeBeforeAResetChangesNothing) {
    for (bool onePump : {false, true}) {
        SCOPED_TRACE(onePump ? "in one pump" : "one at a time");
        QZSim_ResetPlugin();
        loadWorld(logintest::World());
        AuthenticationData* record = QZGetAuthenticationData();
        // The failure goes to the request made before the reset, so an answer wrongly accepted
        // would show up as an error text, a log line or code 3.
        act(FailNext(kFetch));
        QZLoginInitialise(0, 0);
        QZSim_ResetPlugin();
        QZLoginInitialise(0, 0);
        // Both are pending: the reset forgets the first request on the module's side but does not
        // withdraw it from the platform.
        ASSERT_EQ(QZSim_PendingCount(), 2);

        if (!onePump) {
            ASSERT_TRUE(QZSim_RunPending(0));
            EXPECT_EQ(QZIsLoginBusy(), 1) << "the request made since the reset is outstanding";
            const unsigned char zero[sizeof(AuthenticationData)] = {};
            EXPECT_EQ(std::memcmp(record, zero, sizeof zero), 0);
            // Still the load-time value, so the stale answer has not been recorded as an outcome
            // either.
            EXPECT_EQ(qz::login::s_previousErrorCode, -1);
        }
        pump();
        EXPECT_EQ(QZIsLoginBusy(), 0);
        ExpectVerified(record);
        EXPECT_EQ(qz::login::s_previousErrorCode, 0);
        EXPECT_EQ(timeline(), std::vector<std::string>{}) << "the earlier request's error is not logged";
        TakeText(record->publicKeyUrl);
    }
}

// The world that held outstanding requests goes: each ends with an error, as a request the platform
// can no longer answer, and the game reads it once busy is false; the next world answers anew.
TEST_F(LoginVerification, LoadingAWorldEndsItsOutstandingRequestsWithAnError) {
    // Static, so that the lambda can reach it without a capture; a lambda that captures does not
    // convert to a plain function pointer. It is cleared because a static would keep entries if
    // the test ran again in the same process.
    static std::vector<std::string> errors;
    errors.clear();
    QZRegisterRequestErrorCallback(
        [](int32_t hashCode, const char* request, const char* domain, int64_t code, const char* description) {
            errors.push_back(std::to_string(hashCode) + " " + request + " " + domain + " " +
                             std::to_string(code) + " " + description);
        });
    AuthenticationData* record = QZGetAuthenticationData();
    QZLoginInitialise(0, 0);
    // The version changes between the two calls so that one request of each kind is pending when
    // the world goes.
    act(R"({"action": "setSystemVersion", "version": "10.15.4"})");
    QZLoginInitialise(0, 0);
    ASSERT_EQ(PendingOperations(), (std::vector<std::string>{kFetch, kGenerate}));

    loadWorld(logintest::World());
    // Both requests end inside loadWorld, without a pump, so busy is already false when it
    // returns.
    EXPECT_EQ(QZIsLoginBusy(), 0);
    EXPECT_EQ(QZSim_PendingCount(), 0);
    EXPECT_EQ(qz::login::s_previousErrorCode, 3);
    const char* const kCutOff = "The world that held this request was replaced before it answered.";
    const std::string description =
        platform::makeError("GKErrorDomain", 3, {{platform::kLocalizedDescriptionKey, kCutOff}})
            ->description();
    EXPECT_EQ(record->publicKeyUrl, nullptr);
    EXPECT_EQ(record->signature, nullptr);
    ASSERT_NE(record->errorDescription, nullptr);
    EXPECT_EQ(TakeText(record->errorDescription), description);
    const std::string logLine =
        "log Received 'generateIdentityVerificationSignature' callback, error: " + description;
    EXPECT_EQ(timeline(), (std::vector<std::string>{logLine, logLine}));
    // The error callback gets the bare message with domain and code beside it, whereas the record
    // and the log carry the platform's full description of the error.
    const std::string error = std::string("0 IdentityVerification GKErrorDomain 3 ") + kCutOff;
    EXPECT_EQ(errors, (std::vector<std::string>{error, error}));

    QZLoginInitialise(0, 0);
    EXPECT_EQ(pump(), 1);
    EXPECT_EQ(QZIsLoginBusy(), 0);
    ExpectVerified(record);
    TakeText(record->publicKeyUrl);
}

TEST_F(LoginVerification, RequestLoginOnlyPointsToTheAuthenticateHandler) {
    QZRequestLogin();
    EXPECT_EQ(timeline(),
              std::vector<std::string>{
                  "log QZRequestLogin does not sign in: sign-in starts with the authenticate handler "
                  "(Unity_RegisterAuthenticateHandler), identity verification with QZLoginInitialise."});
    EXPECT_EQ(QZSim_PendingCount(), 0);
    EXPECT_EQ(QZIsLoginBusy(), 0);
    // The code is still at its load-time value, so the call counts as no login attempt at all.
    EXPECT_EQ(qz::login::s_previousErrorCode, -1);
}

TEST_F(LoginVerification, TheOutcomeIsRecordedAndItsTextComposedOnlyWhenNotified) {
    using qz::login::LoginRequestResult;
    EXPECT_EQ(qz::login::s_previousErrorDomain, "QZLoginErrorDomain");
    EXPECT_EQ(qz::login::s_previousErrorCode, -1);

    // The module's variables are set by hand, since LoginRequestResult is called directly here
    // with no request behind it.
    qz::login::s_useGamePlayerID = true;
    qz::login::s_isBusy = true;
    // With the last argument true the result is the domain, the code and the account id on lines
    // of their own; the flag makes that id A:_ann.
    EXPECT_EQ(LoginRequestResult("QZLoginErrorDomain", 0, true),
              std::optional<std::string>("QZLoginErrorDomain\n0\nA:_ann"));
    EXPECT_FALSE(qz::login::s_isBusy);
    EXPECT_EQ(qz::login::s_previousErrorCode, 0);

    // Without notification no text is returned, yet the domain and code are recorded all the same.
    EXPECT_EQ(LoginRequestResult("OtherDomain", 3, false), std::nullopt);
    EXPECT_EQ(qz::login::s_previousErrorDomain, "OtherDomain");
    EXPECT_EQ(qz::login::s_previousErrorCode, 3);

    act(R"({"action": "signOut"})");
    // Signed out there is no account id, and its line is left out entirely instead of being left
    // empty.
    EXPECT_EQ(LoginRequestResult("QZLoginErrorDomain", 1, true),
              std::optional<std::string>("QZLoginErrorDomain\n1"));
    EXPECT_EQ(timeline(), std::vector<std::string>{}) << "the outcome is not sent or logged";
}

TEST_F(LoginVerification, ResetReturnsToLoadTimeValuesWithTheSamePointer) {
    AuthenticationData* record = QZGetAuthenticationData();
    QZLoginInitialise(0, 1);
    pump();
    // The reset zeroes the record, so the text has to be taken while its address is still there.
    TakeText(record->publicKeyUrl);
    QZLoginInitialise(0, 1);  // left outstanding
    QZShowAchievementPage();

    qz::ResetLoginState();
    const unsigned char zero[sizeof(AuthenticationData)] = {};
    EXPECT_EQ(QZGetAuthenticationData(), record);
    EXPECT_EQ(std::memcmp(record, zero, sizeof zero), 0);
    EXPECT_FALSE(qz::login::s_isBusy);
    // The count drops to zero although the platform still holds the request; if it did not, busy
    // would wait for an answer that no longer belongs to the module's current state.
    EXPECT_EQ(qz::login::s_outstandingRequests, 0);
    EXPECT_FALSE(qz::login::s_useGamePlayerID);
    EXPECT_EQ(qz::login::s_previousErrorDomain, "QZLoginErrorDomain");
    EXPECT_EQ(qz::login::s_previousErrorCode, -1);
    EXPECT_EQ(qz::login::m_wrapper, nullptr);
}

}  // namespace
