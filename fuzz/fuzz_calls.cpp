// Reads its input as a sequence of exported calls with arguments, pumps, out-of-order completions and
// actions on the simulated world, the way a game's scripts and the platform might interleave them.
// Its steps (kSteps) reach every exported function of the plug-in, the opt-in callbacks registered and
// unregistered between steps and from inside callbacks; the suite's fuzz.calls_table test fails when
// the header exports a function that no step names.
// After each step it checks what the plug-in promises:
//  - the registry's two maps hold the same identifiers;
//  - on each event channel, every event of a request follows that request's "SetHashCode", and each
//    request ends with exactly one completion event, "true" or "false" (checked once the queue has
//    run dry);
//  - event names, payloads, messages, log lines and string results are NUL-terminated UTF-8, and
//    boolean results are 0 or 1;
//  - an entry batch carries its entries' joins, within its request and before its completion; a
//    request error names a request that was made and comes before that request's "false" completion;
//  - the identity-verification record stays where it is and its buffers hold what their lengths say,
//    and so do the saved-game bytes lent to the data callback (never null);
//  - every returned string and every text handed over in the record is freed here, as a game would,
//    so LeakSanitizer reports whatever the plug-in itself loses;
//  - once the queue has run dry, no identity verification is still busy.
// Between steps the host may reset the plug-in or load the world anew (see hostBetweenSteps).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "QZMacCore.h"
#include "QZMacCore/GameCenterLeaderboard.h"
#include "QZMacCore/GameCenterLocalPlayer.h"
#include "QZMacCore/QZOutput.h"
#include "QZMacCoreSim.h"
#include "platform/UTF8.h"

namespace {

// Aborting is how a failed check reaches the fuzzer: the process dies and the input is kept as a
// crash. Because the function never returns, code after a check may rely on it, as expectText does
// when it reads a text it has just found not to be null.
[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

// Null is a failure here, while takeResult accepts it. Use this for texts that must be present.
void expectText(const char* text, const char* what) {
    if (text == nullptr) broken(what);
    if (!platform::isValidUTF8(text)) broken(what);
}

// One event channel's bookkeeping: the request the current "SetHashCode" names, and every request.
struct Channel {
    int32_t current = 0;
    // A separate flag is needed because every 32-bit value can be a real hash code. nextHashCode
    // hands out 0 as its third value, so a zero in current cannot mean that no request has been
    // named.
    bool hasCurrent = false;
    // request adds an entry at 0, onEvent raises it to 1 on the completion event, and
    // checkEveryRequestEnded demands 1 at the end. A missing entry means that no event for that
    // hash code is expected.
    std::map<int32_t, int> completions;  // hash code -> completion events seen
};

Channel g_leaderboard;
Channel g_localPlayer;
Channel g_savedGames;
// Whether saved games were ever initialised with callbacks since the last reset: deinitialising keeps
// them, so a request made afterwards still ends on the channel.
bool g_savedGamesChannelSet = false;
Channel g_matches;
bool g_matchesChannelSet = false;
std::vector<std::string> g_savedGameJoins;
// onEvent fills this list and the next one with payloads the plug-in produced, and Reader::text
// feeds them back as arguments. That lets an input get past identifier lookups which random bytes
// would hardly ever satisfy.
std::vector<std::string> g_boardJoins;
std::vector<std::string> g_entryJoins;
std::string g_gamePlayerID;

// Requests whose error the error callback reported: their completion must say "false".
std::set<int32_t> g_failedRequests;
// Every hash code the run gave a request.
std::set<int32_t> g_issuedHashCodes;

// QZ_FUZZ_TRACE=1 prints what crosses the boundary, for reading a failing input.
const bool g_trace = std::getenv("QZ_FUZZ_TRACE") != nullptr;

// The size test has to come first: with a shorter string the subtraction would wrap around and
// compare would throw. For "LoadCompleted" and "Completed" the comparison starts at 13 - 9 = 4.
bool endsWith(const std::string& s, const char* suffix) {
    size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// Declared ahead because reenter passes these two as callbacks, while their own definitions go
// through onEvent, which calls reenter.
void leaderboardEvent(const char* name, const char* payload);
void localPlayerEvent(const char* name, const char* payload);

// A call the game makes from inside one of its callbacks, armed by a step. Only calls that start no
// request of their own: a request made inside a callback would send its "SetHashCode" between the
// events of the request being reported, which no game can tell apart.
struct Armed {
    // Zero means that nothing is armed. A value n makes the n-th following call of reenter perform
    // the armed call.
    int countdown = 0;
    uint8_t call = 0;
};
Armed g_armed;

void requestError(int32_t hashCode, const char* request, const char* domain, int64_t code,
                  const char* description);
void entryBatch(const char* eventName, uint32_t count, const char* const* entryJoins,
                const char* const* playerJoins);

void reenter(const char* payload) {
    if (g_armed.countdown == 0 || --g_armed.countdown > 0) return;
    switch (g_armed.call % 14) {
        case 10:
            QZRegisterEntryBatchCallback(nullptr);
            break;
        case 11:
            QZRegisterEntryBatchCallback(&entryBatch);
            break;
        case 12:
            QZRegisterRequestErrorCallback(nullptr);
            break;
        case 13:
            QZRegisterRequestErrorCallback(&requestError);
            break;
        case 0:
            Unity_DeinitialiseGameCenterLeaderboards();
            break;
        case 1:
            Unity_DeinitialiseGameCenterLocalPlayer();
            break;
        case 2:
            Unity_UnregisterAuthenticateHandler();
            break;
        case 3:
            Unity_InitialiseGameCenterLeaderboards(&leaderboardEvent, "|");
            break;
        case 4:
            Unity_InitialiseGameCenterLocalPlayer(&localPlayerEvent, "|");
            break;
        case 5:
            std::free(Unity_GetPlayerPropertiesJoin(payload));
            break;
        case 6:
            QZCloud_RemoveForKey("coins");
            break;
        case 7:
            ConnectCallback(nullptr);
            break;
        case 8:
            Unity_ShowGameCenter();
            break;
        default:
            Unity_RegisterAuthenticateHandler();
    }
}

void onEvent(Channel& channel, const char* name, const char* payload) {
    expectText(name, "an event name is null or not UTF-8");
    expectText(payload, "an event payload is null or not UTF-8");
    if (g_trace)
        std::fprintf(stderr, "%s %s(%s)\n",
                     &channel == &g_leaderboard ? "lb" : &channel == &g_localPlayer ? "lp" : "sg", name, payload);
    std::string event = name;
    // Sign-in results and player changes belong to no request.
    if (event == "AuthenticateHandler" || event == "PlayerDidChange") return reenter(payload);
    // Nor do the saved-game changes other devices make.
    if (event == "DidModifySavedGame" || event == "HasConflictingSavedGame") g_savedGameJoins.push_back(payload);
    if (event == "DidModifySavedGame" || event == "HasConflictingSavedGame" ||
        event == "HasConflictingSavedGamesCompleted") {
        return reenter(payload);
    }
    if (event == "SetHashCode") {
        char* end = nullptr;
        long value = std::strtol(payload, &end, 10);
        if (end == payload || *end != '\0' || value < INT32_MIN || value > INT32_MAX) {
            broken("SetHashCode carries no signed 32-bit decimal");
        }
        channel.current = static_cast<int32_t>(value);
        channel.hasCurrent = true;
        if (!channel.completions.count(channel.current))
            broken("SetHashCode names a request that was never made");
        return;
    }
    if (!channel.hasCurrent) broken("a request event came before any SetHashCode");
    int& completions = channel.completions[channel.current];
    if (completions > 0) broken("an event came after its request's completion event");
    if (endsWith(event, "Completed")) {
        if (std::strcmp(payload, "true") != 0 && std::strcmp(payload, "false") != 0) {
            broken("a completion event carries neither true nor false");
        }
        if (g_failedRequests.erase(channel.current) && std::strcmp(payload, "false") != 0) {
            broken("a request whose error was reported completed with true");
        }
        ++completions;
    } else if (endsWith(event, "Started") && payload[0] != '\0') {
        broken("a start event carries a payload");
    }
    if (event == "LoadLeaderboard" || event == "LoadPreviousOccurrence") g_boardJoins.push_back(payload);
    if (event == "FetchSavedGame" || event == "SaveGameData" || event == "ResolveConflictingSavedGame") {
        g_savedGameJoins.push_back(payload);
    }
    if (event.rfind("LoadEntryFor", 0) == 0 || event.rfind("LoadLocalEntryFor", 0) == 0) {
        g_entryJoins.push_back(payload);
    }
    reenter(payload);
}

void matchesEvent(const char* name, const char* payload) {
    expectText(name, "an event name is null or not UTF-8");
    expectText(payload, "an event payload is null or not UTF-8");
    const std::string event = name;
    // The match's own news and the invitations belong to no request.
    if (event == "MatchPlayerStateChanged" || event == "MatchDidFail" || event == "InvitationAccepted" ||
        event == "MatchRequested") {
        return reenter(payload);
    }
    onEvent(g_matches, name, payload);
}
void matchData(const char* playerID, const uint8_t* data, int64_t length) {
    expectText(playerID, "a match message's sender is null or not UTF-8");
    if (data == nullptr || length < 0) broken("match data is null or has a negative length");
    unsigned sum = 0;
    for (int64_t i = 0; i < length; ++i) sum += data[i];
    (void)sum;
}

void leaderboardEvent(const char* name, const char* payload) {
    onEvent(g_leaderboard, name, payload);
}
void localPlayerEvent(const char* name, const char* payload) {
    onEvent(g_localPlayer, name, payload);
}
void savedGamesEvent(const char* name, const char* payload) {
    onEvent(g_savedGames, name, payload);
}
void savedGameData(int32_t, const char* join, const uint8_t* data, int64_t length) {
    expectText(join, "a saved game's join is null or not UTF-8");
    if (data == nullptr || length < 0) broken("saved-game data is null or has a negative length");
    // Reading the bytes is what catches a buffer shorter than its length or already freed.
    unsigned sum = 0;
    for (int64_t i = 0; i < length; ++i) sum += data[i];
    (void)sum;
}

// The error of a failed request comes just before its "false" completion: a request the fuzzer made
// (hash codes 0 also stand for the requests that have none), not yet completed on its channel.
void requestError(int32_t hashCode, const char* request, const char* domain, int64_t code,
                  const char* description) {
    expectText(request, "a request error's request name is null or not UTF-8");
    expectText(domain, "a request error's domain is null or not UTF-8");
    if (description != nullptr) expectText(description, "a request error's description is not UTF-8");
    if (g_trace)
        std::fprintf(stderr, "error %d %s %s %lld\n", hashCode, request, domain,
                     static_cast<long long>(code));
    if (hashCode == 0) return;
    if (!g_issuedHashCodes.count(hashCode)) broken("a request error names a hash code no request had");
    for (Channel* channel : {&g_leaderboard, &g_localPlayer, &g_savedGames}) {
        auto seen = channel->completions.find(hashCode);
        if (seen == channel->completions.end()) continue;
        if (seen->second > 0) broken("a request error came after its request's completion event");
        g_failedRequests.insert(hashCode);
    }
}

// A load's entries in one call, where the first entry event would have come: within the request
// the last "SetHashCode" named, before its completion.
void entryBatch(const char* eventName, uint32_t count, const char* const* entryJoins,
                const char* const* playerJoins) {
    expectText(eventName, "an entry batch's event name is null or not UTF-8");
    const std::string event = eventName;
    if (event != "LoadEntryForPlayerScope" && event != "LoadEntryForPlayers")
        broken("an entry batch of another event");
    if (count == 0) broken("an entry batch without entries");
    if (entryJoins == nullptr || playerJoins == nullptr) broken("an entry batch without its arrays");
    for (uint32_t i = 0; i < count; ++i) {
        expectText(entryJoins[i], "an entry batch's entry join is null or not UTF-8");
        if (playerJoins[i] != nullptr)
            expectText(playerJoins[i], "an entry batch's player join is not UTF-8");
        g_entryJoins.push_back(entryJoins[i]);
    }
    if (g_trace) std::fprintf(stderr, "batch %s %u\n", eventName, count);
    // Without the fuzzer's callback on the leaderboard channel no "SetHashCode" names the request.
    if (qz::m_unityGameCenterLeaderboardCallback == &leaderboardEvent) {
        if (!g_leaderboard.hasCurrent) broken("an entry batch came before any SetHashCode");
        if (g_leaderboard.completions[g_leaderboard.current] > 0)
            broken("an entry batch came after its completion");
    }
    reenter(entryJoins[0]);
}

void cloudMessage(const char* object, const char* method, const char* message) {
    expectText(object, "a cloud message's object name is null or not UTF-8");
    expectText(method, "a cloud message's method name is null or not UTF-8");
    expectText(message, "a cloud message is null or not UTF-8");
    // This must stay ahead of the frees below, because the armed call may hand the message to
    // Unity_GetPlayerPropertiesJoin. The method name is not freed, as only the object name and the
    // message are handed over.
    reenter(message);
    // The two heap copies are the receiver's.
    std::free(const_cast<char*>(object));
    std::free(const_cast<char*>(message));
}

// Unlike cloudMessage, this receiver frees nothing: the three texts are only borrowed for the
// duration of the call.
void accountMessage(const char* object, const char* method, const char* message) {
    expectText(object, "an account message's object name is null or not UTF-8");
    expectText(method, "an account message's method name is null or not UTF-8");
    expectText(message, "an account message is null or not UTF-8");
    reenter(message);
}

// Log lines do not go through reenter, so they cannot use up the countdown of an armed call.
void logLine(const char* line) {
    expectText(line, "a platform-log line is null or not UTF-8");
    if (g_trace) std::fprintf(stderr, "log %s\n", line);
}

class CheckingListener : public qz::LogListener {
  public:
    // The message arrives as a std::string and the error as a pointer object, so this checks the
    // listener path separately from the plain text that logLine receives.
    void LogError(const std::string& message, const platform::ErrorPtr& error) override {
        if (!platform::isValidUTF8(message)) broken("a log listener received a message that is not UTF-8");
        if (!error) broken("a log listener received no error");
    }
};

// A string result: text or null; the game frees it.
void takeResult(char* result) {
    // Null is a valid answer, and free accepts it. Releasing with std::free also means that the
    // result has to come from malloc; AddressSanitizer would report memory obtained with new.
    if (result != nullptr && !platform::isValidUTF8(result)) broken("a string result is not UTF-8");
    std::free(result);
}

// The parameter is a whole byte on purpose. Had the result been converted to bool, a 2 would have
// become true and the check could not see it.
void takeBool(uint8_t value) {
    if (value > 1) broken("a boolean result is neither 0 nor 1");
}

// Input bytes as arguments.
class Reader {
  public:
    // The bytes are not copied, so the input buffer has to outlive the reader.
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool done() const { return m_at >= m_size; }
    // Past the end this gives zeros and stays where it is, so a step that runs out of input still
    // gets all its arguments. Those zeros pick the first case of each helper: text gives null,
    // number gives INT64_MIN and real gives NaN.
    uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    uint64_t word() {
        uint64_t v = 0;
        // The first byte read becomes the highest. If only 01 and 02 are left, the result is
        // 0x0102000000000000.
        for (int i = 0; i < 8; ++i) v = (v << 8) | byte();
        return v;
    }
    // Mostly small values, sometimes the extremes.
    int64_t number() {
        // Six of the ten remainders reach the default. For example, the bytes 14 and 25 give 14 %
        // 10 = 4, then 25 % 12 = 1, so the result is 1.
        switch (byte() % 10) {
            case 0:
                return INT64_MIN;
            case 1:
                return INT64_MAX;
            case 2:
                return -1;
            case 3:
                return static_cast<int64_t>(word());
            default:
                return byte() % 12;
        }
    }
    uint64_t unsignedNumber() {
        switch (byte() % 8) {
            case 0:
                return UINT64_MAX;
            case 1:
                return word();
            default:
                return byte() % 12;
        }
    }
    int32_t number32() {
        switch (byte() % 8) {
            case 0:
                return INT32_MIN;
            case 1:
                return INT32_MAX;
            case 2:
                return -1;
            default:
                return byte() % 6;
        }
    }
    // The ordinary case goes through a signed byte to give whole numbers from -128 to 127: byte
    // 200 becomes -56. The named cases add NaN, both infinities and the largest finite float,
    // which a conversion to an integer or a text has to cope with.
    float real() {
        switch (byte() % 7) {
            case 0:
                return __builtin_nanf("");
            case 1:
                return __builtin_inff();
            case 2:
                return -__builtin_inff();
            case 3:
                return 100.0f;
            case 4:
                return 3.4028235e38f;
            default:
                return static_cast<float>(static_cast<int8_t>(byte()));
        }
    }
    // A string argument: null, a text met earlier in the run, or raw bytes (often not UTF-8). Each
    // call gives a text of its own that stays valid until the next input.
    const char* text() {
        uint8_t kind = byte();
        std::string value;
        // Remainders 0 to 8 choose the prepared kinds, and 9, 10 and 11 fall through to raw bytes.
        switch (kind % 12) {
            case 0:
                return nullptr;
            case 1:
                value = pick(g_boardJoins);
                break;
            case 2:
                value = pick(g_entryJoins);
                break;
            case 3:
                value = g_gamePlayerID;
                break;
            case 4:
                value = "|";
                break;
            case 5:
                value = "weekly_best|high_score";
                break;
            case 6:
                // This joins a player identifier to an entry text. While no entry has been
                // reported yet, pick gives an empty string and the result ends in the separator,
                // as in "A:_ann|".
                value = g_gamePlayerID + "|" + pick(g_entryJoins);
                break;
            case 7: {
                // A known text with one piece more or less.
                value = pick(g_boardJoins);
                // From "a|b|c", an odd byte makes "a|b|c|x" and an even one makes "a|b". A text
                // without a separator is left whole by the even case.
                if (byte() & 1) {
                    value += "|x";
                } else if (size_t cut = value.rfind('|'); cut != std::string::npos) {
                    value.resize(cut);
                }
                break;
            }
            case 8:
                // A long run of one letter, a, b or c, whose length is a multiple of 64 from 0 to
                // 255 * 64 = 16320. The zero length gives an empty text, which is a different
                // argument from null.
                value = std::string(byte() * 64, static_cast<char>('a' + byte() % 3));
                break;
            default: {
                size_t n = byte() % 24;
                for (size_t i = 0; i < n; ++i) {
                    char c = static_cast<char>(byte());
                    // A NUL inside the text would cut it short for a callee that reads a C string.
                    // Turning it into the separator keeps the full length, so the bytes 'a', 0,
                    // 'b' arrive as "a|b".
                    value.push_back(c == '\0' ? '|' : c);
                }
            }
        }
        // Each string gets its own allocation because a step may hold several of these pointers at
        // once. If the vector held the strings directly, growing it would move them, and a short
        // text stored inside the string object would leave its earlier c_str() pointer dangling.
        m_texts.push_back(std::make_unique<std::string>(std::move(value)));
        return m_texts.back()->c_str();
    }

  private:
    std::string pick(const std::vector<std::string>& from) {
        // The empty case avoids a remainder by zero and reads no byte, so the same input byte can
        // mean different things depending on which events have been seen so far.
        return from.empty() ? std::string() : from[byte() % from.size()];
    }

    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
    std::vector<std::unique_ptr<std::string>> m_texts;
};

// Hash codes of one run: the extremes first, then values of both signs; no two requests share one, so
// each "SetHashCode" names exactly one request.
int32_t g_requestCount = 0;
// The count restarts with each input, so a replayed input gets the same hash codes.
int32_t nextHashCode() {
    static constexpr int32_t kFirst[] = {INT32_MIN, INT32_MAX, 0, -1};
    const int32_t k = g_requestCount++;
    if (k < 4) return kFirst[k];
    // From the fifth request on, the sign alternates: k = 4 gives 31676 and k = 5 gives -39595. A
    // step makes at most one request and a run has at most 200 steps, so the largest magnitude is
    // 199 * 7919 = 1575881. That neither overflows nor meets the extremes handed out first.
    return (k % 2 ? -k : k) * 7919;
}

// A new request on a channel. Events of a module that was never initialised are dropped, so such a
// request is expected to leave no trace.
int32_t request(Channel& channel, HostEventCallback slot) {
    int32_t hash = nextHashCode();
    g_issuedHashCodes.insert(hash);
    if (slot != nullptr) channel.completions[hash] = 0;
    return hash;
}

// The record's two texts belong to the game once the request is over: a game that reads the record
// whenever QZIsLoginBusy is false frees each new text once. While busy the record is not the game's.
std::vector<const void*> g_freedTexts;
// Only addresses are compared, so freed memory is not read. The record can still hold a pointer
// after its text has been freed, and without this test the next reading would free it again.
bool alreadyFreed(const void* text) {
    for (const void* freed : g_freedTexts) {
        if (freed == text) return true;
    }
    return false;
}

void readRecord() {
    AuthenticationData* data = QZGetAuthenticationData();
    // A static is set once for the whole process, so the record must keep its address across
    // inputs and plug-in resets, not just within one run.
    static AuthenticationData* const first = data;
    if (data == nullptr || data != first) broken("QZGetAuthenticationData moved or gave null");
    if (QZIsLoginBusy()) return;
    if (data->signatureLength < 0 || data->saltLength < 0) broken("a negative length in the record");
    // A length of zero may come with a null buffer; only a positive length requires bytes.
    if (data->signatureLength > 0 && data->signature == nullptr) broken("a signature length without bytes");
    if (data->saltLength > 0 && data->salt == nullptr) broken("a salt length without bytes");
    // Reading the bytes is what catches a buffer that is shorter than its length or already freed.
    unsigned sum = 0;
    for (int32_t i = 0; i < data->signatureLength; ++i) sum += data->signature[i];
    for (int32_t i = 0; i < data->saltLength; ++i) sum += data->salt[i];
    (void)sum;
    // A null field means there is no text to take. The validity check has to precede the free,
    // because it reads the text.
    for (char* text : {data->publicKeyUrl, data->errorDescription}) {
        if (text == nullptr || alreadyFreed(text)) continue;
        expectText(text, "a record text is not UTF-8");
        g_freedTexts.push_back(text);
        std::free(text);
    }
}

const char* const kActions[] = {
    R"({"action":"signIn"})",
    R"({"action":"signOut"})",
    R"({"action":"failSignIn","error":{"domain":"GKErrorDomain","code":2,"description":"cancelled"}})",
    R"({"action":"completeSignIn"})",
    R"({"action":"setSystemVersion","version":"10.14.5"})",
    R"({"action":"setSystemVersion","version":"10.14.6"})",
    R"({"action":"setSystemVersion","version":"10.15.4"})",
    R"({"action":"setSystemVersion","version":"10.15.5"})",
    R"({"action":"setSystemVersion","version":"11.0.0"})",
    R"({"action":"setSystemVersion","version":"14.4.0"})",
    R"({"action":"changePlayer","player":"A:_ann"})",
    R"({"action":"changePlayer","player":"A:_bob"})",
    R"({"action":"changeCloudExternally","values":{"coins":7},"removed":["name"],"reason":0})",
    R"({"action":"closeGameCenterView"})",
    R"({"action":"advanceClock","seconds":90000})",
    R"({"action":"advanceClock","seconds":1209600})",
    R"({"action":"answerNothingNext","operation":"loadLeaderboardsWithIDs"})",
    R"({"action":"answerNothingNext","operation":"loadLeaderboards"})",
    R"({"action":"failNext","operation":"loadEntriesForPlayerScope","error":{"domain":"GKErrorDomain","code":3}})",
    R"({"action":"failNext","operation":"loadEntriesForPlayers","error":{"domain":"GKErrorDomain","code":3}})",
    R"({"action":"failNext","operation":"loadLeaderboardsWithIDs","error":{"domain":"GKErrorDomain","code":3}})",
    R"({"action":"failNext","operation":"loadPreviousOccurrence","error":{"domain":"GKErrorDomain","code":3}})",
    R"({"action":"failNext","operation":"loadImage","error":{"domain":"GKErrorDomain","code":3}})",
    R"({"action":"failNext","operation":"submitScore","error":{"domain":"GKErrorDomain","code":3}})",
    R"({"action":"failNext","operation":"reportScores","error":{"domain":"GKErrorDomain","code":3}})",
    R"({"action":"failNext","operation":"GKLeaderboard.init"})",
    R"({"action":"failNext","operation":"GKLeaderboard.initWithPlayers"})",
    R"({"action":"failNext","operation":"GKScore.initWithLeaderboardIdentifier"})",
    R"({"action":"failNext","operation":"GKAchievement.initWithIdentifier"})",
    R"({"action":"failNext","operation":"loadScores","error":{"domain":"GKErrorDomain","code":3}})",
    R"({"action":"failNext","operation":"fetchItemsForIdentityVerificationSignature","error":{"domain":"GKErrorDomain","code":3}})",
    R"({"action":"failNext","operation":"generateIdentityVerificationSignature","error":{"domain":"GKErrorDomain","code":3}})",
    R"({"action":"failNext","operation":"loadPhotoForSize","error":{"domain":"GKErrorDomain","code":3}})",
    R"({"action":"failNext","operation":"loadPlayersForIdentifiers","error":{"domain":"GKErrorDomain","code":3}})",
    R"({"action":"failNext","operation":"reportAchievements","error":{"domain":"GKErrorDomain","code":3}})",
    R"({"action":"failNext","operation":"GKGameCenterViewController.init"})",
    // New actions go at the end: the seeds name them by position.
    R"({"action":"failNext","operation":"loadAchievements","error":{"domain":"GKErrorDomain","code":3}})",
    R"({"action":"failNext","operation":"loadAchievementDescriptions","error":{"domain":"GKErrorDomain","code":3}})",
    R"({"action":"failNext","operation":"resetAchievements","error":{"domain":"GKErrorDomain","code":3}})",
    R"({"action":"answerNothingNext","operation":"loadAchievements"})",
    R"({"action":"reportAchievementElsewhere","identifier":"secret","percentComplete":75})",
    R"({"action":"answerNothingNext","operation":"loadAchievementDescriptions"})",
    R"({"action":"setFriendsAuthorization","status":"denied"})",
    R"({"action":"setFriendsAuthorization","status":"notDetermined","prompt":"deny"})",
    R"({"action":"setFriendsAuthorization","status":"restricted"})",
    R"({"action":"setFriends","friends":["A:_cat","A:_dan"]})",
    R"({"action":"setSystemVersion","version":"11.2"})",
    R"({"action":"failNext","operation":"loadFriends","error":{"domain":"GKErrorDomain","code":3}})",
    R"({"action":"failNext","operation":"loadRecentPlayers","error":{"domain":"GKErrorDomain","code":3}})",
    R"({"action":"saveGameOnOtherDevice","device":"iPad","name":"slot","text":"from the iPad"})",
    R"({"action":"goOffline","device":"iPad"})",
    R"({"action":"goOnline","device":"iPad"})",
    R"({"action":"setICloud","signedIn":false})",
    R"({"action":"setICloud","signedIn":true,"freeSpace":8})",
    R"({"action":"failNext","operation":"loadData","error":{"domain":"GKErrorDomain","code":3}})",
    R"({"action":"inviteLocalPlayer","player":"A:_bob"})",
    R"({"action":"requestMatch","recipients":["A:_cat"]})",
    R"({"action":"matchSend","player":"A:_bob","text":"hi","reliable":false})",
    R"({"action":"matchDisconnect","player":"A:_bob"})",
    R"({"action":"setMatchmaking","dropEvery":2,"reorder":true})",
};

// The default world in small: the same players, leaderboards, occurrences and achievements, with
// tiny pictures and fixed identity-verification data, so that an input spends its time in the plug-in
// rather than in reading the world, encoding images and making a signing key (a world that signs makes
// one at its first verification; the second world below does, on the process's shared key pairs rather
// than a pair for every input).
const char* const kWorld = R"({
  "now": "2024-03-06T12:00:00Z",
  "system": { "version": "14.4.0", "mainWindow": { "frame": [0, 0, 1280, 800], "contentViewController": true } },
  "localPlayer": { "authenticated": true, "signIn": "silent", "gamePlayerID": "A:_ann", "teamPlayerID": "T:_ann",
                   "playerID": "G:ann", "alias": "ann", "displayName": "Ann", "photo": { "width": 2, "height": 2 },
                   "identityVerification": { "publicKeyURL": "https://static.gc.apple.com/public-key/gc-prod-10.cer",
                                             "signature": "AQIDBA==", "salt": "BQYH", "timestamp": 1709726400000,
                                             "shareKeyPairs": true } },
  "players": [
    { "gamePlayerID": "A:_bob", "teamPlayerID": "T:_bob", "playerID": "G:bob", "alias": "bob", "displayName": "Bob",
      "photo": { "width": 2, "height": 1 } },
    { "gamePlayerID": "A:_cat", "teamPlayerID": "T:_cat", "playerID": "G:cat", "alias": "cat", "displayName": "Cat",
      "photo": null },
    { "gamePlayerID": "A:_dan", "teamPlayerID": "T:_dan", "playerID": "G:dan", "alias": "dan", "displayName": "Dan" } ],
  "friends": ["A:_bob"],
  "leaderboards": [
    { "id": "high_score", "title": "High Score", "type": 0, "image": { "width": 2, "height": 2 },
      "entries": [
        { "player": "A:_bob", "score": 1500, "context": 0, "date": "2024-03-06T09:30:00Z" },
        { "player": "A:_cat", "score": 1200, "context": 7, "date": "2024-03-04T18:00:00Z" },
        { "player": "A:_ann", "score": 1200, "context": 0, "date": "2024-03-05T20:15:00Z" },
        { "player": "A:_bob", "score": 800, "context": 0, "date": "2024-02-01T08:00:00Z" } ] },
    { "id": "weekly_best", "title": "Weekly Best", "type": 1, "image": null,
      "startDate": "2024-03-04T09:00:00.600Z", "nextStartDate": "2024-03-11T09:00:00.600Z", "duration": 604800,
      "entries": [
        { "player": "A:_bob", "score": 120, "context": 0, "date": "2024-03-05T10:00:00Z", "formattedScore": "120 pts" },
        { "player": "A:_ann", "score": 95, "context": 3, "date": "2024-03-05T21:00:00Z", "formattedScore": "95 pts" } ],
      "previousOccurrences": [
        { "startDate": "2024-02-26T09:00:00.600Z", "nextStartDate": "2024-03-04T09:00:00.600Z",
          "entries": [ { "player": "A:_dan", "score": 140, "context": 0, "date": "2024-02-28T16:00:00Z" } ] } ] } ],
  "achievements": ["first_win", { "id": "secret", "title": "Se|cret", "hidden": true, "maximumPoints": 10,
                                   "image": { "width": 2, "height": 2 },
                                   "progress": { "percentComplete": 50 } }],
  "cloud": { "coins": 5 },
  "accessPoint": { "frame": [20, 20, 48, 48] },
  "matchmaking": { "reliableLimit": 16, "opponents": [ { "player": "A:_bob", "echo": true, "connectAfter": 1,
                   "script": [ { "after": 1, "text": "hi", "reliable": false } ], "disconnectAfter": 30 },
                 { "player": "A:_cat", "invitation": "decline" } ] }
})";

// A second world: sign-in through a view controller, on a system before macOS 11.
const char* const kViewControllerWorld = R"({
  "system": { "version": "10.15.4" },
  "localPlayer": { "authenticated": false, "signIn": "viewController", "gamePlayerID": "A:_ann",
                   "teamPlayerID": "T:_ann", "playerID": "G:ann", "alias": "ann", "displayName": "Ann",
                   "identityVerification": { "shareKeyPairs": true } },
  "players": [ { "gamePlayerID": "A:_bob", "teamPlayerID": "T:_bob", "playerID": "G:bob", "displayName": "Bob" } ],
  "leaderboards": [ { "id": "high_score", "title": "High Score", "type": 0, "groupIdentifier": "grp",
                      "entries": [ { "player": "A:_bob", "score": 5, "context": 1, "date": "2024-03-05T10:00:00Z" },
                                   { "player": "A:_ann", "score": 5, "context": 0, "date": "2024-03-05T11:00:00Z" } ] } ],
  "achievements": ["first_win"],
  "cloud": { "coins": 5 }
})";

void submit(Reader& in) {
    const bool several = in.byte() & 1;
    int32_t hash = request(g_leaderboard, qz::m_unityGameCenterLeaderboardCallback);
    int64_t score = in.number();
    uint64_t context = in.unsignedNumber();
    const char* identifier = in.text();
    const char* leaderboards = in.text();
    if (several) {
        Unity_SubmitScoreToLeaderboards(hash, score, context, identifier, leaderboards);
    } else {
        Unity_SubmitScoreToLeaderboard(hash, score, context, identifier, leaderboards);
    }
}

void cloud(Reader& in) {
    switch (in.byte() % 8) {
        case 0:
            QZCloud_InitializeWithGameObjectName(in.text());
            break;
        case 1: {
            const char* value = in.text();
            QZCloud_SetStringForKey(value, in.text());
            break;
        }
        case 2: {
            int32_t value = in.number32();
            QZCloud_SetIntForKey(value, in.text());
            break;
        }
        case 3: {
            float value = in.real();
            QZCloud_SetFloatForKey(value, in.text());
            break;
        }
        case 4: {
            uint8_t value = in.byte();
            QZCloud_SetBoolForKey(value, in.text());
            break;
        }
        case 5:
            QZCloud_RemoveForKey(in.text());
            break;
        case 6:
            takeResult(QZCloud_RetrieveAllCloudKeys(in.text()));
            break;
        default:
            takeResult(QZCloud_StringForKey(in.text()));
            (void)QZCloud_IntForKey(in.text());
            (void)QZCloud_FloatForKey(in.text());
            takeBool(QZCloud_BoolForKey(in.text()));
            takeBool(QZCloud_Synchronize());
    }
}

void login(Reader& in) {
    switch (in.byte() % 4) {
        case 0: {
            intptr_t unused = static_cast<intptr_t>(in.number());
            QZLoginInitialise(unused, in.byte());
            break;
        }
        case 1:
            readRecord();
            break;
        case 2:
            takeResult(QZGetAccountId());
            takeResult(QZGetAccountNickname());
            break;
        default:
            takeBool(QZIsLoggedIn());
            takeBool(QZIsLoginBusy());
            takeBool(QZIsUnderage());
            takeBool(QZIsMultiplayerRestricted());
            QZRequestLogin();
    }
}

void accessPoint(Reader& in) {
    switch (in.byte() % 5) {
        case 0: {
            int32_t location = in.number32();
            Unity_ShowAccessPoint(location, in.byte());
            break;
        }
        case 1:
            Unity_HideAccessPoint();
            break;
        case 2:
            Unity_SetShowHighlights(in.byte());
            break;
        case 3:
            takeBool(Unity_IsAccessPointShown());
            takeBool(Unity_IsAccessPointAvailable());
            break;
        default:
            (void)Unity_GetAccessPointOriginX();
            (void)Unity_GetAccessPointOriginY();
            (void)Unity_GetAccessPointSizeWidth();
            (void)Unity_GetAccessPointSizeHeight();
    }
}

// The achievement requests of the local-player channel, and what they leave to read.
void achievements(Reader& in) {
    using qz::m_unityGameCenterLocalPlayerCallback;
    switch (in.byte() % 6) {
        case 0:
            Unity_LoadAchievements(request(g_localPlayer, m_unityGameCenterLocalPlayerCallback));
            break;
        case 1:
            Unity_LoadAchievementDescriptions(request(g_localPlayer, m_unityGameCenterLocalPlayerCallback));
            break;
        case 2: {
            int32_t hash = request(g_localPlayer, m_unityGameCenterLocalPlayerCallback);
            Unity_LoadAchievementDescriptionImage(hash, (in.byte() & 1) ? "secret" : in.text());
            break;
        }
        case 3:
            Unity_ResetAchievements(request(g_localPlayer, m_unityGameCenterLocalPlayerCallback));
            break;
        case 4:
            (void)Unity_GetLastAchievementImageLoadedPixelHeight();
            (void)Unity_GetLastAchievementImageLoadedPixelWidth();
            break;
        default:
            takeResult(Unity_GetAchievementPlaceholderImage(in.byte()));
    }
}

void friends(Reader& in) {
    const uint8_t which = in.byte() % 7;
    // Only the five loads are requests that end in a completion event.
    const int32_t hash = which < 5 ? request(g_localPlayer, qz::m_unityGameCenterLocalPlayerCallback) : 0;
    switch (which) {
        case 0:
            Unity_LoadFriendsAuthorizationStatus(hash);
            break;
        case 1:
            Unity_LoadFriends(hash);
            break;
        case 2:
            Unity_LoadFriendsWithIdentifiers(hash, in.text());
            break;
        case 3:
            Unity_LoadRecentPlayers(hash);
            break;
        case 4:
            Unity_LoadChallengableFriends(hash);
            break;
        case 5:
            takeBool(Unity_IsFriendsListAvailable());
            takeBool(Unity_IsFriendsPageAvailable());
            break;
        default:
            Unity_ShowFriends();
    }
}

// A saved-games call: the module's lifecycle or one of its requests, with bytes that are sometimes
// absent, empty or of a length that does not fit.
void savedGames(Reader& in) {
    static const uint8_t kBytes[64] = {1, 2, 3};
    auto newRequest = [] { return request(g_savedGames, g_savedGamesChannelSet ? &savedGamesEvent : nullptr); };
    switch (in.byte() % 7) {
        case 0: {
            const bool withCallbacks = in.byte() & 1;
            const char* separator = in.text();
            Unity_InitialiseGameCenterSavedGames(withCallbacks ? &savedGamesEvent : nullptr,
                                                 withCallbacks ? &savedGameData : nullptr, separator);
            if (withCallbacks && separator) g_savedGamesChannelSet = true;
            break;
        }
        case 1:
            Unity_DeinitialiseGameCenterSavedGames();
            break;
        case 2:
            Unity_FetchSavedGames(newRequest());
            break;
        case 3: {
            const int32_t hash = newRequest();
            const bool absent = in.byte() % 4 == 0;
            const int64_t length = (in.byte() % 5 == 0) ? -1 : in.byte() % sizeof kBytes;
            Unity_SaveGameData(hash, absent ? nullptr : kBytes, length, in.text());
            break;
        }
        case 4: {
            const int32_t hash = newRequest();
            const std::string join =
                g_savedGameJoins.empty() ? std::string() : g_savedGameJoins[in.byte() % g_savedGameJoins.size()];
            Unity_LoadSavedGameData(hash, (in.byte() & 1) ? join.c_str() : in.text());
            break;
        }
        case 5:
            Unity_DeleteSavedGames(newRequest(), in.text());
            break;
        default: {
            const int32_t hash = newRequest();
            std::vector<std::string> joins;
            for (size_t i = 0, n = in.byte() % 4; i < n && !g_savedGameJoins.empty(); ++i) {
                joins.push_back(g_savedGameJoins[in.byte() % g_savedGameJoins.size()]);
            }
            std::vector<const char*> pointers;
            for (const std::string& join : joins) pointers.push_back(join.c_str());
            if (in.byte() % 4 == 0) pointers.push_back(in.text());
            Unity_ResolveConflictingSavedGames(hash, pointers.empty() ? nullptr : pointers.data(),
                                               static_cast<int32_t>(pointers.size()), kBytes, in.byte() % 8);
        }
    }
}

// A matches call: the module's lifecycle, requests with odd counts and texts, sends of odd lengths.
void matchesStep(Reader& in) {
    static const uint8_t kBytes[64] = {1, 2, 3};
    HostEventCallback channel = g_matchesChannelSet ? &matchesEvent : nullptr;
    switch (in.byte() % 8) {
        case 0: {
            const bool withCallbacks = in.byte() & 1;
            const char* separator = in.text();
            Unity_InitialiseGameCenterMatches(withCallbacks ? &matchesEvent : nullptr, withCallbacks ? &matchData : nullptr,
                                              separator);
            if (withCallbacks && separator) g_matchesChannelSet = true;
            break;
        }
        case 1:
            Unity_DeinitialiseGameCenterMatches();
            break;
        case 2: {
            const int32_t hash = request(g_matches, channel);
            const char* ids[2] = {in.text(), g_gamePlayerID.c_str()};
            const int32_t count = static_cast<int32_t>(in.byte() % 3);
            Unity_FindMatch(hash, in.number() % 20, in.number() % 20, in.byte(), in.byte(), (in.byte() & 1) ? ids : nullptr,
                            count, in.text(), nullptr);
            break;
        }
        case 3:
            Unity_MatchForInvite(request(g_matches, channel));
            break;
        case 4:
            Unity_CancelMatchmaking();
            break;
        case 5:
            takeResult(Unity_GetMatchPlayers());
            (void)Unity_GetMatchExpectedPlayerCount();
            break;
        case 6: {
            const char* ids[1] = {in.text()};
            const int64_t length = (in.byte() % 5 == 0) ? -1 : in.byte() % sizeof kBytes;
            takeBool(Unity_SendMatchData((in.byte() % 4 == 0) ? nullptr : kBytes, length, in.byte(),
                                         (in.byte() & 1) ? ids : nullptr, static_cast<int32_t>(in.byte() % 2)));
            break;
        }
        default:
            Unity_DisconnectMatch();
    }
}

// The later matchmaking calls: requests with odd or well-formed JSON, the matchmaker view in any
// mode, activity for odd groups, best host and rematch with or without a match.
void matchmakerStep(Reader& in) {
    static const char* const kRequests[] = {
        R"({"defaultNumberOfPlayers":3,"restrictToAutomatch":true})",
        R"({"queueName":"com.example.ranked","properties":{"skill":[1,2.5,{"x":true}]}})",
        R"({"recipientProperties":{"G:1":{"role":"host"}}})",
        R"({"defaultNumberOfPlayers":99})",
        "[]",
    };
    HostEventCallback channel = g_matchesChannelSet ? &matchesEvent : nullptr;
    const int32_t hash = request(g_matches, channel);
    const uint8_t which = in.byte();
    const char* json = (which & 8) ? in.text() : kRequests[which % (sizeof kRequests / sizeof kRequests[0])];
    const char* ids[2] = {in.text(), g_gamePlayerID.c_str()};
    const int32_t count = static_cast<int32_t>(in.byte() % 3);
    const char* const* recipients = (in.byte() & 1) ? ids : nullptr;
    switch (which % 7) {
        case 0:
            Unity_AddPlayersToMatch(hash, in.number() % 20, in.number() % 20, in.byte(), in.byte(), recipients, count,
                                    in.text(), json);
            break;
        case 1:
            Unity_ShowMatchmaker(hash, in.number() % 20, in.number() % 20, in.byte(), in.byte(), recipients, count,
                                 in.text(), json, static_cast<int64_t>(in.byte() % 6) - 1);
            break;
        case 2:
            Unity_FindMatch(hash, in.number() % 20, in.number() % 20, in.byte(), in.byte(), recipients, count,
                            in.text(), json);
            break;
        case 3:
            Unity_QueryMatchActivity(hash, static_cast<int64_t>(in.byte() % 4) - 2);
            break;
        case 4:
            Unity_ChooseBestHostingPlayer(hash);
            break;
        case 5:
            Unity_Rematch(hash);
            break;
        default:
            Unity_FinishMatchmaking();
            (void)Unity_GetMaxPlayersAllowedForMatch(static_cast<int32_t>(in.byte() % 5) - 1);
    }
}

// One step of the input language: the exports it calls, as written in its table entry, and how.
struct Step {
    const char* exports;
    void (*run)(Reader&);
};

// Only functions pass here, so an entry cannot name an export that does not exist.
template <class... Functions>
constexpr bool functions(Functions*...) {
    return true;
}

// An entry of the table: how the step runs, then every export it calls. The names are the entry's
// text, which the table check reads.
// clang-format off
#define QZ_STEP(run, ...) Step{(static_cast<void>(functions(__VA_ARGS__)), #__VA_ARGS__), run}
// clang-format on

// The steps, by the first byte of each (modulo their count). The seeds (make-call-seeds.py) name them by
// position: new steps go at the end.
const Step kSteps[] = {
    QZ_STEP(
        [](Reader& in) {
            bool withCallback = in.byte() & 1;
            Unity_InitialiseGameCenterLocalPlayer(withCallback ? &localPlayerEvent : nullptr, in.text());
        },
        Unity_InitialiseGameCenterLocalPlayer),
    QZ_STEP([](Reader&) { Unity_DeinitialiseGameCenterLocalPlayer(); },
            Unity_DeinitialiseGameCenterLocalPlayer),
    QZ_STEP(
        [](Reader& in) {
            bool withCallback = in.byte() & 1;
            Unity_InitialiseGameCenterLeaderboards(withCallback ? &leaderboardEvent : nullptr, in.text());
        },
        Unity_InitialiseGameCenterLeaderboards),
    QZ_STEP([](Reader&) { Unity_DeinitialiseGameCenterLeaderboards(); },
            Unity_DeinitialiseGameCenterLeaderboards),
    QZ_STEP(
        [](Reader& in) {
            (in.byte() & 1) ? Unity_RegisterAuthenticateHandler() : Unity_UnregisterAuthenticateHandler();
        },
        Unity_RegisterAuthenticateHandler, Unity_UnregisterAuthenticateHandler),
    QZ_STEP([](Reader& in) { takeResult(Unity_GetPlayerPropertiesJoin(in.text())); },
            Unity_GetPlayerPropertiesJoin),
    // Freed through the plug-in's own free, as the engine frees what it marshals.
    QZ_STEP([](Reader&) { QZFree(Unity_GetLocalPlayerPropertiesJoin()); }, Unity_GetLocalPlayerPropertiesJoin,
            QZFree),
    QZ_STEP(
        [](Reader&) {
            char* id = Unity_GamePlayerID();
            if (id != nullptr) g_gamePlayerID = id;
            takeResult(id);
        },
        Unity_GamePlayerID),
    QZ_STEP(
        [](Reader&) {
            takeBool(Unity_Authenticated());
            takeBool(Unity_Underage());
            takeBool(Unity_MultiplayerGamingRestricted());
            takeBool(Unity_PersonalisedCommunicationRestricted());
        },
        Unity_Authenticated, Unity_Underage, Unity_MultiplayerGamingRestricted,
        Unity_PersonalisedCommunicationRestricted),
    QZ_STEP(
        [](Reader& in) {
            int32_t hash = request(g_localPlayer, qz::m_unityGameCenterLocalPlayerCallback);
            int64_t size = in.number();
            Unity_LoadPhotoForSize(hash, size, in.text());
        },
        Unity_LoadPhotoForSize),
    QZ_STEP(
        [](Reader&) {
            (void)Unity_GetLastPhotoForSizeLoadedPixelHeight();
            (void)Unity_GetLastPhotoForSizeLoadedPixelWidth();
            (void)Unity_GetLastImageLoadedPixelHeight();
            (void)Unity_GetLastImageLoadedPixelWidth();
            (void)Unity_GetLastLoadEntriesForPlayerScopeTotalPlayerCount();
            takeBool(Unity_IsGameCenterLeaderboardsAvailable());
            takeBool(Unity_IsGameCenterAPIOlderThanMacOS11());
        },
        Unity_GetLastPhotoForSizeLoadedPixelHeight, Unity_GetLastPhotoForSizeLoadedPixelWidth,
        Unity_GetLastImageLoadedPixelHeight, Unity_GetLastImageLoadedPixelWidth,
        Unity_GetLastLoadEntriesForPlayerScopeTotalPlayerCount, Unity_IsGameCenterLeaderboardsAvailable,
        Unity_IsGameCenterAPIOlderThanMacOS11),
    QZ_STEP(
        [](Reader& in) {
            int32_t hash = request(g_leaderboard, qz::m_unityGameCenterLeaderboardCallback);
            Unity_LoadLeaderboards(hash, in.text());
        },
        Unity_LoadLeaderboards),
    QZ_STEP(
        [](Reader& in) {
            int32_t hash = request(g_leaderboard, qz::m_unityGameCenterLeaderboardCallback);
            Unity_LoadPreviousOccurrence(hash, in.text());
        },
        Unity_LoadPreviousOccurrence),
    QZ_STEP(
        [](Reader& in) {
            int32_t hash = request(g_leaderboard, qz::m_unityGameCenterLeaderboardCallback);
            Unity_LoadImage(hash, in.text());
        },
        Unity_LoadImage),
    QZ_STEP(submit, Unity_SubmitScoreToLeaderboards, Unity_SubmitScoreToLeaderboard),
    QZ_STEP(submit, Unity_SubmitScoreToLeaderboards, Unity_SubmitScoreToLeaderboard),
    QZ_STEP(
        [](Reader& in) {
            int32_t hash = request(g_leaderboard, qz::m_unityGameCenterLeaderboardCallback);
            int64_t playerScope = in.number();
            int64_t timeScope = in.number();
            uint64_t location = in.unsignedNumber();
            uint64_t length = in.unsignedNumber();
            Unity_LoadEntriesForPlayerScope(hash, playerScope, timeScope, location, length, in.text());
        },
        Unity_LoadEntriesForPlayerScope),
    QZ_STEP(
        [](Reader& in) {
            int32_t hash = request(g_leaderboard, qz::m_unityGameCenterLeaderboardCallback);
            const char* identifiers = in.text();
            int64_t timeScope = in.number();
            Unity_LoadEntriesForPlayers(hash, identifiers, timeScope, in.text());
        },
        Unity_LoadEntriesForPlayers),
    QZ_STEP([](Reader&) { QZSim_Pump(); }, QZSim_Pump),
    QZ_STEP([](Reader&) { QZSim_Pump(); }, QZSim_Pump),
    QZ_STEP(
        [](Reader& in) {
            int32_t pending = QZSim_PendingCount();
            QZSim_RunPending(pending > 0 ? in.byte() % (pending + 1) : 0);
        },
        QZSim_PendingCount, QZSim_RunPending),
    QZ_STEP([](Reader& in) { QZSim_Act(kActions[in.byte() % (sizeof kActions / sizeof kActions[0])]); },
            QZSim_Act),
    QZ_STEP(cloud, QZCloud_InitializeWithGameObjectName, QZCloud_SetStringForKey, QZCloud_SetIntForKey,
            QZCloud_SetFloatForKey, QZCloud_SetBoolForKey, QZCloud_RemoveForKey, QZCloud_RetrieveAllCloudKeys,
            QZCloud_StringForKey, QZCloud_IntForKey, QZCloud_FloatForKey, QZCloud_BoolForKey,
            QZCloud_Synchronize),
    QZ_STEP(login, QZLoginInitialise, QZGetAuthenticationData, QZGetAccountId, QZGetAccountNickname,
            QZIsLoggedIn, QZIsLoginBusy, QZIsUnderage, QZIsMultiplayerRestricted, QZRequestLogin),
    QZ_STEP([](Reader& in) { QZLoadAccountPlayerNames(in.text()); }, QZLoadAccountPlayerNames),
    QZ_STEP(
        [](Reader& in) {
            float percent = in.real();
            QZReportAchievement(in.text(), percent);
        },
        QZReportAchievement),
    QZ_STEP(
        [](Reader& in) {
            switch (in.byte() % 3) {
                case 0:
                    QZShowAchievementPage();
                    break;
                case 1:
                    Unity_ShowGameCenter();
                    break;
                default:
                    Unity_ShowAchievements();
            }
            takeBool(Unity_IsPresentingGameCenter());
        },
        QZShowAchievementPage, Unity_ShowGameCenter, Unity_ShowAchievements, Unity_IsPresentingGameCenter),
    QZ_STEP(accessPoint, Unity_ShowAccessPoint, Unity_HideAccessPoint, Unity_SetShowHighlights,
            Unity_IsAccessPointShown, Unity_IsAccessPointAvailable, Unity_GetAccessPointOriginX,
            Unity_GetAccessPointOriginY, Unity_GetAccessPointSizeWidth, Unity_GetAccessPointSizeHeight),
    QZ_STEP(
        [](Reader& in) {
            Unity_CoreInitialise(in.text());
            takeResult(Unity_GetLocaleString());
            takeResult(Unity_GetLanguageCode());
            takeResult(Unity_GetISO2CountryCode());
            takeResult(Unity_GetClientCode());
            Unity_RequestReview();
        },
        Unity_CoreInitialise, Unity_GetLocaleString, Unity_GetLanguageCode, Unity_GetISO2CountryCode,
        Unity_GetClientCode, Unity_RequestReview),
    QZ_STEP([](Reader& in) { SetDevelopmentBuild(in.byte()); }, SetDevelopmentBuild),
    // A game's callback that calls back into the plug-in, some events from now (reenter()).
    QZ_STEP([](Reader& in) {
        g_armed.countdown = 1 + in.byte() % 8;
        g_armed.call = in.byte();
    }),
    QZ_STEP(
        [](Reader& in) {
            if (in.byte() & 1) {
                ConnectCallback((in.byte() & 1) ? &cloudMessage : nullptr);
            } else {
                const char* name = in.text();
                QZLoginCallback(name, (in.byte() & 1) ? &accountMessage : nullptr);
            }
            Unity_TestNativeLogError();
        },
        ConnectCallback, QZLoginCallback, Unity_TestNativeLogError),
    // The opt-in callbacks, registered and unregistered between any two steps.
    QZ_STEP([](Reader& in) { QZRegisterRequestErrorCallback((in.byte() & 1) ? &requestError : nullptr); },
            QZRegisterRequestErrorCallback),
    QZ_STEP([](Reader& in) { QZRegisterEntryBatchCallback((in.byte() & 1) ? &entryBatch : nullptr); },
            QZRegisterEntryBatchCallback),
    QZ_STEP(
        [](Reader& in) {
            if (in.byte() & 1) {
                int64_t value = in.number();
                QZCloud_SetLongForKey(value, in.text());
            } else {
                (void)QZCloud_LongForKey(in.text());
            }
        },
        QZCloud_SetLongForKey, QZCloud_LongForKey),
    QZ_STEP(
        [](Reader& in) {
            int32_t hash = request(g_localPlayer, qz::m_unityGameCenterLocalPlayerCallback);
            const char* identifier = in.text();
            Unity_ReportAchievement(hash, identifier, in.real());
        },
        Unity_ReportAchievement),
    QZ_STEP(achievements, Unity_LoadAchievements, Unity_LoadAchievementDescriptions,
            Unity_LoadAchievementDescriptionImage, Unity_ResetAchievements,
            Unity_GetLastAchievementImageLoadedPixelHeight, Unity_GetLastAchievementImageLoadedPixelWidth,
            Unity_GetAchievementPlaceholderImage),
    QZ_STEP(friends, Unity_LoadFriendsAuthorizationStatus, Unity_LoadFriends, Unity_LoadFriendsWithIdentifiers,
            Unity_LoadRecentPlayers, Unity_LoadChallengableFriends, Unity_IsFriendsListAvailable,
            Unity_IsFriendsPageAvailable, Unity_ShowFriends),
    QZ_STEP(savedGames, Unity_InitialiseGameCenterSavedGames, Unity_DeinitialiseGameCenterSavedGames,
            Unity_FetchSavedGames, Unity_SaveGameData, Unity_LoadSavedGameData, Unity_DeleteSavedGames,
            Unity_ResolveConflictingSavedGames),
    QZ_STEP(matchesStep, Unity_InitialiseGameCenterMatches, Unity_DeinitialiseGameCenterMatches, Unity_FindMatch,
            Unity_MatchForInvite, Unity_CancelMatchmaking, Unity_GetMatchPlayers, Unity_GetMatchExpectedPlayerCount,
            Unity_SendMatchData, Unity_DisconnectMatch),
    QZ_STEP(matchmakerStep, Unity_AddPlayersToMatch, Unity_ShowMatchmaker, Unity_FindMatch, Unity_QueryMatchActivity,
            Unity_ChooseBestHostingPlayer, Unity_Rematch, Unity_FinishMatchmaking, Unity_GetMaxPlayersAllowedForMatch),
};

#undef QZ_STEP

void step(Reader& in) {
    kSteps[in.byte() % (sizeof kSteps / sizeof kSteps[0])].run(in);
    if (!qz::RegistryMapsAgree()) broken("the registry's two maps hold different identifiers");
    readRecord();
}

// Requests that a reset or a world load cut off: they may end once or never.
std::set<int32_t> g_cutOff;

void cutOff(const Channel& channel) {
    for (const auto& [hash, completions] : channel.completions) {
        if (completions == 0) g_cutOff.insert(hash);
    }
}

void checkEveryRequestEnded(const Channel& channel) {
    for (const auto& [hash, completions] : channel.completions) {
        if (completions == 0 && g_cutOff.count(hash)) continue;
        if (completions != 1) broken("a request did not end with exactly one completion event");
    }
}

// What the host sets up when the plug-in starts, and again after each reset.
void startPlugin() {
    static const std::shared_ptr<qz::LogListener> listener = std::make_shared<CheckingListener>();
    qz::QZOutput::RegisterLogListener(listener);
    ConnectCallback(&cloudMessage);
    QZLoginCallback("Account", &accountMessage);
}

// Between two steps, as an editor does between play sessions: the plug-in back at its load-time
// state, or a world loaded anew (which drops the old world's completions). The run's first byte says
// how often, in steps (0: never), in its upper bits.
void hostBetweenSteps(int step, uint8_t first, const char* world) {
    const int resetEvery = ((first >> 2) & 7) * 3;
    const int reloadEvery = ((first >> 5) & 7) * 3;
    if (resetEvery > 0 && step % resetEvery == resetEvery - 1) {
        QZSim_ResetPlugin();
        // The reset forgets every channel's callback, saved games' too: nothing reports to them again
        // until a module is initialised anew.
        for (Channel* channel : {&g_leaderboard, &g_localPlayer, &g_savedGames, &g_matches}) {
            cutOff(*channel);
            channel->hasCurrent = false;
        }
        g_savedGamesChannelSet = false;
        g_matchesChannelSet = false;
        startPlugin();
    }
    if (reloadEvery > 0 && step % reloadEvery == reloadEvery - 1) {
        for (const Channel* channel : {&g_leaderboard, &g_localPlayer, &g_savedGames, &g_matches}) cutOff(*channel);
        if (!QZSim_LoadWorld(world)) broken("a fuzzing world was refused");
        // The load ended the old world's verifications: the game reads their outcome now.
        readRecord();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QZSim_SetLogSink(&logLine);
    QZSim_ResetPlugin();
    g_leaderboard = {};
    g_localPlayer = {};
    g_savedGames = {};
    g_savedGamesChannelSet = false;
    g_savedGameJoins.clear();
    g_matches = {};
    g_matchesChannelSet = false;
    g_boardJoins.clear();
    g_entryJoins.clear();
    g_gamePlayerID = "A:_ann";
    g_freedTexts.clear();
    g_requestCount = 0;
    g_armed = {};
    g_failedRequests.clear();
    g_issuedHashCodes.clear();
    g_cutOff.clear();

    Reader in(data, size);
    // The world comes first: the small default world most of the time, sometimes a sign-in through a
    // view controller on an older system. Loading it also ends whatever the previous input left queued.
    const uint8_t first = in.byte();
    const char* const world = first % 4 == 3 ? kViewControllerWorld : kWorld;
    if (!QZSim_LoadWorld(world)) broken("a fuzzing world was refused");
    startPlugin();

    for (int steps = 0; !in.done() && steps < 200; ++steps) {
        step(in);
        hostBetweenSteps(steps, first, world);
    }
    // A find with too few opponents waits until the game gives up on it.
    Unity_CancelMatchmaking();
    // Let every outstanding completion run; then every request must have ended exactly once.
    for (int rounds = 0; QZSim_PendingCount() > 0 && rounds < 100; ++rounds) {
        QZSim_Pump();
        readRecord();
    }
    if (QZSim_PendingCount() > 0) broken("completions keep queueing more completions");
    checkEveryRequestEnded(g_leaderboard);
    checkEveryRequestEnded(g_localPlayer);
    if (QZIsLoginBusy()) broken("an identity verification never ended");
    checkEveryRequestEnded(g_savedGames);
    checkEveryRequestEnded(g_matches);
    return 0;
}

#ifdef QZ_FUZZ_CALLS_TABLE_CHECK
// The table check (a test of the suite): every function the header given declares with QZ_EXPORT is
// named by some step, so an export added to the plug-in fails the suite until the fuzzer calls it.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: fuzz_calls_table QZMacCore.h\n";
        return 2;
    }
    std::ifstream header(argv[1]);
    if (!header) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 2;
    }
    auto isNameChar = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
    // A declaration starts its line with QZ_EXPORT and names the function before its first "(".
    std::vector<std::string> exported;
    for (std::string line; std::getline(header, line);) {
        if (line.rfind("QZ_EXPORT ", 0) != 0) continue;
        size_t end = line.find('(');
        if (end == std::string::npos) continue;  // a constant, not a function
        while (end > 0 && line[end - 1] == ' ') --end;
        size_t begin = end;
        while (begin > 0 && isNameChar(line[begin - 1])) --begin;
        exported.push_back(line.substr(begin, end - begin));
    }
    std::set<std::string> named;
    for (const Step& step : kSteps) {
        std::string name;
        for (const char* c = step.exports;; ++c) {
            if (*c != '\0' && isNameChar(*c)) {
                name += *c;
                continue;
            }
            if (!name.empty()) named.insert(name);
            name.clear();
            if (*c == '\0') break;
        }
    }
    std::vector<std::string> missing;
    for (const std::string& name : exported) {
        if (!named.count(name)) missing.push_back(name);
    }
    if (exported.empty()) {
        std::cerr << "no QZ_EXPORT function found in " << argv[1] << "\n";
        return 1;
    }
    if (!missing.empty()) {
        std::cerr << "fuzz_calls.cpp: " << missing.size() << " of the " << exported.size()
                  << " exported functions of " << argv[1]
                  << " are in no step of the fuzzer's table; give each a step (kSteps):";
        for (const std::string& name : missing) std::cerr << " " << name;
        std::cerr << "\n";
        return 1;
    }
    std::cout << "every one of the " << exported.size() << " exported functions is in the step table ("
              << sizeof kSteps / sizeof kSteps[0] << " steps)\n";
    return 0;
}
#endif
