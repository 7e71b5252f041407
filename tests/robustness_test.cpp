// Every export against what a game's script may pass: null, empty, 1 MB and malformed UTF-8 texts,
// separators that are empty or longer than the fields, joins with a piece too few or too many, and
// the extremes of every number type, in each state of the modules (never initialised, initialised,
// signed out, deinitialised). Each call must give its neutral result or do what its module
// documents, each request must end with exactly one completion event after its "SetHashCode", and
// nothing may crash or trip a sanitizer.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "QZMacCore.h"
#include "QZMacCore/CoreQueries.h"
#include "QZMacCore/GameCenterLocalPlayer.h"
#include "QZMacCore/ModuleState.h"
#include "QZMacCore/QZOutput.h"
#include "QZMacCoreSim.h"
#include "platform/Error.h"
#include "platform/UTF8.h"
#include "support/Timeline.h"

namespace platform::sim {
// A const array at namespace scope has internal linkage unless it is declared extern, so the
// keyword is what ties this name to the definition in another translation unit. The bound is
// unknown here, so sizeof cannot be used; the text is read up to its terminating null.
extern const char kDefaultWorldJson[];
}

namespace qztest {
namespace {

// The default world with fixed identity-verification data of a signed answer's shape (a 2048-bit
// signature, a 32-byte salt): the table enters a fresh world hundreds of times, and signing for real
// would make each one generate its RSA keys. Signing itself is tested on its own.
const std::string& defaultWorldWithFixedVerification() {
    // Built on the first call and kept for the whole run, so every enter() loads the same text and
    // pays for the parse and dump once.
    static const std::string world = [] {
        nlohmann::json json = nlohmann::json::parse(platform::sim::kDefaultWorldJson);
        // The lengths follow from base64, where four characters carry three bytes. The signature
        // has 340 + 4 = 344 characters, 86 groups, less two padding bytes: 86 * 3 - 2 = 256 bytes.
        // The salt has 44 characters, 11 groups, less one: 32 bytes. The QZGetAuthenticationData
        // row expects exactly these lengths and this timestamp, so change them together.
        json["localPlayer"]["identityVerification"] = {
            {"publicKeyURL", "https://static.gc.apple.com/public-key/gc-prod-10.cer"},
            {"signature", std::string(340, 'A') + "AA=="},
            {"salt", std::string(40, 'A') + "AAA="},
            {"timestamp", 1709726400000}};
        return json.dump();
    }();
    return world;
}

using Strings = std::vector<std::string>;

// Tags that open the expected error lines, each with its trailing space because messages are
// compared whole. kStateRows and kCases build their expected texts from these strings during
// start-up, and initialisation within one source file runs from top to bottom, so they must stay
// defined above the tables.
const std::string LP = "[GameCenterLocalPlayer] [Native] ";
const std::string LB = "[GameCenterLeaderboard] [Native] ";
const std::string MT = "[GameCenterMatches] [Native] ";
// Matches cannot be initialised here without a data callback. The rows that do so expect no match
// data, so whatever arrives leaves no timeline entry.
void ignoreMatchData(const char*, const uint8_t*, int64_t) {}

// What the default world's sign-in, loads and store give.
const std::string kHighScoreJoin = "high_score|High Score|0||(null)|(null)|0";
// Seven pieces, cut at "|". The two dates lie one week apart, which the last piece gives in
// seconds: 7 * 24 * 3600 = 604800. A leaderboard without dates has "(null)" twice and 0, as in the
// join above. The fourth piece is empty, hence the two separators in a row.
const std::string kWeeklyJoin = "weekly_best|Weekly Best|1||2024-03-04T09:00:00Z|2024-03-11T09:00:00Z|604800";
// An entry's six pieces hold no player identifier. The join still works where an identifier is
// expected, because loading entries registers their players; that is why initialiseEverything
// loads entries before any row uses this text.
const std::string kBobsEntryJoin = "0|2024-03-06T09:30:00Z|1500|2|1500|false";
const std::string kContainer = "file:///Users/ann/Library/Mobile%20Documents/iCloud~com~example~game/";
// Used to build the error whose full description the QZReportAchievement row expects in its log
// line.
const char* const kInvalidParameter =
    "The requested operation could not be completed because one or more parameters are invalid.";

// SignedOut and Deinitialised are both reached by way of Initialised, so they keep what the
// earlier steps left behind: the registered event channels, the stored cloud keys and, when signed
// out, the size of the last photo.
enum class State { NeverInitialised, Initialised, SignedOut, Deinitialised };
// The order in which the tests walk the states. A new state needs an entry here, a step in
// enter(), a name in name() and a column in StateRow; without the last, the choice in the StateRow
// test would fall through to the deinitialised column.
constexpr State kStates[] = {State::NeverInitialised, State::Initialised, State::SignedOut,
                             State::Deinitialised};

// Labels a failure through SCOPED_TRACE. The switch has no default, so compilers that check enum
// switches can point out a state that has no name yet.
const char* name(State state) {
    switch (state) {
        case State::NeverInitialised:
            return "never initialised";
        case State::Initialised:
            return "initialised";
        case State::SignedOut:
            return "signed out";
        case State::Deinitialised:
            return "deinitialised";
    }
    // Reached only by a value outside the enumeration; it gives every path a return value.
    return "?";
}

// A string argument as a game's script may pass it.
struct Text {
    // Appears in failure traces in place of the bytes, which may be a megabyte long or
    // unprintable.
    const char* name;
    // Null and empty must stay distinct: many rows expect "is nil" for a null pointer but "not
    // found" for an empty text.
    std::optional<std::string> bytes;  // absent: a null pointer

    // Points into this object's own string, so the Text must outlive the call that receives the
    // pointer. The texts used here hold no zero byte, so the callee reads them to their full
    // length.
    const char* arg() const { return bytes ? bytes->c_str() : nullptr; }
    // True for the null pointer alone. Malformed bytes are not null, even though seen() gives the
    // same empty text for both.
    bool isNull() const { return !bytes; }
    // What the plug-in reads: the empty text for null and for bytes that are not UTF-8.
    std::string seen() const { return bytes && platform::isValidUTF8(*bytes) ? *bytes : std::string(); }
};

// Returns a reference, so loops over states and rows do not copy the 1 MB text each time they
// visit it.
const std::vector<Text>& badTexts() {
    // 1 << 20 is 1,048,576 bytes. The length matters to the cloud rows: as a value it is exactly
    // the size at which the store is expected to refuse, and as a key it is far beyond 128 code
    // units. The other texts stay below both limits.
    static const std::vector<Text> texts = {
        {"null", std::nullopt},
        {"empty", std::string()},
        {"1 MB", std::string(1 << 20, 'x')},
        {"lone continuation bytes", std::string("\x80\xBF", 2)},
        {"overlong form", std::string("\xC0\xAF", 2)},                 // '/' in two bytes
        {"surrogate", std::string("\xED\xA0\x80", 3)},                 // U+D800
        {"truncated sequence", std::string("caf\xC3", 4)},             // the last character cut short
        {"multi-byte UTF-8", std::string("Zo\xC3\xAB \xE2\x9C\x93")},  // valid: comes through unchanged
        {"format directives", std::string("%@ %d %s %n %%")},          // text, never a format
    };
    return texts;
}

// Timeline entries.
std::string result(const std::string& value) {
    // Marks a return value, so it cannot be mistaken for an event or an error line. run() puts
    // this entry ahead of the timeline.
    return "= " + value;
}
// An error without domain and code: what MessageListener writes for a refusal the plug-in made
// itself.
std::string err(const std::string& message) {
    return "error " + message;
}
// platformErr("x", 17) gives "error x [GKErrorDomain 17]". MessageListener writes its entries with
// this same function, so expected and recorded texts cannot drift apart in form.
std::string platformErr(const std::string& message, int64_t code) {
    return "error " + message + " [GKErrorDomain " + std::to_string(code) + "]";
}
// An event on the leaderboard channel as the timeline shows it: lb("SetHashCode", "5") is "lb
// SetHashCode(5)". The match rows reuse that channel's recorder, so their events carry "lb" too.
std::string lb(const std::string& event, const std::string& payload) {
    return "lb " + event + "(" + payload + ")";
}
// The same form for the local-player channel. Achievement, photo and friend requests answer here,
// and the different prefix exposes an event sent on the wrong channel.
std::string lp(const std::string& event, const std::string& payload) {
    return "lp " + event + "(" + payload + ")";
}
// withoutLogLines recognises platform-log lines by this prefix, so the two must change together.
std::string log(const std::string& line) {
    return "log " + line;
}
std::string hash(int32_t hashCode) {
    // Signed decimal, so the smallest hash code is expected as "-2147483648", in full and with its
    // sign.
    return std::to_string(hashCode);
}

// op is the name the message carries, which need not be the export's own name: the row for
// Unity_GetLastPhotoForSizeLoadedPixelHeight expects "Unity_GetLastPhotoForSizeLoadedHeight" here.
std::string notInitialisedLP(const std::string& op) {
    return err(LP + op + " - GameCenterLocalPlayer is not initialised yet.");
}
std::string notInitialisedLB(const std::string& op) {
    return err(LB + op + " - GameCenterLeaderboard is not initialised yet.");
}
// Expected while the leaderboard module is initialised but the player is signed out. After
// deinitialisation the "not initialised" line is expected instead, even though the player is still
// signed in.
std::string notAuthenticatedLB(const std::string& op) {
    return err(LB + op + " - Player is not authenticated to GC.");
}

// Lets expected timelines be put together from shared parts. The first list is taken by value and
// extended; order and duplicates are kept, which matters because timelines are compared entry by
// entry and often hold the same "SetHashCode" twice.
Strings operator+(Strings a, const Strings& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Log-listener calls: the message, and the platform's error domain and code when the error is one the
// platform reported rather than one the plug-in made for its own refusal.
class MessageListener : public qz::LogListener {
  public:
    // Splits errors by origin. A null error, or one from any other domain, leaves the message
    // alone; a GKErrorDomain error adds its code. A row therefore fails if the plug-in refuses by
    // itself something the platform should have judged, or the other way round.
    void LogError(const std::string& message, const platform::ErrorPtr& error) override {
        if (error && error->domain() == "GKErrorDomain") {
            Timeline::get().add(platformErr(message, error->code()));
        } else {
            Timeline::get().add(err(message));
        }
    }
};

// A leaderboard request as each state answers it. Never initialised, its events have no channel and
// only the refusal is heard; signed out or deinitialised, it is refused at once on the channel still
// registered; initialised, it gets past the state checks to `initialised`, the argument's outcome.
Strings leaderboardRequest(State state, int32_t hashCode, const std::string& op, bool hasStartEvent,
                           const std::string& completed, const Strings& initialised) {
    // With no callback registered, neither "SetHashCode" nor a completion can reach the game, so
    // the error line is the whole answer.
    if (state == State::NeverInitialised) return {notInitialisedLB(op)};
    Strings events{lb("SetHashCode", hash(hashCode))};
    // Cuts the six characters of "Unity_" and appends "Started": Unity_LoadLeaderboards gives
    // LoadLeaderboardsStarted. The event comes before the state check, so refused requests are
    // expected to send it too. Where a request's lines carry another operation's name, the caller
    // has to replace this entry.
    if (hasStartEvent) events.push_back(lb(op.substr(std::string("Unity_").size()) + "Started", ""));
    // This branch and the next cannot both apply, because enter() deinitialises the modules with
    // the player still signed in. Both expect the hash code once: nothing reached the platform, so
    // there is no second announcement before an answer.
    if (state == State::SignedOut) return events + Strings{notAuthenticatedLB(op), lb(completed, "false")};
    if (state == State::Deinitialised) return events + Strings{notInitialisedLB(op), lb(completed, "false")};
    return events + initialised;
}

// A request refused for its argument, initialised.
Strings refused(const std::string& op, const std::string& sentence, const std::string& completed) {
    // Goes after the "SetHashCode" that leaderboardRequest or the row itself has already put in
    // the list; it adds no hash code of its own, as the refusal happens within the same call.
    return {err(LB + op + " - " + sentence), lb(completed, "false")};
}

// The platform's answer to a request it judges invalid: the completion's "SetHashCode", the error
// line and "false".
Strings invalidOnThePlatform(int32_t hashCode, const std::string& line, const std::string& completed) {
    // The hash code is announced again because the answer arrives later, when other requests may
    // have set another one. A request the platform refuses thus shows "SetHashCode" twice in all,
    // one the plug-in refuses only once.
    return {lb("SetHashCode", hash(hashCode)), platformErr(LB + line, 17), lb(completed, "false")};
}

// The lines and message of an external change of the cloud store, as the bridge reports it.
Strings cloudChange(const std::string& objectName, const std::string& json, bool toTheGame) {
    // toTheGame is false when no message callback was connected. The bridge is still expected to
    // write its three log lines then, and only the entry for the delivered message drops out, from
    // between the second and the third.
    Strings entries{log("[QZCloud cloudDidChange:]"), log("QZCloud iCloud available at: " + kContainer)};
    if (toTheGame) entries.push_back("cloud " + objectName + ".Native_CloudDidChange(" + json + ")");
    entries.push_back(log("[QZCloud UnitySendMessage(" + objectName + ", Native_CloudDidChange, " +
                          kContainer + ", " + json + ")]"));
    return entries;
}
// The store's line for a key longer than its 128 UTF-16 code units (the texts here are ASCII).
std::string keyTooLong(const std::string& method, const std::string& key) {
    // key.size() counts bytes, which equals UTF-16 code units only for ASCII. The 1 MB text, the
    // one key here over the limit, gives 1048576.
    return log("[NSUbiquitousKeyValueStore " + method + "] - a key of " + std::to_string(key.size()) +
               " UTF-16 code units is longer than the store's 128; nothing was stored.");
}
std::string quotaViolation(const std::string& key) {
    // Reason 2 is the platform's quota violation. The key goes into the JSON without escaping, so
    // pass plain keys such as "v".
    return R"({"NSUbiquitousKeyValueStoreChangeReasonKey":2,"NSUbiquitousKeyValueStoreChangedKeysKey":[")" +
           key + R"("]})";
}

// A timeline without its platform-log lines, each of which must be UTF-8.
Strings withoutLogLines(const Strings& entries) {
    // Filtering makes a run with development output comparable with one without it, since only log
    // lines may differ. The kept entries stay in their order.
    Strings kept;
    for (const std::string& entry : entries) {
        // rfind with position 0 tests the prefix alone, so a 1 MB entry is not searched through.
        if (entry.rfind("log ", 0) != 0) {
            kept.push_back(entry);
        } else {
            // Cuts the failure message to 200 bytes, as an entry may hold a 1 MB text. EXPECT is
            // used because the ASSERT macros return without a value and so do not compile in a
            // function that returns one.
            EXPECT_TRUE(platform::isValidUTF8(entry)) << entry.substr(0, 200);
        }
    }
    return kept;
}

std::string number(double value) {
    // "%g" gives six significant digits, at most 13 characters for a double, as in
    // "-1.79769e+308", so 32 bytes are ample. It writes NaN and the infinities as "nan", "inf" and
    // "-inf", which the float rows expect.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

// The record's two texts are the game's once verification is over; a game frees them.
void freeRecordTexts() {
    // Called after every run, often with nothing to free. free accepts null, and setting both
    // pointers to null afterwards keeps the next call from freeing the same memory twice. The
    // signature and salt are left alone; the QZGetAuthenticationData row still expects them.
    AuthenticationData* data = QZGetAuthenticationData();
    std::free(data->publicKeyUrl);
    data->publicKeyUrl = nullptr;
    std::free(data->errorDescription);
    data->errorDescription = nullptr;
}

nlohmann::json snapshot() {
    // The caller owns the returned text. The parsed value holds its own copies, so the text can be
    // freed before the result is used.
    char* text = QZSim_Snapshot();
    nlohmann::json parsed = nlohmann::json::parse(text);
    std::free(text);
    return parsed;
}

// Brings the plug-in into one of the four states and records what one call sends back. All suites
// here build on enter() and run(); since enter() starts from scratch, rows do not depend on each
// other or on their order.
class RobustnessTest : public PluginTest {
  protected:
    void SetUp() override {
        PluginTest::SetUp();
        listen();
    }

    // Called again from enter(), because resetting the modules also takes back what had been
    // registered with them.
    void listen() { qz::QZOutput::RegisterLogListener(std::make_shared<MessageListener>()); }

    // Starts over from load-time values and brings the plug-in into the state, with development
    // output on or off.
    void enter(State state, bool developmentBuild = false) {
        // The order matters: the reset comes first, since the sink, the listener and the
        // development flag set before it would go back to their load-time values, and the world is
        // loaded before any module talks to the platform.
        qz::ResetAllModules();
        // An ASSERT in a helper returns from the helper only. If the world cannot be loaded, the
        // calling test goes on and reports further failures, so look at the first one.
        ASSERT_TRUE(QZSim_LoadWorld(defaultWorldWithFixedVerification().c_str())) << QZSim_LastError();
        QZSim_SetLogSink(&Timeline::logLine);
        listen();
        // Set before the modules are initialised, so development output covers the initialisation
        // as well; the entries it leaves are discarded below.
        SetDevelopmentBuild(developmentBuild ? 1 : 0);
        // All states but the first start out fully initialised; the two branches that follow then
        // take something away again.
        if (state != State::NeverInitialised) initialiseEverything();
        if (state == State::SignedOut) {
            // The sign-out is an action on the simulated platform. Pumping lets the plug-in
            // receive it before the call under test runs.
            act(R"({"action":"signOut"})");
            pump();
        }
        if (state == State::Deinitialised) {
            // Both modules are taken down while the player stays signed in and the cloud bridge
            // and account channel stay connected. That is why the cloud rows expect the same in
            // this state as in the initialised one.
            Unity_DeinitialiseGameCenterLeaderboards();
            Unity_DeinitialiseGameCenterLocalPlayer();
        }
        // Reads the timeline and drops it, so run() reports only what the call under test caused
        // and not the events of getting into the state.
        timeline();
    }

    // Every module initialised the way a game starts: channels, cloud bridge with two keys, identity
    // verification, the local player signed in through the handler, the leaderboards loaded, one entry
    // load (which registers its players), a photo and a leaderboard image.
    void initialiseEverything() {
        // The channels come first, so that everything the later steps send is recorded and can be
        // checked at the end of this function.
        ConnectCallback(&Timeline::cloudMessage);
        QZLoginCallback("Account", &Timeline::accountMessage);
        QZCloud_InitializeWithGameObjectName("Cloud");
        // The two keys are what QZCloud_RetrieveAllCloudKeys is expected to list, as "a", the
        // separator, "b". A further key set here would change that row's result.
        QZCloud_SetIntForKey(1, "a");
        QZCloud_SetIntForKey(2, "b");
        // With the flag 1 the account functions are expected to give game player IDs such as
        // "A:_ann"; with 0, or before this call, team player IDs such as "T:_ann".
        QZLoginInitialise(0, 1);
        Unity_InitialiseGameCenterLocalPlayer(&Timeline::localPlayerEvent, "|");
        Unity_RegisterAuthenticateHandler();
        Unity_InitialiseGameCenterLeaderboards(&Timeline::leaderboardEvent, "|");
        // Null asks for every leaderboard. The answer waits for the pump below, as does the
        // sign-in through the handler registered just above.
        Unity_LoadLeaderboards(1, nullptr);
        pump();
        // Needs the pump before it: a join names a leaderboard only once that leaderboard was
        // loaded, and "A:_ann" can be found for the photo only after the handler registered the
        // local player. The arguments ask for player scope 0, time scope 2 and ten ranks from 1.
        Unity_LoadEntriesForPlayerScope(2, 0, 2, 1, 10, kHighScoreJoin.c_str());
        Unity_LoadPhotoForSize(3, 0, "A:_ann");
        Unity_LoadImage(4, kHighScoreJoin.c_str());
        pump();
        // The verification has finished by now, so its two texts belong to the game; freeing them
        // here keeps each enter() from leaking them.
        freeRecordTexts();
        const Strings start = timeline();
        // Looks for an entry anywhere in the timeline, so these checks do not depend on how the
        // answers of the different modules interleave.
        auto has = [&](const std::string& entry) {
            return std::find(start.begin(), start.end(), entry) != start.end();
        };
        // Checks the starting point itself. If a load failed here, rows that expect a photo of 32
        // pixels, an image of 256 or a registered player would fail with far less telling
        // messages.
        ASSERT_TRUE(has(lp("AuthenticateHandler", "true")));
        ASSERT_TRUE(has(lb("LoadLeaderboard", kHighScoreJoin)));
        ASSERT_TRUE(has(lb("LoadLeaderboard", kWeeklyJoin)));
        ASSERT_TRUE(has(lb("LoadEntryForPlayerScope", kBobsEntryJoin)));
        ASSERT_TRUE(has(lb("LoadImageCompleted", "true")));
        ASSERT_TRUE(has(lp("LoadPhotoForSizeCompleted", "true")));
        // Verification has to be over as well, or a later pump would change the authentication
        // record in the middle of a row.
        ASSERT_FALSE(QZIsLoginBusy());
    }

    // Runs a call, lets the platform answer, and gives what crossed the boundary: "= RESULT" first
    // for a call with a result, then the timeline.
    Strings run(const std::function<std::optional<std::string>()>& call) {
        // The result is taken before the platform answers, so it shows what the call gave by
        // itself. A row that wants the state after the answer pumps inside its own call. The
        // result is listed first in either case, ahead of events that may have come earlier.
        std::optional<std::string> value = call();
        pump();
        // Comes after the pump, because a verification started by the call allocates its texts
        // when it completes.
        freeRecordTexts();
        Strings entries;
        if (value) entries.push_back(result(*value));
        return entries + timeline();
    }
};

std::optional<std::string> none() {
    // Gives lambdas around void exports the return type the tables need, and tells run() to add no
    // "= " entry.
    return std::nullopt;
}
std::string flag(uint8_t value) {
    // The byte is promoted to an integer and printed as a number, not as a character. Its exact
    // value shows, so an export that returned 255 for true would fail a row expecting "1".
    return std::to_string(value);
}

// ---- exports without arguments, in every state -------------------------------------------------

struct StateRow {
    // Also becomes part of the test's name through rowName, so it must stay unique after that
    // replacement.
    const char* name;
    std::function<std::optional<std::string>()> call;
    // One expected timeline for each state, in the order of the State enumeration. Rows are
    // initialised by position, so swapping two columns compiles and checks the wrong state.
    Strings never, initialised, signedOut, deinitialised;
};

// GoogleTest finds this overload through the argument's namespace, so it must stay in the same one
// as StateRow. Without it a failing parameter would be printed as raw bytes. The other row types
// have theirs for the same reason.
void PrintTo(const StateRow& row, std::ostream* os) {
    *os << row.name;
}

class ExportsWithoutArguments : public RobustnessTest, public ::testing::WithParamInterface<StateRow> {};

// Each row makes its call eight times, in four states with development output off and then on.
TEST_P(ExportsWithoutArguments, GiveTheirNeutralResultInEveryState) {
    const StateRow& row = GetParam();
    for (State state : kStates) {
        SCOPED_TRACE(name(state));
        enter(state);
        // The last branch takes every state not named before it, which today is Deinitialised
        // alone.
        const Strings& expected = state == State::NeverInitialised ? row.never
                                  : state == State::Initialised    ? row.initialised
                                  : state == State::SignedOut      ? row.signedOut
                                                                   : row.deinitialised;
        EXPECT_EQ(run(row.call), expected);
        // The state is entered afresh because the first call may have changed it:
        // Unity_ShowGameCenter leaves a view up and the deinitialise exports switch a module off.
        // Development builds may add log lines, so those are removed from both sides while
        // results, errors and events must match.
        enter(state, true);
        EXPECT_EQ(withoutLogLines(run(row.call)), withoutLogLines(expected));
    }
}

std::optional<std::string> taken(char* text) {
    // Turns the copied text into the optional that the table's call type requires.
    return own(text);
}

// The record without its two texts, which the fixture hands to the game.
std::optional<std::string> record() {
    // Remembers the address seen on the first call in the process. The game may keep this pointer,
    // so every later state has to give the same record; a different address shows as "moved" in
    // the result.
    static AuthenticationData* const first = QZGetAuthenticationData();
    const AuthenticationData* data = QZGetAuthenticationData();
    // Length and pointer are shown separately, so a length without data, or data with length 0,
    // does not go unnoticed.
    return std::string(data == first ? "same record" : "moved") + " signature " +
           std::to_string(data->signatureLength) + (data->signature ? " bytes" : " none") + " salt " +
           std::to_string(data->saltLength) + (data->salt ? " bytes" : " none") + " timestamp " +
           std::to_string(data->timestamp);
}

const Strings kSame;  // nothing crosses the boundary
// The keys stand in alphabetical order because nlohmann::json keeps object members sorted by
// default, and the row compares the dumped text.
const char* const kAchievementsView =
    R"([{"initializer":"initWithState","presentedBy":"dialogController","view":"gameCenter","viewState":1}])";

Strings achievementRefusedSignedOut(const std::string& op, const std::string& completed,
                                    const std::string& hashCode = "-2147483648") {
    // The hash code appears once because the refusal comes at once. Its default is the smallest
    // 32-bit value, which the calling rows pass as their request's hash code.
    return {lp("SetHashCode", hashCode), err(LP + op + " - Player is not authenticated to GC."), lp(completed, "false")};
}
Strings achievementRefusedDeinitialised(const std::string& op, const std::string& completed,
                                        const std::string& hashCode = "-2147483648") {
    // The local-player channel is still registered after deinitialisation, so the game hears the
    // completion and not just the error line, as it would before the first initialisation.
    return {lp("SetHashCode", hashCode), notInitialisedLP(op), lp(completed, "false")};
}

const StateRow kStateRows[] = {
    {"Unity_TestNativeLogError",
     [] {
         Unity_TestNativeLogError();
         return none();
     },
     {err("Test Native LogError")},
     {err("Test Native LogError")},
     {err("Test Native LogError")},
     {err("Test Native LogError")}},
    {"Unity_GetLocaleString",
     [] { return taken(Unity_GetLocaleString()); },
     {result("en_GB")},
     {result("en_GB")},
     {result("en_GB")},
     {result("en_GB")}},
    {"Unity_GetLanguageCode",
     [] { return taken(Unity_GetLanguageCode()); },
     {result("en-GB")},
     {result("en-GB")},
     {result("en-GB")},
     {result("en-GB")}},
    {"Unity_GetISO2CountryCode",
     [] { return taken(Unity_GetISO2CountryCode()); },
     {result("GB")},
     {result("GB")},
     {result("GB")},
     {result("GB")}},
    {"Unity_GetClientCode",
     [] { return taken(Unity_GetClientCode()); },
     {result("19103744")},
     {result("19103744")},
     {result("19103744")},
     {result("19103744")}},
    {"Unity_RequestReview",
     [] {
         // The count is read from the simulated platform, as the export returns nothing. It is 1
         // in each state because enter() loads a new world before every call.
         Unity_RequestReview();
         return std::optional<std::string>(snapshot()["reviewRequests"].dump());
     },
     {result("1")},
     {result("1")},
     {result("1")},
     {result("1")}},
    {"QZCloud_Synchronize",
     [] { return std::optional<std::string>(flag(QZCloud_Synchronize())); },
     {result("0"), log("QZCloud synchronized:NO")},
     {result("1"), log("QZCloud synchronized:YES")},
     {result("1"), log("QZCloud synchronized:YES")},
     {result("1"), log("QZCloud synchronized:YES")}},
    {"QZRequestLogin",
     [] {
         // The one effect expected is the log line, the same in every state: no error, no event
         // and no sign-in.
         QZRequestLogin();
         return none();
     },
     {log("QZRequestLogin does not sign in: sign-in starts with the authenticate handler "
          "(Unity_RegisterAuthenticateHandler), identity verification with QZLoginInitialise.")},
     {log("QZRequestLogin does not sign in: sign-in starts with the authenticate handler "
          "(Unity_RegisterAuthenticateHandler), identity verification with QZLoginInitialise.")},
     {log("QZRequestLogin does not sign in: sign-in starts with the authenticate handler "
          "(Unity_RegisterAuthenticateHandler), identity verification with QZLoginInitialise.")},
     {log("QZRequestLogin does not sign in: sign-in starts with the authenticate handler "
          "(Unity_RegisterAuthenticateHandler), identity verification with QZLoginInitialise.")}},
    {"QZGetAuthenticationData",
     [] { return record(); },
     {result("same record signature 0 none salt 0 none timestamp 0")},
     {result("same record signature 256 bytes salt 32 bytes timestamp 1709726400000")},
     {result("same record signature 256 bytes salt 32 bytes timestamp 1709726400000")},
     {result("same record signature 256 bytes salt 32 bytes timestamp 1709726400000")}},
    {"QZGetAccountId",
     [] { return taken(QZGetAccountId()); },
     {result("T:_ann")},
     {result("A:_ann")},
     {result("<NULL>")},
     {result("A:_ann")}},
    {"QZGetAccountNickname",
     [] { return taken(QZGetAccountNickname()); },
     {result("ann")},
     {result("ann")},
     {result("<NULL>")},
     {result("ann")}},
    {"QZIsLoggedIn",
     [] { return std::optional<std::string>(flag(QZIsLoggedIn())); },
     {result("1")},
     {result("1")},
     {result("0")},
     {result("1")}},
    {"QZIsLoginBusy",
     [] { return std::optional<std::string>(flag(QZIsLoginBusy())); },
     {result("0")},
     {result("0")},
     {result("0")},
     {result("0")}},
    {"QZIsUnderage",
     [] { return std::optional<std::string>(flag(QZIsUnderage())); },
     {result("0")},
     {result("0")},
     {result("0")},
     {result("0")}},
    {"QZIsMultiplayerRestricted",
     [] { return std::optional<std::string>(flag(QZIsMultiplayerRestricted())); },
     {result("0")},
     {result("0")},
     {result("0")},
     {result("0")}},
    {"QZShowAchievementPage",
     [] {
         // Reads the platform's list of presented views, which shows which view was opened and
         // from where, not merely that one is up. Signed out, the list stays empty and no error
         // line is expected, unlike with Unity_ShowAchievements.
         QZShowAchievementPage();
         return std::optional<std::string>(snapshot()["presented"].dump());
     },
     {result(kAchievementsView)},
     {result(kAchievementsView)},
     {result("[]")},
     {result(kAchievementsView)}},
    {"Unity_DeinitialiseGameCenterLocalPlayer",
     [] {
         // The registry's count is expected to be -1 afterwards in every state, also where there
         // was nothing to deinitialise, so a repeated call is harmless.
         Unity_DeinitialiseGameCenterLocalPlayer();
         return std::optional<std::string>(std::to_string(qz::RegisteredPlayerCount()));
     },
     {result("-1")},
     {result("-1")},
     {result("-1")},
     {result("-1")}},
    {"Unity_GetLocalPlayerPropertiesJoin",
     [] { return taken(Unity_GetLocalPlayerPropertiesJoin()); },
     {result("<NULL>"), notInitialisedLP("Unity_GetLocalPlayerPropertiesJoin")},
     {result("A:_ann|Ann")},
     {result("A:_ann|Ann")},
     {result("<NULL>"), notInitialisedLP("Unity_GetLocalPlayerPropertiesJoin")}},
    {"Unity_Authenticated",
     [] { return std::optional<std::string>(flag(Unity_Authenticated())); },
     {result("0"), notInitialisedLP("Unity_Authenticated")},
     {result("1")},
     {result("0")},
     {result("0"), notInitialisedLP("Unity_Authenticated")}},
    {"Unity_GamePlayerID",
     [] { return taken(Unity_GamePlayerID()); },
     {result("<NULL>"), notInitialisedLP("Unity_GamePlayerID")},
     {result("A:_ann")},
     {result("<NULL>")},
     {result("<NULL>"), notInitialisedLP("Unity_GamePlayerID")}},
    {"Unity_Underage",
     [] { return std::optional<std::string>(flag(Unity_Underage())); },
     {result("1"), notInitialisedLP("Unity_Underage")},
     {result("0")},
     {result("1")},
     {result("1"), notInitialisedLP("Unity_Underage")}},
    {"Unity_MultiplayerGamingRestricted",
     [] { return std::optional<std::string>(flag(Unity_MultiplayerGamingRestricted())); },
     {result("1"), notInitialisedLP("Unity_MultiplayerGamingRestricted")},
     {result("0")},
     {result("1")},
     {result("1"), notInitialisedLP("Unity_MultiplayerGamingRestricted")}},
    {"Unity_PersonalisedCommunicationRestricted",
     [] { return std::optional<std::string>(flag(Unity_PersonalisedCommunicationRestricted())); },
     {result("1"), notInitialisedLP("Unity_PersonalisedCommunicationRestricted")},
     {result("0")},
     {result("1")},
     {result("1"), notInitialisedLP("Unity_PersonalisedCommunicationRestricted")}},
    {"Unity_RegisterAuthenticateHandler",
     [] {
         // Signing out does not remove the handler, so the signed-out state expects "already
         // registered" just like the initialised one.
         Unity_RegisterAuthenticateHandler();
         return none();
     },
     {notInitialisedLP("Unity_RegisterAuthenticateHandler")},
     {err(LP + "Unity_RegisterAuthenticateHandler - Authenticate handler is already registered.")},
     {err(LP + "Unity_RegisterAuthenticateHandler - Authenticate handler is already registered.")},
     {notInitialisedLP("Unity_RegisterAuthenticateHandler")}},
    {"Unity_UnregisterAuthenticateHandler",
     [] {
         Unity_UnregisterAuthenticateHandler();
         return none();
     },
     {notInitialisedLP("Unity_UnregisterAuthenticateHandler")},
     kSame,
     kSame,
     {notInitialisedLP("Unity_UnregisterAuthenticateHandler")}},
    {"Unity_GetLastPhotoForSizeLoadedPixelHeight",
     [] { return std::optional<std::string>(std::to_string(Unity_GetLastPhotoForSizeLoadedPixelHeight())); },
     {result("0"), notInitialisedLP("Unity_GetLastPhotoForSizeLoadedHeight")},
     {result("32")},
     {result("32")},
     {result("0"), notInitialisedLP("Unity_GetLastPhotoForSizeLoadedHeight")}},
    {"Unity_GetLastPhotoForSizeLoadedPixelWidth",
     [] { return std::optional<std::string>(std::to_string(Unity_GetLastPhotoForSizeLoadedPixelWidth())); },
     {result("0"), notInitialisedLP("Unity_GetLastPhotoForSizeLoadedPixelWidth")},
     {result("32")},
     {result("32")},
     {result("0"), notInitialisedLP("Unity_GetLastPhotoForSizeLoadedPixelWidth")}},
    // Achievements: requests of the local-player channel, refused while it is not initialised or the
    // player is signed out; the default world's player has progress in one achievement.
    {"Unity_LoadAchievements",
     [] {
         // The two equal "SetHashCode" entries are the request's own and the one sent just before
         // its answer; the refused states have the first alone.
         Unity_LoadAchievements(std::numeric_limits<int32_t>::min());
         return none();
     },
     {notInitialisedLP("Unity_LoadAchievements")},
     {lp("SetHashCode", "-2147483648"), lp("SetHashCode", "-2147483648"),
      lp("LoadAchievement", "ten_wins|40|false|2024-03-05T21:00:00Z|false|A:_ann"),
      lp("LoadAchievementsCompleted", "true")},
     achievementRefusedSignedOut("Unity_LoadAchievements", "LoadAchievementsCompleted"),
     achievementRefusedDeinitialised("Unity_LoadAchievements", "LoadAchievementsCompleted")},
    {"Unity_LoadAchievementDescriptions",
     [] {
         // Uses the largest hash code where the neighbouring rows use the smallest, so both ends
         // of the range pass through this channel. The descriptions are expected in the world's
         // order, followed by one completion.
         Unity_LoadAchievementDescriptions(std::numeric_limits<int32_t>::max());
         return none();
     },
     {notInitialisedLP("Unity_LoadAchievementDescriptions")},
     {lp("SetHashCode", "2147483647"), lp("SetHashCode", "2147483647"),
      lp("LoadAchievementDescription", "first_win||First Win|You won your first race.|Win a race.|10|false|false|61.5|||"),
      lp("LoadAchievementDescription", "ten_wins||Ten Wins|You won ten races.|Win ten races.|25|false|false|12|||"),
      lp("LoadAchievementDescription",
         "high_roller||High Roller|You scored 2000 points in one race.|Score 2000 points in one race.|50|true|false||||"),
      lp("LoadAchievementDescriptionsCompleted", "true")},
     achievementRefusedSignedOut("Unity_LoadAchievementDescriptions", "LoadAchievementDescriptionsCompleted", "2147483647"),
     achievementRefusedDeinitialised("Unity_LoadAchievementDescriptions", "LoadAchievementDescriptionsCompleted",
                                     "2147483647")},
    {"Unity_ResetAchievements",
     [] {
         Unity_ResetAchievements(std::numeric_limits<int32_t>::min());
         return none();
     },
     {notInitialisedLP("Unity_ResetAchievements")},
     {lp("SetHashCode", "-2147483648"), lp("SetHashCode", "-2147483648"), lp("ResetAchievementsCompleted", "true")},
     achievementRefusedSignedOut("Unity_ResetAchievements", "ResetAchievementsCompleted"),
     achievementRefusedDeinitialised("Unity_ResetAchievements", "ResetAchievementsCompleted")},
    {"the achievement image getters",
     [] {
         // Width and height are read in separate statements because the operands of + may be
         // evaluated in any order, and each getter writes its own error line. The expected
         // timeline has the width's line first.
         const int32_t width = Unity_GetLastAchievementImageLoadedPixelWidth();
         const int32_t height = Unity_GetLastAchievementImageLoadedPixelHeight();
         return std::optional<std::string>(std::to_string(width) + " " + std::to_string(height));
     },
     {result("0 0"), notInitialisedLP("Unity_GetLastAchievementImageLoadedPixelWidth"),
      notInitialisedLP("Unity_GetLastAchievementImageLoadedPixelHeight")},
     {result("0 0"), err(LP + "Unity_GetLastAchievementImageLoadedPixelWidth - m_lastLoadedAchievementImage is nil."),
      err(LP + "Unity_GetLastAchievementImageLoadedPixelHeight - m_lastLoadedAchievementImage is nil.")},
     {result("0 0"), err(LP + "Unity_GetLastAchievementImageLoadedPixelWidth - m_lastLoadedAchievementImage is nil."),
      err(LP + "Unity_GetLastAchievementImageLoadedPixelHeight - m_lastLoadedAchievementImage is nil.")},
     {result("0 0"), notInitialisedLP("Unity_GetLastAchievementImageLoadedPixelWidth"),
      notInitialisedLP("Unity_GetLastAchievementImageLoadedPixelHeight")}},
    // Any non-zero byte asks for the completed placeholder; the result starts with PNG's signature.
    {"Unity_GetAchievementPlaceholderImage",
     [] {
         const std::string completed = own(Unity_GetAchievementPlaceholderImage(0xFF));
         const std::string incomplete = own(Unity_GetAchievementPlaceholderImage(0));
         // PNG's signature is eight bytes, 64 bits, and eleven base64 characters carry 66, so the
         // first eleven cover it together with two zero bits of the next byte. "<NULL>" is shorter
         // and comes through substr whole. Comparing the two texts shows whether the flag chose
         // different images.
         return std::optional<std::string>(completed.substr(0, 11) + (completed == incomplete ? " same" : " other"));
     },
     {result("<NULL> same"), notInitialisedLP("Unity_GetAchievementPlaceholderImage"),
      notInitialisedLP("Unity_GetAchievementPlaceholderImage")},
     {result("iVBORw0KGgo other")},
     {result("iVBORw0KGgo other")},
     {result("<NULL> same"), notInitialisedLP("Unity_GetAchievementPlaceholderImage"),
      notInitialisedLP("Unity_GetAchievementPlaceholderImage")}},
    {"Unity_DeinitialiseGameCenterLeaderboards",
     [] {
         // The module answers 0 for its availability afterwards, in every state, so deinitialising
         // twice or before any initialisation changes nothing.
         Unity_DeinitialiseGameCenterLeaderboards();
         return std::optional<std::string>(flag(Unity_IsGameCenterLeaderboardsAvailable()));
     },
     {result("0")},
     {result("0")},
     {result("0")},
     {result("0")}},
    {"Unity_IsGameCenterLeaderboardsAvailable",
     [] { return std::optional<std::string>(flag(Unity_IsGameCenterLeaderboardsAvailable())); },
     {result("0")},
     {result("1")},
     {result("0")},
     {result("0")}},
    {"Unity_IsGameCenterAPIOlderThanMacOS11",
     [] { return std::optional<std::string>(flag(Unity_IsGameCenterAPIOlderThanMacOS11())); },
     {result("0")},
     {result("0")},
     {result("0")},
     {result("0")}},
    {"Unity_GetLastImageLoadedPixelHeight",
     [] { return std::optional<std::string>(std::to_string(Unity_GetLastImageLoadedPixelHeight())); },
     {result("-1"), notInitialisedLB("Unity_GetLastImageLoadedHeight")},
     {result("256")},
     {result("-1"), notAuthenticatedLB("Unity_GetLastImageLoadedHeight")},
     {result("-1"), notInitialisedLB("Unity_GetLastImageLoadedHeight")}},
    {"Unity_GetLastImageLoadedPixelWidth",
     [] { return std::optional<std::string>(std::to_string(Unity_GetLastImageLoadedPixelWidth())); },
     {result("-1"), notInitialisedLB("Unity_GetLastImageLoadedPixelWidth")},
     {result("256")},
     {result("-1"), notAuthenticatedLB("Unity_GetLastImageLoadedPixelWidth")},
     {result("-1"), notInitialisedLB("Unity_GetLastImageLoadedPixelWidth")}},
    {"Unity_GetLastLoadEntriesForPlayerScopeTotalPlayerCount",
     [] {
         // The 5 comes from the entry load in initialiseEverything. The value is kept from that
         // load, yet signed out it is expected to be refused with -1.
         return std::optional<std::string>(
             std::to_string(Unity_GetLastLoadEntriesForPlayerScopeTotalPlayerCount()));
     },
     {result("-1"), notInitialisedLB("Unity_GetLastLoadEntriesForPlayerScopeTotalPlayerCount")},
     {result("5")},
     {result("-1"), notAuthenticatedLB("Unity_GetLastLoadEntriesForPlayerScopeTotalPlayerCount")},
     {result("-1"), notInitialisedLB("Unity_GetLastLoadEntriesForPlayerScopeTotalPlayerCount")}},
    {"Unity_ShowGameCenter",
     [] {
         // Depends on the platform's sign-in and not on this plug-in's modules: the world starts
         // with the player signed in, so the view opens even before anything was initialised. The
         // two rows for friends and achievements follow the same rule.
         Unity_ShowGameCenter();
         return std::optional<std::string>(flag(Unity_IsPresentingGameCenter()));
     },
     {result("1")},
     {result("1")},
     {result("0"), err("Player is not authenticated, so GameCenter can't be shown.")},
     {result("1")}},
    {"Unity_ShowFriends",
     [] {
         Unity_ShowFriends();
         return std::optional<std::string>(flag(Unity_IsPresentingGameCenter()));
     },
     {result("1")},
     {result("1")},
     {result("0"), err("Player is not authenticated, so GameCenter can't be shown.")},
     {result("1")}},
    {"friends availability",
     [] {
         return std::optional<std::string>(flag(Unity_IsFriendsListAvailable()) + " " +
                                           flag(Unity_IsFriendsPageAvailable()));
     },
     {result("1 1")},
     {result("1 1")},
     {result("1 1")},
     {result("1 1")}},
    {"Unity_LoadFriends",
     [] {
         // Friends use the local-player channel and its initialisation, but their error lines
         // carry a tag of their own, written out in this row.
         Unity_LoadFriends(1);
         return none();
     },
     {err("[GameCenterFriends] [Native] Unity_LoadFriends - GameCenterLocalPlayer is not initialised yet.")},
     {lp("SetHashCode", "1"), lp("SetHashCode", "1"), lp("LoadFriend", "A:_bob|Bob"),
      lp("LoadFriend", "A:_cat|Cat"), lp("LoadFriendsCompleted", "true")},
     {lp("SetHashCode", "1"),
      err("[GameCenterFriends] [Native] Unity_LoadFriends - Player is not authenticated to GC."),
      lp("LoadFriendsCompleted", "false")},
     {lp("SetHashCode", "1"),
      err("[GameCenterFriends] [Native] Unity_LoadFriends - GameCenterLocalPlayer is not initialised yet."),
      lp("LoadFriendsCompleted", "false")}},
    {"Unity_ShowAchievements",
     [] {
         Unity_ShowAchievements();
         return std::optional<std::string>(flag(Unity_IsPresentingGameCenter()));
     },
     {result("1")},
     {result("1")},
     {result("0"), err("Player is not authenticated, so GameCenter can't be shown.")},
     {result("1")}},
    {"Unity_IsPresentingGameCenter",
     [] { return std::optional<std::string>(flag(Unity_IsPresentingGameCenter())); },
     {result("0")},
     {result("0")},
     {result("0")},
     {result("0")}},
    {"Unity_IsAccessPointAvailable",
     [] { return std::optional<std::string>(flag(Unity_IsAccessPointAvailable())); },
     {result("1")},
     {result("1")},
     {result("1")},
     {result("1")}},
    {"Unity_IsAccessPointShown",
     [] { return std::optional<std::string>(flag(Unity_IsAccessPointShown())); },
     {result("0")},
     {result("0")},
     {result("0")},
     {result("0")}},
    {"Unity_HideAccessPoint",
     [] {
         // The access point starts out hidden in each fresh world, so hiding it is expected to
         // give the error line in all four states.
         Unity_HideAccessPoint();
         return none();
     },
     {err("GameCenter access point is already hidden.")},
     {err("GameCenter access point is already hidden.")},
     {err("GameCenter access point is already hidden.")},
     {err("GameCenter access point is already hidden.")}},
    {"access point geometry",
     [] {
         // All four values are 0 as long as the access point is not shown. The getters report
         // nothing else, so the order in which they are evaluated does not matter.
         return std::optional<std::string>(
             number(Unity_GetAccessPointOriginX()) + " " + number(Unity_GetAccessPointOriginY()) + " " +
             number(Unity_GetAccessPointSizeWidth()) + " " + number(Unity_GetAccessPointSizeHeight()));
     },
     {result("0 0 0 0")},
     {result("0 0 0 0")},
     {result("0 0 0 0")},
     {result("0 0 0 0")}},
};

std::string rowName(const char* text) {
    // GoogleTest accepts only letters, digits and underscores in parameter names, so
    // "Unity_LoadImage join" becomes "Unity_LoadImage_join". Two names that differ in punctuation
    // alone would become the same, and GoogleTest stops on duplicates.
    std::string out;
    // isalnum is undefined for negative values, which a plain char may have; the cast keeps every
    // byte within its range.
    for (const char* c = text; *c; ++c) out += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return out;
}

// The table is copied into the suite, and the lambda names each instance after its row instead of
// its index, so a filter can pick a single export.
INSTANTIATE_TEST_SUITE_P(EveryState, ExportsWithoutArguments, ::testing::ValuesIn(kStateRows),
                         [](const auto& info) { return rowName(info.param.name); });

// ---- string arguments: null, empty, 1 MB and malformed UTF-8, in every state -------------------

struct TextRow {
    const char* name;
    std::function<std::optional<std::string>(const Text&)> call;
    // A function and not a list, since the outcome depends on both the state and the text. The
    // text has to be repeated in many of the messages, as the plug-in read it.
    std::function<Strings(State, const Text&)> expected;
};

void PrintTo(const TextRow& row, std::ostream* os) {
    *os << row.name;
}

class StringArguments : public RobustnessTest, public ::testing::WithParamInterface<TextRow> {};

// Nine texts in four states give 36 combinations for each row, and each combination runs twice, so
// a row costs 72 fresh worlds.
TEST_P(StringArguments, GiveTheirNeutralResultOrDoWhatTheModuleDocuments) {
    const TextRow& row = GetParam();
    for (State state : kStates) {
        for (const Text& text : badTexts()) {
            SCOPED_TRACE(std::string(name(state)) + ", " + text.name);
            // A new state for every text: the calls store keys, rename objects or initialise
            // modules, and none of that may reach the next text.
            enter(state);
            const Strings quiet = run([&] { return row.call(text); });
            EXPECT_EQ(quiet, row.expected(state, text));
            // Development output formats the same texts into log lines, and changes nothing else.
            enter(state, true);
            // Compared with the quiet run and not with the table, so a failure here points at
            // development output itself. The filter also checks that the extra log lines are valid
            // UTF-8, although they were formatted from malformed texts.
            EXPECT_EQ(withoutLogLines(run([&] { return row.call(text); })), withoutLogLines(quiet));
        }
    }
}

bool initialised(State state) {
    // True once initialiseEverything has run, so also when signed out or deinitialised. It suits
    // the cloud bridge and the account channel, which neither step takes down; rows about the
    // other two modules test the exact state instead.
    return state != State::NeverInitialised;
}
bool signedIn(State state) {
    // The player's state on the platform. It is true before any initialisation as well, because
    // the world starts with the player signed in.
    return state != State::SignedOut;
}

// The leaderboard requests of the table, as named in their lines and events.
const std::string kPrevious = "Unity_LoadPreviousOccurrence";
const std::string kImage = "Unity_LoadImage";
const std::string kSubmitSeveral = "Unity_SubmitScoreToLeaderboards";
const std::string kSubmitOne = "Unity_SubmitScoreToLeaderboard";
const std::string kScope = "Unity_LoadEntriesForPlayerScope";

Strings notFound(const std::string& op, const Text& join, const std::string& completed) {
    // Null is refused before any lookup, with its own sentence.
    if (join.isNull()) return refused(op, "propertiesJoinToIdentifyLeaderboard is nil.", completed);
    // The message repeats the text as the plug-in read it, so for malformed bytes nothing stands
    // between the colon and the full stop.
    return refused(op, "Leaderboard not found with propertiesJoinToIdentifyLeaderboard:" + join.seen() + ".",
                   completed);
}

Strings playerNotFound(const std::string& op, const Text& identifier, const std::string& nilSentence,
                       const std::string& completed) {
    // Takes the nil sentence from the caller, since exports name the parameter differently:
    // "identifier" in the submissions, "identifiersJoin" in the load for chosen players.
    if (identifier.isNull()) return refused(op, nilSentence, completed);
    return refused(op, "Player not found with identifier:" + identifier.seen() + ".", completed);
}

const TextRow kTextRows[] = {
    {"QZLoginCallback name",
     [](const Text& t) {
         // The name cannot be read back, so a name load follows and the row checks to which object
         // its message goes.
         QZLoginCallback(t.arg(), &Timeline::accountMessage);
         QZLoadAccountPlayerNames("A:_bob");
         return none();
     },
     [](State s, const Text& t) {
         // Before QZLoginInitialise the ids are team player IDs; signed out the platform finds nobody.
         const std::string names = s == State::NeverInitialised ? "T:_bob|Bob"
                                   : signedIn(s)                ? "A:_bob|Bob"
                                                                : "";
         // An empty or malformed name still gets its message, addressed to an object with the
         // empty name.
         return Strings{"account " + t.seen() + ".OnLoadAccountPlayerNames(" + names + ")"};
     }},
    {"Unity_CoreInitialise name",
     [](const Text& t) {
         // Nothing crosses the boundary here, so the stored name is read directly from the
         // plug-in.
         Unity_CoreInitialise(t.arg());
         return std::optional<std::string>(qz::s_pluginObjectName);
     },
     [](State, const Text& t) { return Strings{result(t.seen())}; }},
    {"QZCloud_InitializeWithGameObjectName name",
     [](const Text& t) {
         // As with the account callback, the object name shows only when something is sent to it.
         // The external change made next is delivered at once and produces that message.
         QZCloud_InitializeWithGameObjectName(t.arg());
         QZSim_Act(R"({"action":"changeCloudExternally","values":{"coins":7},"reason":0})");
         return none();
     },
     [](State s, const Text& t) {
         return Strings{log("QZCloud iCloud available at: " + kContainer),
                        log("[QZCloud initializeWithGameObjectName:`" + t.seen() + "`]")} +
                cloudChange(
                    t.seen(),
                    R"({"NSUbiquitousKeyValueStoreChangeReasonKey":0,"NSUbiquitousKeyValueStoreChangedKeysKey":["coins"]})",
                    initialised(s));
     }},
    {"QZCloud_RetrieveAllCloudKeys separator",
     [](const Text& t) { return own(QZCloud_RetrieveAllCloudKeys(t.arg())); },
     [](State s, const Text& t) {
         // With a null, empty or malformed separator the two keys run together as "ab". Before
         // initialisation there are no keys, and the result is null, not an empty text.
         return Strings{result(initialised(s) ? "a" + t.seen() + "b" : "<NULL>")};
     }},
    {"QZCloud_StringForKey key", [](const Text& t) { return own(QZCloud_StringForKey(t.arg())); },
     [](State, const Text&) { return Strings{result("<NULL>")}; }},
    {"QZCloud_SetStringForKey value",
     [](const Text& t) {
         // The value comes first and the key second, here "v". Reading the key back tells an empty
         // value, which is stored as such, from an absent one, which gives "<NULL>".
         QZCloud_SetStringForKey(t.arg(), "v");
         return own(QZCloud_StringForKey("v"));
     },
     [](State s, const Text& t) {
         if (!initialised(s)) return Strings{result("<NULL>")};
         // The store holds 1 MB at most: it refuses the value and says so through a change notice.
         if (t.seen().size() >= (1 << 20))
             return Strings{result("<NULL>")} + cloudChange("Cloud", quotaViolation("v"), true);
         // Null and malformed values are stored as the empty text, so the result here is empty but
         // not "<NULL>".
         return Strings{result(t.seen())};
     }},
    {"QZCloud_SetStringForKey key",
     [](const Text& t) {
         // Swaps the roles of the row above: the fixed text is the value and the varied one the
         // key. Writing and reading with the same argument shows that both read it alike.
         QZCloud_SetStringForKey("v", t.arg());
         return own(QZCloud_StringForKey(t.arg()));
     },
     [](State s, const Text& t) {
         if (!initialised(s)) return Strings{result("<NULL>")};
         // Too long a key: refused at once with the store's line, and read back as absent.
         if (t.seen().size() > 128)
             return Strings{result("<NULL>"), keyTooLong("setString:forKey:", t.seen())};
         // Null, empty and malformed keys all mean the empty key, which works like any other and
         // gives the value back.
         return Strings{result("v")};
     }},
    {"QZCloud_SetFloatForKey and QZCloud_FloatForKey key",
     [](const Text& t) {
         // 1.5 is exact in binary, so the trip through the store loses nothing and prints as
         // "1.5". The refusal names setDouble, as the store keeps floats as doubles.
         QZCloud_SetFloatForKey(1.5f, t.arg());
         return std::optional<std::string>(number(QZCloud_FloatForKey(t.arg())));
     },
     [](State s, const Text& t) {
         if (!initialised(s)) return Strings{result("0")};
         // Too long a key: refused at once with the store's line, and read back as absent.
         if (t.seen().size() > 128) return Strings{result("0"), keyTooLong("setDouble:forKey:", t.seen())};
         return Strings{result("1.5")};
     }},
    {"QZCloud_SetIntForKey and QZCloud_IntForKey key",
     [](const Text& t) {
         // A negative number, so a lost sign would show. The store's line names setLongLong, the
         // wider type the 32-bit value goes into.
         QZCloud_SetIntForKey(-5, t.arg());
         return std::optional<std::string>(std::to_string(QZCloud_IntForKey(t.arg())));
     },
     [](State s, const Text& t) {
         if (!initialised(s)) return Strings{result("0")};
         // Too long a key: refused at once with the store's line, and read back as absent.
         if (t.seen().size() > 128) return Strings{result("0"), keyTooLong("setLongLong:forKey:", t.seen())};
         return Strings{result("-5")};
     }},
    {"QZCloud_SetBoolForKey and QZCloud_BoolForKey key",
     [](const Text& t) {
         QZCloud_SetBoolForKey(1, t.arg());
         return std::optional<std::string>(flag(QZCloud_BoolForKey(t.arg())));
     },
     [](State s, const Text& t) {
         if (!initialised(s)) return Strings{result("0")};
         // Too long a key: refused at once with the store's line, and read back as absent.
         if (t.seen().size() > 128) return Strings{result("0"), keyTooLong("setBool:forKey:", t.seen())};
         return Strings{result("1")};
     }},
    {"QZCloud_RemoveForKey key",
     [](const Text& t) {
         // Stores 9 under the empty key first, then removes the varied key and checks what became
         // of the 9. Other valid keys, such as the multi-byte text, have to leave it in place.
         QZCloud_SetIntForKey(9, "");
         QZCloud_RemoveForKey(t.arg());
         return std::optional<std::string>(std::to_string(QZCloud_IntForKey("")));
     },
     // Null and malformed keys are the empty key, so they remove it; too long a key removes nothing.
     [](State s, const Text& t) {
         if (!initialised(s)) return Strings{result("0")};
         if (t.seen().size() > 128) return Strings{result("9"), keyTooLong("removeObjectForKey:", t.seen())};
         return Strings{result(t.seen().empty() ? "0" : "9")};
     }},
    {"QZLoadAccountPlayerNames ids",
     [](const Text& t) {
         QZLoadAccountPlayerNames(t.arg());
         return none();
     },
     // No such player: one message with nobody in it, once there is a channel to send it on.
     [](State s, const Text&) {
         // Even a 1 MB text that names nobody has to end in one message, or a game waiting for
         // names would wait for good.
         return initialised(s) ? Strings{"account Account.OnLoadAccountPlayerNames()"} : Strings{};
     }},
    {"QZReportAchievement identifier",
     [](const Text& t) {
         // The identifiers name no achievement, and the platform's refusal is visible in the log
         // alone, as this older export has no event channel.
         QZReportAchievement(t.arg(), 50.0f);
         return none();
     },
     [](State s, const Text&) {
         // Signed out, nothing at all is expected, not even a log line.
         if (!signedIn(s)) return Strings{};
         // Builds the error the platform would give, so that the expected line follows the error
         // class's own way of describing itself instead of a copy of that text.
         const platform::ErrorPtr error = platform::makeError(
             "GKErrorDomain", 17, {{platform::kLocalizedDescriptionKey, kInvalidParameter}});
         return Strings{log("GameCenter: Error in reporting achievements: " + error->description() + "\n")};
     }},
    {"Unity_InitialiseGameCenterLocalPlayer separator",
     [](const Text& t) {
         // The getter right behind it shows whether the module is on and which separator it uses.
         Unity_InitialiseGameCenterLocalPlayer(&Timeline::localPlayerEvent, t.arg());
         return own(Unity_GetLocalPlayerPropertiesJoin());
     },
     [](State s, const Text& t) {
         const std::string op = "Unity_InitialiseGameCenterLocalPlayer";
         // In these two states the module already runs with "|", and the new separator must not
         // replace it: the join is still expected as "A:_ann|Ann".
         const bool isOn = s == State::Initialised || s == State::SignedOut;
         Strings entries{result(isOn ? "A:_ann|Ann" : "<NULL>")};
         // The null check comes before the check for a second initialisation, so a null separator
         // gets this line even when the module is already on. When it is off, it stays off, and
         // the getter adds its own line.
         if (t.isNull())
             return entries + Strings{err(LP + op + " - separator is nil.")} +
                    (isOn ? Strings{} : Strings{notInitialisedLP("Unity_GetLocalPlayerPropertiesJoin")});
         if (isOn)
             return entries + Strings{err(LP + op + " - GameCenterLocalPlayer is already initialised.")};
         // Initialised afresh: the local player is registered again only when the handler runs.
         return entries +
                Strings{err(LP +
                            "Unity_GetLocalPlayerPropertiesJoin - Player not found with identifier:A:_ann.")};
     }},
    {"Unity_GetPlayerPropertiesJoin identifier",
     [](const Text& t) { return own(Unity_GetPlayerPropertiesJoin(t.arg())); },
     [](State s, const Text& t) {
         // In both states without the module the argument is not looked at, so null gets the same
         // line as any text.
         if (s == State::NeverInitialised || s == State::Deinitialised)
             return Strings{result("<NULL>"), notInitialisedLP("Unity_GetPlayerPropertiesJoin")};
         if (t.isNull())
             return Strings{result("<NULL>"), err(LP + "Unity_GetPlayerPropertiesJoin - identifier is nil.")};
         // This line carries the leaderboard tag, while the two refusals above carry the local
         // player's. Messages are compared whole, so the tag has to match as well.
         return Strings{
             result("<NULL>"),
             err(LB + "Unity_GetPlayerPropertiesJoin - Player not found with identifier:" + t.seen() + ".")};
     }},
    {"Unity_LoadPhotoForSize identifier",
     [](const Text& t) {
         // The identifier is looked up within the call, so each refusal is expected without a
         // second "SetHashCode".
         Unity_LoadPhotoForSize(std::numeric_limits<int32_t>::min(), 0, t.arg());
         return none();
     },
     [](State s, const Text& t) {
         // The signed-out and initialised states share one path here, because a registered
         // player's photo may be asked for without a sign-in.
         const std::string op = "Unity_LoadPhotoForSize";
         if (s == State::NeverInitialised) return Strings{notInitialisedLP(op)};
         Strings entries{lp("SetHashCode", "-2147483648")};
         if (s == State::Deinitialised)
             return entries + Strings{notInitialisedLP(op), lp("LoadPhotoForSizeCompleted", "false")};
         // No sign-in check: the registry decides.
         const std::string line = t.isNull()
                                      ? LP + op + " - identifier is nil."
                                      : LP + op + " - Player not found with identifier:" + t.seen() + ".";
         return entries + Strings{err(line), lp("LoadPhotoForSizeCompleted", "false")};
     }},
    {"Unity_LoadAchievementDescriptionImage identifier",
     [](const Text& t) {
         Unity_LoadAchievementDescriptionImage(7, t.arg());
         return none();
     },
     [](State s, const Text& t) {
         // Unlike the photo request, this one does check the sign-in, before it looks at the
         // identifier.
         const std::string op = "Unity_LoadAchievementDescriptionImage";
         const std::string completed = "LoadAchievementDescriptionImageCompleted";
         if (s == State::NeverInitialised) return Strings{notInitialisedLP(op)};
         if (s == State::Deinitialised) return achievementRefusedDeinitialised(op, completed, "7");
         if (s == State::SignedOut) return achievementRefusedSignedOut(op, completed, "7");
         // No description load yet: nothing is found, whatever the text.
         const std::string line = t.isNull() ? LP + op + " - identifier is nil."
                                             : LP + op + " - Achievement description not found with identifier:" +
                                                   t.seen() + ".";
         return Strings{lp("SetHashCode", "7"), err(line), lp(completed, "false")};
     }},
    {"Unity_LoadFriendsWithIdentifiers identifiersJoin",
     [](const Text& t) {
         Unity_LoadFriendsWithIdentifiers(std::numeric_limits<int32_t>::min(), t.arg());
         return none();
     },
     [](State s, const Text& t) {
         // Holds the export's name as well as the tag, so the messages below need only their
         // sentence.
         const std::string FR = "[GameCenterFriends] [Native] Unity_LoadFriendsWithIdentifiers - ";
         const std::string notInitialised = FR + "GameCenterLocalPlayer is not initialised yet.";
         if (s == State::NeverInitialised) return Strings{err(notInitialised)};
         Strings entries{lp("SetHashCode", "-2147483648")};
         // A local list that hides the function of the same name within this lambda.
         const Strings refused{lp("LoadFriendsWithIdentifiersCompleted", "false")};
         if (s == State::Deinitialised) return entries + Strings{err(notInitialised)} + refused;
         if (s == State::SignedOut)
             return entries + Strings{err(FR + "Player is not authenticated to GC.")} + refused;
         // Null and empty get different sentences, and malformed bytes count as empty. Any other
         // text is taken for an identifier and goes to the platform, where an unknown friend is no
         // error: the load completes with "true" and names nobody.
         if (t.isNull()) return entries + Strings{err(FR + "identifiersJoin is nil.")} + refused;
         if (t.seen().empty())
             return entries + Strings{err(FR + "identifiersJoin names no player.")} + refused;
         // Names no friend: the load finds nobody.
         return entries +
                Strings{lp("SetHashCode", "-2147483648"), lp("LoadFriendsWithIdentifiersCompleted", "true")};
     }},
    {"Unity_InitialiseGameCenterLeaderboards separator",
     [](const Text& t) {
         Unity_InitialiseGameCenterLeaderboards(&Timeline::leaderboardEvent, t.arg());
         return std::optional<std::string>(flag(Unity_IsGameCenterLeaderboardsAvailable()));
     },
     [](State s, const Text& t) {
         const std::string op = "Unity_InitialiseGameCenterLeaderboards";
         const bool isOn = s == State::Initialised || s == State::SignedOut;
         // The export gives 1 only with an initialised module and a signed-in player.
         // Deinitialised with the separator "" it is 1, as the call switched the module on; never
         // initialised with null it is 0; signed out it is 0 for every text.
         const bool available = signedIn(s) && (isOn || !t.isNull());
         Strings entries{result(available ? "1" : "0")};
         // Null is reported before the check for a second initialisation, in the same order as for
         // the local player.
         if (t.isNull()) return entries + Strings{err(LB + op + " - separator is nil.")};
         if (isOn)
             return entries + Strings{err(LB + op + " - GameCenterLeaderboard is already initialised.")};
         return entries;
     }},
    {"Unity_LoadLeaderboards leaderboardIDsJoin",
     [](const Text& t) {
         Unity_LoadLeaderboards(std::numeric_limits<int32_t>::max(), t.arg());
         return none();
     },
     [](State s, const Text& t) {
         const std::string done = "LoadLeaderboardsCompleted";
         // Null asks for every leaderboard; any text is one ID that names none.
         Strings answer{lb("SetHashCode", "2147483647")};
         // The 1 MB text, the format directives and the empty text all count as unknown
         // identifiers: the load is expected to succeed without a leaderboard.
         if (t.isNull())
             answer =
                 answer + Strings{lb("LoadLeaderboard", kHighScoreJoin), lb("LoadLeaderboard", kWeeklyJoin)};
         return leaderboardRequest(s, std::numeric_limits<int32_t>::max(), "Unity_LoadLeaderboards", true,
                                   done, answer + Strings{lb(done, "true")});
     }},
    {"Unity_LoadPreviousOccurrence join",
     [](const Text& t) {
         // A hash code of 0 is an ordinary value and is expected to be announced like any other.
         Unity_LoadPreviousOccurrence(0, t.arg());
         return none();
     },
     [](State s, const Text& t) {
         return leaderboardRequest(s, 0, kPrevious, false, "LoadPreviousOccurrenceCompleted",
                                   notFound(kPrevious, t, "LoadPreviousOccurrenceCompleted"));
     }},
    {"Unity_LoadImage join",
     [](const Text& t) {
         // A negative hash code has to keep its sign on the way to the game.
         Unity_LoadImage(-1, t.arg());
         return none();
     },
     [](State s, const Text& t) {
         return leaderboardRequest(s, -1, kImage, false, "LoadImageCompleted",
                                   notFound(kImage, t, "LoadImageCompleted"));
     }},
    {"Unity_SubmitScoreToLeaderboards identifier",
     [](const Text& t) {
         // The leaderboard argument is valid, so the refusal can come from the identifier alone.
         // The rows that follow work the same way, with one bad argument and good ones around it.
         Unity_SubmitScoreToLeaderboards(5, 1, 2, t.arg(), "high_score");
         return none();
     },
     [](State s, const Text& t) {
         const std::string done = "SubmitScoreToLeaderboardsCompleted";
         return leaderboardRequest(s, 5, kSubmitSeveral, false, done,
                                   playerNotFound(kSubmitSeveral, t, "identifier is nil.", done));
     }},
    {"Unity_SubmitScoreToLeaderboards leaderboardIDsJoin",
     [](const Text& t) {
         // "A:_ann" is the signed-in player, registered by initialiseEverything, so the request
         // gets past the player lookup to the varied argument.
         Unity_SubmitScoreToLeaderboards(6, 1, 2, "A:_ann", t.arg());
         return none();
     },
     [](State s, const Text& t) {
         const std::string done = "SubmitScoreToLeaderboardsCompleted";
         // Any text is one leaderboard identifier, which only the platform judges.
         return leaderboardRequest(
             s, 6, kSubmitSeveral, false, done,
             t.isNull() ? refused(kSubmitSeveral, "leaderboardIDsJoin is nil.", done)
                        : invalidOnThePlatform(6, "submitScore - Operation finished with an error.", done));
     }},
    {"Unity_SubmitScoreToLeaderboard identifier",
     [](const Text& t) {
         // Passes both a bad player and a good leaderboard join; the expected line names the
         // player.
         Unity_SubmitScoreToLeaderboard(7, 1, 2, t.arg(), kHighScoreJoin.c_str());
         return none();
     },
     [](State s, const Text& t) {
         const std::string done = "SubmitScoreToLeaderboardCompleted";
         return leaderboardRequest(s, 7, kSubmitOne, false, done,
                                   playerNotFound(kSubmitOne, t, "identifier is nil.", done));
     }},
    {"Unity_SubmitScoreToLeaderboard join",
     [](const Text& t) {
         Unity_SubmitScoreToLeaderboard(8, 1, 2, "A:_ann", t.arg());
         return none();
     },
     [](State s, const Text& t) {
         const std::string done = "SubmitScoreToLeaderboardCompleted";
         return leaderboardRequest(s, 8, kSubmitOne, false, done, notFound(kSubmitOne, t, done));
     }},
    {"Unity_LoadEntriesForPlayerScope join",
     [](const Text& t) {
         // The numbers are those of the load that succeeds in initialiseEverything, so a refusal
         // here can only be due to the join.
         Unity_LoadEntriesForPlayerScope(9, 0, 2, 1, 10, t.arg());
         return none();
     },
     [](State s, const Text& t) {
         const std::string done = "LoadEntriesForPlayerScopeCompleted";
         return leaderboardRequest(s, 9, kScope, true, done, notFound(kScope, t, done));
     }},
    {"Unity_LoadEntriesForPlayers identifiersJoin",
     [](const Text& t) {
         Unity_LoadEntriesForPlayers(10, t.arg(), 2, kHighScoreJoin.c_str());
         return none();
     },
     [](State s, const Text& t) {
         // This request's lines carry the player-scope operation's name.
         const std::string done = "LoadEntriesForPlayersCompleted";
         // leaderboardRequest derives the started event from kScope, which gives
         // "LoadEntriesForPlayerScopeStarted". The error lines do carry that name, but the event
         // does not, so the loop below puts the right one in its place.
         Strings events = leaderboardRequest(s, 10, kScope, true, done,
                                             playerNotFound(kScope, t, "identifiersJoin is nil.", done));
         // Iterates by reference, as the entry is changed in place. Never initialised, the list
         // holds no started event and stays as it is.
         for (std::string& entry : events) {
             if (entry == lb("LoadEntriesForPlayerScopeStarted", ""))
                 entry = lb("LoadEntriesForPlayersStarted", "");
         }
         return events;
     }},
    {"Unity_LoadEntriesForPlayers join",
     [](const Text& t) {
         // Bob's entry join is a valid identifier here because his entry was loaded before, so the
         // lookup of the leaderboard join decides the outcome.
         Unity_LoadEntriesForPlayers(11, kBobsEntryJoin.c_str(), 2, t.arg());
         return none();
     },
     [](State s, const Text& t) {
         const std::string done = "LoadEntriesForPlayersCompleted";
         Strings events = leaderboardRequest(s, 11, kScope, true, done, notFound(kScope, t, done));
         for (std::string& entry : events) {
             if (entry == lb("LoadEntriesForPlayerScopeStarted", ""))
                 entry = lb("LoadEntriesForPlayersStarted", "");
         }
         return events;
     }},
    // Matches: initialised for the call on the leaderboard channel's recorder, in every state.
    {"Unity_FindMatch recipientIDs",
     [](const Text& t) {
         // enter() does not initialise the match module, so each row does it within its call.
         // Events go to the leaderboard recorder and show up as "lb" entries.
         Unity_InitialiseGameCenterMatches(&Timeline::leaderboardEvent, &ignoreMatchData, "|");
         // One element that may itself be null, which is not the same as a null array; the message
         // for it names the index.
         const char* const ids[] = {t.arg()};
         Unity_FindMatch(5, 2, 2, 0, 0, ids, 1, nullptr, nullptr);
         return none();
     },
     [](State, const Text& t) {
         // The state is ignored: recipients are looked up before the sign-in matters, and none of
         // these texts names a registered player.
         const std::string op = MT + "Unity_FindMatch - ";
         return Strings{lb("SetHashCode", "5"),
                        err(op + (t.isNull() ? std::string("recipientIDs[0] is nil.")
                                             : "Player not found with identifier:" + t.seen() + ".")),
                        lb("FindMatchCompleted", "false")};
     }},
    {"Unity_FindMatch inviteMessage",
     [](const Text& t) {
         Unity_InitialiseGameCenterMatches(&Timeline::leaderboardEvent, &ignoreMatchData, "|");
         // A null array goes with a count of 0 and means no recipients.
         Unity_FindMatch(6, 2, 2, 0, 0, nullptr, 0, t.arg(), nullptr);
         return none();
     },
     [](State s, const Text&) {
         // The default world has no opponents: the find waits, unless the player is signed out.
         if (s != State::SignedOut) return Strings{lb("SetHashCode", "6")};
         return Strings{lb("SetHashCode", "6"), lb("SetHashCode", "6"),
                        platformErr(MT + "findMatchForRequest - Operation finished with an error.", 6),
                        lb("FindMatchCompleted", "false")};
     }},
    // The request's later properties as JSON: null, empty and bytes that are not UTF-8 read as none.
    {"Unity_FindMatch requestJSON",
     [](const Text& t) {
         Unity_InitialiseGameCenterMatches(&Timeline::leaderboardEvent, &ignoreMatchData, "|");
         Unity_FindMatch(7, 2, 2, 0, 0, nullptr, 0, nullptr, t.arg());
         return none();
     },
     [](State s, const Text& t) {
         // Any text that reads as non-empty is refused here, since none in the table is a JSON
         // object. The check comes before the sign-in matters, so signed out the same sentence is
         // expected.
         if (!t.seen().empty())
             return Strings{lb("SetHashCode", "7"), err(MT + "Unity_FindMatch - requestJSON is not a JSON object."),
                            lb("FindMatchCompleted", "false")};
         if (s != State::SignedOut) return Strings{lb("SetHashCode", "7")};
         return Strings{lb("SetHashCode", "7"), lb("SetHashCode", "7"),
                        platformErr(MT + "findMatchForRequest - Operation finished with an error.", 6),
                        lb("FindMatchCompleted", "false")};
     }},
    {"Unity_ShowMatchmaker requestJSON",
     [](const Text& t) {
         Unity_InitialiseGameCenterMatches(&Timeline::leaderboardEvent, &ignoreMatchData, "|");
         Unity_ShowMatchmaker(8, 2, 2, 0, 0, nullptr, 0, nullptr, t.arg(), -1);
         return none();
     },
     [](State s, const Text& t) {
         const std::string op = MT + "Unity_ShowMatchmaker - ";
         // The matchmaker checks the sign-in first, the reverse of Unity_FindMatch: signed out,
         // even a bad requestJSON gets the "not authenticated" line.
         if (s == State::SignedOut)
             return Strings{lb("SetHashCode", "8"), err(op + "Player is not authenticated."),
                            lb("ShowMatchmakerCompleted", "false")};
         if (!t.seen().empty())
             return Strings{lb("SetHashCode", "8"), err(op + "requestJSON is not a JSON object."),
                            lb("ShowMatchmakerCompleted", "false")};
         // Shown: the log line is for development builds only.
         return Strings{lb("SetHashCode", "8")};
     }},
    {"Unity_AddPlayersToMatch recipientIDs",
     [](const Text& t) {
         // With no match in progress the recipients are not looked at, so null and malformed
         // identifiers give the same refusal.
         Unity_InitialiseGameCenterMatches(&Timeline::leaderboardEvent, &ignoreMatchData, "|");
         const char* const ids[] = {t.arg()};
         Unity_AddPlayersToMatch(9, 2, 2, 0, 0, ids, 1, nullptr, nullptr);
         return none();
     },
     [](State, const Text&) {
         return Strings{lb("SetHashCode", "9"), err(MT + "Unity_AddPlayersToMatch - There is no match in progress."),
                        lb("AddPlayersToMatchCompleted", "false")};
     }},
    {"Unity_SendMatchData playerIDs",
     [](const Text& t) {
         Unity_InitialiseGameCenterMatches(&Timeline::leaderboardEvent, &ignoreMatchData, "|");
         const char* const ids[] = {t.arg()};
         const uint8_t bytes[] = {1};
         // The result is a plain byte and not an event, so the refusal is 0 with an error line,
         // and no hash code is involved.
         return std::optional<std::string>(flag(Unity_SendMatchData(bytes, 1, 1, ids, 1)));
     },
     [](State, const Text&) {
         return Strings{result("0"), err(MT + "Unity_SendMatchData - There is no match in progress.")};
     }},
};

INSTANTIATE_TEST_SUITE_P(EveryState, StringArguments, ::testing::ValuesIn(kTextRows),
                         [](const auto& info) { return rowName(info.param.name); });

// ---- separators that are empty, malformed, inside the fields or longer than them ---------------

struct Separator {
    const char* name;
    // Given to the plug-in as it is. The expected joins are built from what the plug-in reads,
    // which is the empty text for malformed bytes.
    std::string bytes;
    // Whether each leaderboard's join still names it, and whether an entry's join still names its
    // player inside an identifiers join.
    bool highScoreFound, weeklyFound, entryPlayerFound;
};

std::string joined(const Strings& fields, const std::string& separator) {
    std::string out;
    // Puts the separator between fields, not before the first or after the last, so seven fields
    // have six separators. An empty field leaves two of them side by side.
    for (size_t i = 0; i < fields.size(); ++i) out += (i ? separator : "") + fields[i];
    return out;
}

TEST_F(RobustnessTest, AnySeparatorIsUsedAsGivenAndAJoinFindsWhatItNamesOnlyWhenItCanBeSplit) {
    // The flags say what each separator does to a join. "2024" also occurs in both weekly dates,
    // so that join is cut at eight places instead of six and falls into nine pieces, with the
    // dates at the wrong positions; the high-score join has no dates and still splits into seven.
    const Separator separators[] = {
        {"one character", "|", true, true, true},
        // Nothing can be cut at the empty text: a join is one piece and names no leaderboard, while a
        // single identifier stays whole.
        {"empty", "", false, false, true},
        {"malformed UTF-8, read as empty", std::string("\xC0\xAF", 2), false, false, true},
        {"longer than every field", std::string(64, '|'), true, true, true},
        {"1 MB", std::string(1 << 20, '~'), true, true, true},
        {"multi-byte UTF-8", "\xE2\x9C\x93", true, true, true},
        // Inside the dates: the weekly join and the entry joins fall apart, the classic join has none.
        {"inside the fields", "2024", true, false, false},
    };
    for (const Separator& separator : separators) {
        SCOPED_TRACE(separator.name);
        // Both modules have to be initialised with the new separator, so each round starts from
        // scratch and without initialiseEverything, which would set "|".
        enter(State::NeverInitialised);
        const Text text{separator.name, separator.bytes};
        // For the malformed bytes this is empty, so that round expects the same joins as the empty
        // separator.
        const std::string sep = text.seen();
        const std::string highScore =
            joined({"high_score", "High Score", "0", "", "(null)", "(null)", "0"}, sep);
        const std::string weekly = joined(
            {"weekly_best", "Weekly Best", "1", "", "2024-03-04T09:00:00Z", "2024-03-11T09:00:00Z", "604800"},
            sep);
        const std::string annsEntry = joined({"0", "2024-03-05T20:15:00Z", "1200", "3", "1200", "true"}, sep);
        const std::string bobsEntry =
            joined({"0", "2024-03-06T09:30:00Z", "1500", "2", "1500", "false"}, sep);

        Unity_InitialiseGameCenterLocalPlayer(&Timeline::localPlayerEvent, text.arg());
        Unity_RegisterAuthenticateHandler();
        Unity_InitialiseGameCenterLeaderboards(&Timeline::leaderboardEvent, text.arg());
        // Sent before the pump, so its first two events come ahead of the handler's answer, while
        // the leaderboards follow it.
        Unity_LoadLeaderboards(1, nullptr);
        pump();
        EXPECT_EQ(timeline(), (Strings{lb("SetHashCode", "1"), lb("LoadLeaderboardsStarted", ""),
                                       lp("AuthenticateHandler", "true"), lb("SetHashCode", "1"),
                                       lb("LoadLeaderboard", highScore), lb("LoadLeaderboard", weekly),
                                       lb("LoadLeaderboardsCompleted", "true")}));
        EXPECT_EQ(own(Unity_GetLocalPlayerPropertiesJoin()), "A:_ann" + sep + "Ann");

        // Both requests are sent before one pump. When found, the first answers after the second
        // has announced its hash code, so the order is 2, 3, 2, 3. When refused, the first
        // completes within its own call, and its error and "false" come before the 3.
        Unity_LoadPreviousOccurrence(2, weekly.c_str());
        Unity_SubmitScoreToLeaderboard(3, 10, 0, "A:_ann", highScore.c_str());
        pump();
        EXPECT_EQ(
            timeline(),
            (Strings{lb("SetHashCode", "2")} +
             (separator.weeklyFound
                  ? Strings{lb("SetHashCode", "3"), lb("SetHashCode", "2"),
                            lb("LoadPreviousOccurrence",
                               joined({"weekly_best", "Weekly Best", "1", "", "2024-02-26T09:00:00Z",
                                       "2024-03-04T09:00:00Z", "604800"},
                                      sep)),
                            lb("LoadPreviousOccurrenceCompleted", "true")}
                  : refused(kPrevious,
                            "Leaderboard not found with propertiesJoinToIdentifyLeaderboard:" + weekly + ".",
                            "LoadPreviousOccurrenceCompleted") +
                        Strings{lb("SetHashCode", "3")}) +
             (separator.highScoreFound
                  ? Strings{lb("SetHashCode", "3"), lb("SubmitScoreToLeaderboardCompleted", "true")}
                  : refused(
                        kSubmitOne,
                        "Leaderboard not found with propertiesJoinToIdentifyLeaderboard:" + highScore + ".",
                        "SubmitScoreToLeaderboardCompleted"))));
        // The remaining checks identify a leaderboard by the high-score join, which cannot be
        // split with an empty separator.
        if (!separator.highScoreFound) continue;

        // The entries' joins name their players, through the registry, as long as they survive the split.
        Unity_LoadEntriesForPlayerScope(4, 0, 2, 2, 1, highScore.c_str());
        pump();
        EXPECT_EQ(timeline(), (Strings{lb("SetHashCode", "4"), lb("LoadEntriesForPlayerScopeStarted", ""),
                                       lb("SetHashCode", "4"), lb("LoadLocalEntryForPlayerScope", annsEntry),
                                       lb("LoadEntryForPlayerScope", bobsEntry),
                                       lb("LoadEntriesForPlayerScopeCompleted", "true")}));
        // Here the join is a single identifier and is looked up whole, so it finds Bob even with
        // "2024" as the separator.
        EXPECT_EQ(own(Unity_GetPlayerPropertiesJoin(bobsEntry.c_str())), "A:_bob" + sep + "Bob");
        // The same text as part of an identifiers join has to be split first, and with "2024" the
        // dates inside it break it apart.
        Unity_LoadEntriesForPlayers(5, bobsEntry.c_str(), 2, highScore.c_str());
        pump();
        const Strings players = timeline();
        // An ASSERT, because the code below indexes from the end; with fewer than two entries
        // size() - 2 would wrap around to a huge index.
        ASSERT_GE(players.size(), 3u);
        EXPECT_EQ(players.back(),
                  lb("LoadEntriesForPlayersCompleted", separator.entryPlayerFound ? "true" : "false"));
        if (separator.entryPlayerFound) {
            EXPECT_EQ(players[players.size() - 2], lb("LoadEntryForPlayers", bobsEntry));
        }
    }
}

// ---- joins with a piece too few or too many, and extreme numbers, once initialised --------------

struct Case {
    // Shown as the test's name, with spaces and punctuation replaced, so it reads as the sentence
    // the row proves.
    const char* name;
    std::function<std::optional<std::string>()> call;
    Strings expected;
};

void PrintTo(const Case& row, std::ostream* os) {
    *os << row.name;
}

class InitialisedCases : public RobustnessTest, public ::testing::WithParamInterface<Case> {};

// Runs in the initialised state alone and with development output off, so a row that needs another
// system version or development flag sets it within its call.
TEST_P(InitialisedCases, DoWhatTheModuleDocuments) {
    enter(State::Initialised);
    EXPECT_EQ(run(GetParam().call), GetParam().expected);
}

std::optional<std::string> lastSubmission() {
    // A call may read this before or after pumping: a submission the platform accepts is listed at
    // once, as the row with four pieces shows by not pumping first.
    const nlohmann::json submissions = snapshot()["submissions"];
    // back() on an empty array is undefined, and a refused submission is expected to leave the
    // list empty.
    if (submissions.empty()) return std::string("none");
    const nlohmann::json& last = submissions.back();
    // dump() prints whole numbers digit by digit, so 9223372036854775807 and 18446744073709551615
    // can be compared exactly; as doubles both would be rounded.
    return last["leaderboard"].get<std::string>() + " " + last["score"].dump() + " " + last["context"].dump();
}

std::optional<std::string> lastAchievementReport() {
    const nlohmann::json reports = snapshot()["achievementReports"];
    // Needs at least one report in the list, so the rows report an achievement and pump before
    // they call this.
    const nlohmann::json& last = reports.back();
    return last["identifier"].get<std::string>() + " " + last["percentComplete"].dump() + " banner " +
           last["showsCompletionBanner"].dump();
}

std::optional<std::string> accessPoint() {
    const nlohmann::json point = snapshot()["accessPoint"];
    // The plug-in offers no way to read back the location or the highlight flag, so they come from
    // the platform's side.
    return point["active"].dump() + " " + point["location"].dump() + " " + point["showHighlights"].dump();
}

std::optional<std::string> storedFloat(float value) {
    // Writes and reads back within one call, so the result shows what the trip through the store
    // does to the value.
    QZCloud_SetFloatForKey(value, "f");
    return number(QZCloud_FloatForKey("f"));
}

std::optional<std::string> storedInt(int32_t value) {
    // Has a value in every case, so callers may dereference the optional without a check.
    QZCloud_SetIntForKey(value, "i");
    return std::to_string(QZCloud_IntForKey("i"));
}

void olderSystem() {
    // Has to run after enter(), within the row's call. The leaderboards are then already loaded,
    // and only the way a join is split changes.
    QZSim_Act(R"({"action":"setSystemVersion","version":"10.15.7"})");
}

// The week before the default one. 2024 is a leap year, so seven days from 26 February lead to 4
// March, the start of the current occurrence.
const std::string kPrevWeeklyJoin =
    "weekly_best|Weekly Best|1||2024-02-26T09:00:00Z|2024-03-04T09:00:00Z|604800";
const std::string kAnnsEntryJoin = "0|2024-03-05T20:15:00Z|1200|3|1200|true";
// The successful answer: the request's hash code, the same again for the answer, the occurrence
// and the completion.
const Strings kPreviousWeekly{lb("SetHashCode", "1"), lb("SetHashCode", "1"),
                              lb("LoadPreviousOccurrence", kPrevWeeklyJoin),
                              lb("LoadPreviousOccurrenceCompleted", "true")};

const std::string kPhotoError = "loadPhotoForSize - Operation finished with an error.";

Strings photoRefusedByThePlatform(int32_t hashCode) {
    // The player is found, so the plug-in passes the request on and the platform refuses the size.
    // That is why the hash code appears twice here, but once for an unknown identifier.
    return {lp("SetHashCode", hash(hashCode)), lp("SetHashCode", hash(hashCode)),
            platformErr(LP + kPhotoError, 17), lp("LoadPhotoForSizeCompleted", "false")};
}

Strings scopeRefusedByThePlatform() {
    // The start event is expected even though the load fails, as it is sent before the platform
    // has looked at the numbers.
    return Strings{lb("SetHashCode", "1"), lb("LoadEntriesForPlayerScopeStarted", "")} +
           invalidOnThePlatform(1, "loadEntriesForPlayerScope - Operation finished with an error.",
                                "LoadEntriesForPlayerScopeCompleted");
}

std::optional<std::string> scope(int64_t playerScope, int64_t timeScope, uint64_t location, uint64_t length) {
    // A fixed hash code of 1 and a valid join, so only the four numbers vary. It returns no value,
    // so rows made of this call alone expect events and nothing else.
    Unity_LoadEntriesForPlayerScope(1, playerScope, timeScope, location, length, kHighScoreJoin.c_str());
    return std::nullopt;
}

constexpr int64_t kInt64Min = std::numeric_limits<int64_t>::min();
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
constexpr uint64_t kUInt64Max = std::numeric_limits<uint64_t>::max();
constexpr int32_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInfinity = std::numeric_limits<float>::infinity();

const Case kCases[] = {
    // Leaderboard joins: the split reads seven pieces from macOS 11.0 on and four before, by position.
    {"a leaderboard join with a piece too few names nothing",
     [] {
         // Cuts the join before its last separator, which leaves six pieces, one short of the
         // seven needed.
         Unity_LoadPreviousOccurrence(1, kWeeklyJoin.substr(0, kWeeklyJoin.rfind('|')).c_str());
         return none();
     },
     Strings{lb("SetHashCode", "1")} +
         refused(kPrevious,
                 "Leaderboard not found with propertiesJoinToIdentifyLeaderboard:" +
                     kWeeklyJoin.substr(0, kWeeklyJoin.rfind('|')) + ".",
                 "LoadPreviousOccurrenceCompleted")},
    {"a leaderboard join with a piece too many still names its leaderboard",
     [] {
         // Pieces are read by position from the front, so an eighth one at the end does no harm.
         Unity_LoadPreviousOccurrence(1, (kWeeklyJoin + "|extra").c_str());
         return none();
     },
     kPreviousWeekly},
    {"only the separators left name nothing",
     [] {
         // Six separators make seven empty pieces. The count is right, so it is the empty
         // identifier that finds nothing.
         Unity_LoadPreviousOccurrence(1, "||||||");
         return none();
     },
     Strings{lb("SetHashCode", "1")} +
         refused(kPrevious, "Leaderboard not found with propertiesJoinToIdentifyLeaderboard:||||||.",
                 "LoadPreviousOccurrenceCompleted")},
    {"before macOS 11 four pieces name a leaderboard",
     [] {
         olderSystem();
         // The trailing separator matters: it makes the fourth piece, an empty one. Without it the
         // same text has three and names nothing, as the next row shows. The "x" in third place
         // does not stop the leaderboard from being found.
         Unity_SubmitScoreToLeaderboard(1, 5, 0, "A:_ann", "high_score|High Score|x|");
         return lastSubmission();
     },
     {result("high_score 5 0"), lb("SetHashCode", "1"), lb("SetHashCode", "1"),
      lb("SubmitScoreToLeaderboardCompleted", "true")}},
    {"before macOS 11 three pieces name nothing",
     [] {
         olderSystem();
         Unity_SubmitScoreToLeaderboard(1, 5, 0, "A:_ann", "high_score|High Score|x");
         return none();
     },
     Strings{lb("SetHashCode", "1")} +
         refused(kSubmitOne,
                 "Leaderboard not found with propertiesJoinToIdentifyLeaderboard:high_score|High Score|x.",
                 "SubmitScoreToLeaderboardCompleted")},
    // Identifier joins keep every piece, the empty ones too.
    {"an identifiers join with a trailing separator names an empty identifier",
     [] {
         // Bob's join is recognised as one player although it holds separators itself; the extra
         // one adds an empty identifier, and one unknown name refuses the whole request.
         Unity_LoadEntriesForPlayers(1, (kBobsEntryJoin + "|").c_str(), 2, kHighScoreJoin.c_str());
         return none();
     },
     Strings{lb("SetHashCode", "1"), lb("LoadEntriesForPlayersStarted", "")} +
         refused(kScope, "Player not found with identifier:.", "LoadEntriesForPlayersCompleted")},
    {"an identifiers join of two players loads both",
     [] {
         // Mixes a plain identifier with an entry join. Both are found, and the entries come by
         // rank, Bob's 2 before Ann's 3, not in the order asked for. Ann's is sent twice, as the
         // local entry and in the list.
         Unity_LoadEntriesForPlayers(1, ("A:_ann|" + kBobsEntryJoin).c_str(), 2, kHighScoreJoin.c_str());
         return none();
     },
     {lb("SetHashCode", "1"), lb("LoadEntriesForPlayersStarted", ""), lb("SetHashCode", "1"),
      lb("LoadLocalEntryForPlayers", kAnnsEntryJoin), lb("LoadEntryForPlayers", kBobsEntryJoin),
      lb("LoadEntryForPlayers", kAnnsEntryJoin), lb("LoadEntriesForPlayersCompleted", "true")}},
    {"a leaderboard IDs join with an empty piece loads the leaderboards it names",
     [] {
         // The two empty pieces are unknown identifiers and do not spoil the load, whereas a
         // submission to the same kind of list, in the next row, fails as a whole.
         Unity_LoadLeaderboards(1, "high_score||");
         return none();
     },
     {lb("SetHashCode", "1"), lb("LoadLeaderboardsStarted", ""), lb("SetHashCode", "1"),
      lb("LoadLeaderboard", kHighScoreJoin), lb("LoadLeaderboardsCompleted", "true")}},
    {"a submission to leaderboards with an empty piece is judged by the platform",
     [] {
         // Neither of the two valid leaderboards receives the score: the list of submissions is
         // expected to stay empty.
         Unity_SubmitScoreToLeaderboards(1, 5, 0, "A:_ann", "high_score|weekly_best|");
         return lastSubmission();
     },
     Strings{result("none"), lb("SetHashCode", "1")} +
         invalidOnThePlatform(1, "submitScore - Operation finished with an error.",
                              "SubmitScoreToLeaderboardsCompleted")},
    {"player ids with empty pieces load the players named",
     [] {
         // These identifiers are split at commas, whatever separator the other modules use. Cat is
         // asked for by a team player ID and comes back under the game player ID, as
         // initialiseEverything chose that kind.
         QZLoadAccountPlayerNames("A:_bob,,T:_cat,");
         return none();
     },
     {"account Account.OnLoadAccountPlayerNames(A:_bob|Bob,A:_cat|Cat)"}},
    {"player ids of separators only load nobody",
     [] {
         QZLoadAccountPlayerNames(",,");
         return none();
     },
     {"account Account.OnLoadAccountPlayerNames()"}},
    // Numbers reach the platform unchanged, and the platform judges them.
    {"the extreme hash codes are sent in full",
     [] {
         // Null arguments make both requests end within the call, so each channel shows its hash
         // code once, followed by the refusal.
         Unity_LoadImage(kInt32Min, nullptr);
         Unity_LoadPhotoForSize(kInt32Max, 0, nullptr);
         return none();
     },
     {lb("SetHashCode", "-2147483648"),
      err(LB + "Unity_LoadImage - propertiesJoinToIdentifyLeaderboard is nil."),
      lb("LoadImageCompleted", "false"), lp("SetHashCode", "2147483647"),
      err(LP + "Unity_LoadPhotoForSize - identifier is nil."), lp("LoadPhotoForSizeCompleted", "false")}},
    {"the smallest score with the largest context",
     [] {
         Unity_SubmitScoreToLeaderboard(1, kInt64Min, kUInt64Max, "A:_ann", kHighScoreJoin.c_str());
         return none();
     },
     {lb("SetHashCode", "1"), lb("SetHashCode", "1"), lb("SubmitScoreToLeaderboardCompleted", "true")}},
    {"the largest score reaches the platform unchanged",
     [] {
         // 9223372036854775807 has no exact double: passed through one, it would become
         // 9223372036854775808. The row proves that the score stays an integer all the way.
         Unity_SubmitScoreToLeaderboards(1, kInt64Max, 0, "A:_ann", "high_score");
         QZSim_Pump();
         return lastSubmission();
     },
     {result("high_score 9223372036854775807 0"), lb("SetHashCode", "1"), lb("SetHashCode", "1"),
      lb("SubmitScoreToLeaderboardsCompleted", "true")}},
    {"the smallest score and largest context reach the platform unchanged",
     [] {
         // The context is unsigned, and its largest value has to come out as 18446744073709551615,
         // not as -1. The smallest score checks the sign in the same call.
         Unity_SubmitScoreToLeaderboard(1, kInt64Min, kUInt64Max, "A:_ann", kHighScoreJoin.c_str());
         QZSim_Pump();
         return lastSubmission();
     },
     {result("high_score -9223372036854775808 18446744073709551615"), lb("SetHashCode", "1"),
      lb("SetHashCode", "1"), lb("SubmitScoreToLeaderboardCompleted", "true")}},
    {"the smallest photo size",
     [] {
         // The size is not checked by the plug-in: the number goes to the platform, whose code 17
         // comes back.
         Unity_LoadPhotoForSize(1, kInt64Min, "A:_ann");
         return none();
     },
     photoRefusedByThePlatform(1)},
    {"the largest photo size",
     [] {
         Unity_LoadPhotoForSize(-1, kInt64Max, "A:_ann");
         return none();
     },
     photoRefusedByThePlatform(-1)},
    {"the smallest player scope", [] { return scope(kInt64Min, 2, 1, 10); }, scopeRefusedByThePlatform()},
    {"the largest time scope", [] { return scope(0, kInt64Max, 1, 10); }, scopeRefusedByThePlatform()},
    {"a range from rank 0", [] { return scope(0, 2, 0, 10); }, scopeRefusedByThePlatform()},
    {"the largest range length", [] { return scope(0, 2, 1, kUInt64Max); }, scopeRefusedByThePlatform()},
    {"a range from the largest rank loads no entries",
     [] {
         // Location plus length is 2^64 here and wraps to 0, so a range end computed by plain
         // addition would lie before the start. The load is expected to succeed without listed
         // entries, while the local entry and the total of 5 still arrive.
         scope(0, 2, kUInt64Max, 1);
         QZSim_Pump();
         return std::optional<std::string>(
             std::to_string(Unity_GetLastLoadEntriesForPlayerScopeTotalPlayerCount()));
     },
     {result("5"), lb("SetHashCode", "1"), lb("LoadEntriesForPlayerScopeStarted", ""), lb("SetHashCode", "1"),
      lb("LoadLocalEntryForPlayerScope", kAnnsEntryJoin), lb("LoadEntriesForPlayerScopeCompleted", "true")}},
    {"the smallest time scope for chosen players",
     [] {
         Unity_LoadEntriesForPlayers(1, "A:_ann", kInt64Min, kHighScoreJoin.c_str());
         return none();
     },
     Strings{lb("SetHashCode", "1"), lb("LoadEntriesForPlayersStarted", "")} +
         invalidOnThePlatform(1, "loadEntriesForPlayers - Operation finished with an error.",
                              "LoadEntriesForPlayersCompleted")},
    {"the smallest access point location and a highlight byte of 0xFF",
     [] {
         // The location is handed over without a range check, and any non-zero byte turns the
         // highlights on.
         Unity_ShowAccessPoint(kInt32Min, 0xFF);
         return accessPoint();
     },
     {result("true -2147483648 true")}},
    {"the largest access point location",
     [] {
         Unity_ShowAccessPoint(kInt32Max, 0);
         return accessPoint();
     },
     {result("true 2147483647 false")}},
    {"a highlight byte of 0x80 counts as true",
     [] {
         // 0x80 has its lowest bit clear and is negative as a signed byte, so a test of the low
         // bit or for a value above 0 would miss it. The access point itself stays inactive at
         // location 0.
         Unity_SetShowHighlights(0x80);
         return accessPoint();
     },
     {result("false 0 true")}},
    {"a development-build byte of 0x80 counts as true",
     [] {
         // With development output on, the same call writes a log line ahead of its error; that
         // extra line proves that the byte was taken as true.
         SetDevelopmentBuild(0x80);
         Unity_TestNativeLogError();
         return none();
     },
     {logErrorLine("Test Native LogError"), err("Test Native LogError")}},
    {"the unread login argument at its extremes, with a flag byte of 0x80",
     [] {
         // The first argument may hold anything. The flag alone decides, so the identifier is
         // "A:_ann" with 0x80 and "T:_ann" after the second call with 0.
         QZLoginInitialise(std::numeric_limits<intptr_t>::min(), 0x80);
         QZSim_Pump();
         // The first verification's texts are released before the second one starts, as the record
         // has room for one pair. run() frees the second pair.
         freeRecordTexts();
         std::string ids = own(QZGetAccountId());
         QZLoginInitialise(std::numeric_limits<intptr_t>::max(), 0);
         QZSim_Pump();
         return std::optional<std::string>(ids + " " + own(QZGetAccountId()));
     },
     {result("A:_ann T:_ann")}},
    {"the extreme ints are kept",
     [] { return std::optional<std::string>(*storedInt(kInt32Min) + " " + *storedInt(kInt32Max)); },
     {result("-2147483648 2147483647")}},
    {"a float that is not a number is kept", [] { return storedFloat(kNaN); }, {result("nan")}},
    {"the infinities are kept",
     [] { return std::optional<std::string>(*storedFloat(kInfinity) + " " + *storedFloat(-kInfinity)); },
     {result("inf -inf")}},
    {"the largest and the smallest float are kept",
     [] {
         // Prints the largest and the smallest positive float with six digits. The smallest is
         // subnormal as a float, so flushing it to zero anywhere on the way would show as "0".
         return std::optional<std::string>(*storedFloat(std::numeric_limits<float>::max()) + " " +
                                           *storedFloat(std::numeric_limits<float>::denorm_min()));
     },
     {result("3.40282e+38 1.4013e-45")}},
    {"a boolean byte of 0xFF is stored as true and read as 1",
     [] {
         // Any non-zero byte is stored as true, and what comes back is exactly 1, not the byte
         // that was passed.
         QZCloud_SetBoolForKey(0xFF, "b");
         return std::optional<std::string>(flag(QZCloud_BoolForKey("b")));
     },
     {result("1")}},
    {"achievement progress that is not a number shows no banner",
     [] {
         // NaN fails every comparison, so a clamp made of comparisons alone could let it through.
         // The report is expected to say 0.0, without a banner.
         QZReportAchievement("first_win", kNaN);
         QZSim_Pump();
         return lastAchievementReport();
     },
     {result("first_win 0.0 banner false")}},
    {"infinite achievement progress shows the banner",
     [] {
         // Clamped to 100.0, and the banner goes with a completed achievement. The negative
         // infinity in the next row ends at 0.0 instead, without one.
         QZReportAchievement("first_win", kInfinity);
         QZSim_Pump();
         return lastAchievementReport();
     },
     {result("first_win 100.0 banner true")}},
    {"negative infinite achievement progress shows no banner",
     [] {
         QZReportAchievement("first_win", -kInfinity);
         QZSim_Pump();
         return lastAchievementReport();
     },
     {result("first_win 0.0 banner false")}},
};

INSTANTIATE_TEST_SUITE_P(PiecesAndNumbers, InitialisedCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return rowName(info.param.name); });

// ---- the simulated platform's control interface against bad worlds and actions -----------------

struct ControlCase {
    const char* name;
    // Returns acceptance as a bool and leaves the checks on reason, dates and count to the test
    // body, so each row names one input only.
    std::function<bool()> call;  // whether the world or action was accepted
    bool accepted;
    std::string reason;    // QZSim_LastError() afterwards; empty when accepted
    std::string weekly;    // the weekly leaderboard's current dates afterwards, "start next"
    // Bounded even for huge jumps: a century of 36525 days is over 5,200 weeks, yet its row
    // expects 1001 previous occurrences and not one for each week.
    size_t previousCount;  // and how many previous occurrences it has
};

void PrintTo(const ControlCase& row, std::ostream* os) {
    *os << row.name;
}

class ControlInterface : public RobustnessTest, public ::testing::WithParamInterface<ControlCase> {};

// Starts from the default world, so a refused input must leave that world as it was: refused rows
// expect the default dates and the two previous occurrences.
TEST_P(ControlInterface, RefusesWhatItCannotReadAndFinishesWhatItAccepts) {
    const ControlCase& row = GetParam();
    enter(State::NeverInitialised);
    EXPECT_EQ(row.call(), row.accepted);
    // Also checked for accepted input, where the reason has to be empty, so an older error must
    // not linger.
    EXPECT_EQ(QZSim_LastError(), row.reason);
    // Takes the second leaderboard of the snapshot, so a world loaded by a row has to list its
    // weekly leaderboard second.
    const nlohmann::json weekly = snapshot()["leaderboards"][1];
    EXPECT_EQ(weekly["startDate"].get<std::string>() + " " + weekly["nextStartDate"].get<std::string>(),
              row.weekly);
    EXPECT_EQ(weekly["previousOccurrences"].size(), row.previousCount);
}

// The snapshot shows fractions of a second that the joins leave out: the same start stands as
// 09:00:00Z in kWeeklyJoin.
const char* const kDefaultWeekly = "2024-03-04T09:00:00.600Z 2024-03-11T09:00:00.600Z";

std::string nested(int depth) {
    // nested(3) is "[[[]]]": depth opening brackets and as many closing ones, with an empty array
    // innermost.
    return std::string(depth, '[') + std::string(depth, ']');
}
std::string repeated(const std::string& piece, int times) {
    // Used for the path in the refusal, which has one "[0]" for each array level entered.
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

const ControlCase kControlCases[] = {
    // Found by reading the readers: a deeply nested value exhausted the stack.
    {"a world with a store value nested 100000 deep is refused",
     [] { return QZSim_LoadWorld((R"({"cloud":{"k":)" + nested(100000) + "}}").c_str()) != 0; }, false,
     "cloud.k" + repeated("[0]", 65) + ": nested more than 64 levels deep", kDefaultWeekly, 2},
    {"an external change with a value nested 100000 deep is refused",
     [] {
         // Reports the same depth as a world does, with the path starting at "values" instead of
         // "cloud".
         return QZSim_Act((R"({"action":"changeCloudExternally","values":{"k":)" + nested(100000) + "}}")
                              .c_str()) != 0;
     },
     false, "values.k" + repeated("[0]", 65) + ": nested more than 64 levels deep", kDefaultWeekly, 2},
    {"a store value nested 64 deep is kept",
     [] {
         // The 65 arrays put the innermost one 64 steps below the key's own value, which is the
         // deepest allowed. One level more would need the path with 65 "[0]" that the refusals
         // above report.
         return QZSim_Act(
                    (R"({"action":"changeCloudExternally","values":{"k":)" + nested(65) + "}}").c_str()) != 0;
     },
     true, "", kDefaultWeekly, 2},
    {"running a pending completion at the smallest index is refused",
     [] { return QZSim_RunPending(std::numeric_limits<int32_t>::min()) != 0; }, false,
     "QZSim_RunPending: no pending completion at index -2147483648 (0 pending)", kDefaultWeekly, 2},
    {"no action is refused", [] { return QZSim_Act(nullptr) != 0; }, false, "QZSim_Act: no action given",
     kDefaultWeekly, 2},
    // Found by fuzz_world: a number beyond double range threw out of the reader.
    {"a world with a number beyond double range is refused",
     [] {
         // The largest double is about 1.8e308, so 1e999 cannot be represented. The parser throws
         // for it, and the row expects that as an ordinary refusal with the parser's text, not as
         // an exception crossing the C boundary.
         return QZSim_LoadWorld(
                    R"({"now":"2024-03-06T12:00:00Z","leaderboards":[{"id":"a","duration":1e999}]})") != 0;
     },
     false, "not valid JSON: [json.exception.out_of_range.406] number overflow parsing '1e999'",
     kDefaultWeekly, 2},
    {"an action with a number beyond double range is refused",
     [] { return QZSim_Act(R"({"action":"advanceClock","seconds":20e0906})") != 0; }, false,
     "not valid JSON: [json.exception.out_of_range.406] number overflow parsing '20e0906'", kDefaultWeekly,
     2},
    // Found by fuzz_world: a clock moved far ahead rolled one occurrence per week without end.
    {"a clock moved a century ahead rolls to the week that holds it",
     [] { return QZSim_Act(R"({"action":"advanceClock","seconds":3155760000})") != 0; }, true, "",
     "2124-03-06T09:00:00.600Z 2124-03-13T09:00:00.600Z", 1001},
    {"a clock moved past double precision finishes",
     [] { return QZSim_Act(R"({"action":"advanceClock","seconds":1e300})") != 0; }, true, "",
     "(invalid date) (invalid date)", 1002},
    {"a world whose clock lies years after its leaderboard loads",
     [] {
         // Almost 8,000 years of weeks lie between the dates and the clock. The week that holds
         // the clock ends in the year 10000, so the year needs five digits. The first leaderboard,
         // "c", is there to put the weekly one in second place, where the test reads it.
         return QZSim_LoadWorld(R"({"now":"9999-12-31T23:59:59Z","leaderboards":[{"id":"c"},
             {"id":"w","type":1,"startDate":"2024-03-04T09:00:00Z","nextStartDate":"2024-03-11T09:00:00Z",
              "duration":604800}]})") != 0;
     },
     true, "", "9999-12-27T09:00:00Z 10000-01-03T09:00:00Z", 999},
};

INSTANTIATE_TEST_SUITE_P(BadWorldsAndActions, ControlInterface, ::testing::ValuesIn(kControlCases),
                         [](const auto& info) { return rowName(info.param.name); });

}  // namespace
}  // namespace qztest
