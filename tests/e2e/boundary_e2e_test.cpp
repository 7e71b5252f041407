// What a game's engine depends on at the library's boundary on every system, the editor on Windows
// above all: results released through the plug-in's own free, callbacks of the engine's calling
// convention, texts that keep their decimal point under the host's locale, and a library that the
// editor unloads and loads again.

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <vector>

#ifdef _WIN32
#include <malloc.h>
#endif

#include "QZMacCore.h"
#include "e2e/LoadedLibrary.h"
#include "support/CommaLocale.h"

// The engine's convention for native callbacks and imports. On x86_64 Windows there is a single one:
// the __stdcall and __cdecl the engine's marshalling may name are the same convention there.
#ifdef _WIN32
#define QZ_ENGINE_CALL __stdcall
static_assert(std::is_same_v<void(__stdcall*)(const char*, const char*), HostEventCallback>);
static_assert(std::is_same_v<void(__cdecl*)(const char*, const char*, const char*), HostMessageCallback>);
#else
#define QZ_ENGINE_CALL
#endif

namespace {

std::vector<std::string> s_timeline;

void QZ_ENGINE_CALL onLeaderboard(const char* name, const char* payload) {
    s_timeline.push_back(std::string("lb ") + name + " " + payload);
}
void QZ_ENGINE_CALL onLocalPlayer(const char* name, const char* payload) {
    s_timeline.push_back(std::string("lp ") + name + " " + payload);
}
void QZ_ENGINE_CALL onLog(const char* line) {
    s_timeline.push_back(std::string("log ") + line);
}

// The plug-in's functions as the engine declares them, found by name.
struct Plugin {
    explicit Plugin(const qze2e::LoadedLibrary& library) : lib(library) {}
    const qze2e::LoadedLibrary& lib;

    template <class F>
    F fn(const char* name) const {
        F f = lib.get<F>(name);
        EXPECT_NE(f, nullptr) << name;
        return f;
    }

    void(QZ_ENGINE_CALL* free)(void*) = fn<void(QZ_ENGINE_CALL*)(void*)>("QZFree");
    void(QZ_ENGINE_CALL* setLogSink)(void(QZ_ENGINE_CALL*)(const char*)) =
        fn<void(QZ_ENGINE_CALL*)(void(QZ_ENGINE_CALL*)(const char*))>("QZSim_SetLogSink");
    uint8_t(QZ_ENGINE_CALL* loadWorld)(const char*) =
        fn<uint8_t(QZ_ENGINE_CALL*)(const char*)>("QZSim_LoadWorld");
    uint8_t(QZ_ENGINE_CALL* act)(const char*) = fn<uint8_t(QZ_ENGINE_CALL*)(const char*)>("QZSim_Act");
    char*(QZ_ENGINE_CALL* snapshot)() = fn<char*(QZ_ENGINE_CALL*)()>("QZSim_Snapshot");
    int32_t(QZ_ENGINE_CALL* pendingCount)() = fn<int32_t(QZ_ENGINE_CALL*)()>("QZSim_PendingCount");
    int32_t(QZ_ENGINE_CALL* pump)() = fn<int32_t(QZ_ENGINE_CALL*)()>("QZSim_Pump");
    void(QZ_ENGINE_CALL* resetPlugin)() = fn<void(QZ_ENGINE_CALL*)()>("QZSim_ResetPlugin");
    void(QZ_ENGINE_CALL* setDevelopmentBuild)(uint8_t) =
        fn<void(QZ_ENGINE_CALL*)(uint8_t)>("SetDevelopmentBuild");
    char*(QZ_ENGINE_CALL* localeString)() = fn<char*(QZ_ENGINE_CALL*)()>("Unity_GetLocaleString");
    char*(QZ_ENGINE_CALL* languageCode)() = fn<char*(QZ_ENGINE_CALL*)()>("Unity_GetLanguageCode");
    void(QZ_ENGINE_CALL* cloudInitialise)(const char*) =
        fn<void(QZ_ENGINE_CALL*)(const char*)>("QZCloud_InitializeWithGameObjectName");
    void(QZ_ENGINE_CALL* connectCallback)(HostMessageCallback) =
        fn<void(QZ_ENGINE_CALL*)(HostMessageCallback)>("ConnectCallback");
    void(QZ_ENGINE_CALL* setFloat)(float, const char*) =
        fn<void(QZ_ENGINE_CALL*)(float, const char*)>("QZCloud_SetFloatForKey");
    float(QZ_ENGINE_CALL* getFloat)(const char*) =
        fn<float(QZ_ENGINE_CALL*)(const char*)>("QZCloud_FloatForKey");
    char*(QZ_ENGINE_CALL* stringForKey)(const char*) =
        fn<char*(QZ_ENGINE_CALL*)(const char*)>("QZCloud_StringForKey");
    void(QZ_ENGINE_CALL* initialiseLocalPlayer)(HostEventCallback, const char*) =
        fn<void(QZ_ENGINE_CALL*)(HostEventCallback, const char*)>("Unity_InitialiseGameCenterLocalPlayer");
    void(QZ_ENGINE_CALL* initialiseLeaderboards)(HostEventCallback, const char*) =
        fn<void(QZ_ENGINE_CALL*)(HostEventCallback, const char*)>("Unity_InitialiseGameCenterLeaderboards");
    void(QZ_ENGINE_CALL* registerAuthenticateHandler)() =
        fn<void(QZ_ENGINE_CALL*)()>("Unity_RegisterAuthenticateHandler");
    void(QZ_ENGINE_CALL* loadLeaderboards)(int32_t, const char*) =
        fn<void(QZ_ENGINE_CALL*)(int32_t, const char*)>("Unity_LoadLeaderboards");
    // Six arguments: the last two travel on the stack on x86_64 Windows, the 64-bit ones in full.
    void(QZ_ENGINE_CALL* loadEntriesForPlayerScope)(int32_t, int64_t, int64_t, uint64_t, uint64_t,
                                                    const char*) =
        fn<void(QZ_ENGINE_CALL*)(int32_t, int64_t, int64_t, uint64_t, uint64_t, const char*)>(
            "Unity_LoadEntriesForPlayerScope");
    void(QZ_ENGINE_CALL* submitScore)(int32_t, int64_t, uint64_t, const char*, const char*) =
        fn<void(QZ_ENGINE_CALL*)(int32_t, int64_t, uint64_t, const char*, const char*)>(
            "Unity_SubmitScoreToLeaderboards");
    int64_t(QZ_ENGINE_CALL* totalPlayerCount)() =
        fn<int64_t(QZ_ENGINE_CALL*)()>("Unity_GetLastLoadEntriesForPlayerScopeTotalPlayerCount");
    void(QZ_ENGINE_CALL* registerEntryBatchCallback)(EntryBatchCallback) =
        fn<void(QZ_ENGINE_CALL*)(EntryBatchCallback)>("QZRegisterEntryBatchCallback");

    // A string result read and released through the plug-in.
    std::string take(char* text) const {
        if (text == nullptr) return "<null>";
        std::string copy(text);
        free(text);
        return copy;
    }
};

class Boundary : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(library().handle(), nullptr) << library().error();
        p.resetPlugin();
        ASSERT_EQ(p.loadWorld(nullptr), 1);
        s_timeline.clear();
        p.setLogSink(&onLog);
    }
    void TearDown() override {
        p.resetPlugin();
        p.setLogSink(nullptr);
    }
    // Opened at first use and never closed, as a game's player keeps the plug-in.
    static const qze2e::LoadedLibrary& library() {
        static const qze2e::LoadedLibrary* const opened = new qze2e::LoadedLibrary(QZ_LIBRARY_PATH);
        return *opened;
    }
    Plugin p{library()};
};

std::vector<std::string> s_cloudMessages;
const Plugin* s_cloudReceiver = nullptr;

void QZ_ENGINE_CALL onCloud(const char* object, const char* method, const char* message) {
    s_cloudMessages.push_back(std::string(object) + "." + method + " " + message);
    // The object name and the message are the receiver's.
    s_cloudReceiver->free(const_cast<char*>(object));
    s_cloudReceiver->free(const_cast<char*>(message));
}

TEST_F(Boundary, ResultsAndCloudMessagesAreReleasedThroughThePluginsFree) {
    EXPECT_EQ(p.take(p.localeString()), "en_GB");
    EXPECT_EQ(p.take(p.languageCode()), "en-GB");
    p.free(nullptr);
#ifndef _WIN32
    // The process's free pairs with the plug-in's malloc on macOS and Linux (AddressSanitizer, in the
    // sanitizer build, tells a mismatch).
    char* viaFree = p.languageCode();
    ASSERT_NE(viaFree, nullptr);
    EXPECT_STREQ(viaFree, "en-GB");
    std::free(viaFree);
#endif
    s_cloudMessages.clear();
    s_cloudReceiver = &p;
    p.connectCallback(&onCloud);
    p.cloudInitialise("CloudReceiver");
    ASSERT_EQ(p.act(R"({"action": "changeCloudExternally", "values": {"coins": 7}})"), 1);
    EXPECT_EQ(
        s_cloudMessages,
        std::vector<std::string>{
            R"(CloudReceiver.Native_CloudDidChange {"NSUbiquitousKeyValueStoreChangeReasonKey":0,"NSUbiquitousKeyValueStoreChangedKeysKey":["coins"]})"});
#ifdef _WIN32
    EXPECT_EQ(_heapchk(), _HEAPOK);
#endif
}

TEST_F(Boundary, CallbacksAndCallsOfTheEnginesConventionCarryEveryArgument) {
    p.initialiseLocalPlayer(&onLocalPlayer, "|");
    p.initialiseLeaderboards(&onLeaderboard, "|");
    p.registerAuthenticateHandler();
    EXPECT_EQ(p.pump(), 1);
    p.loadLeaderboards(1, "weekly_best");
    EXPECT_EQ(p.pump(), 1);
    s_timeline.clear();
    p.loadEntriesForPlayerScope(
        -7, 0, 2, 1, 2, "weekly_best|Weekly Best|1||2024-03-04T09:00:00Z|2024-03-11T09:00:00Z|604800");
    EXPECT_EQ(p.pump(), 1);
    EXPECT_EQ(p.totalPlayerCount(), 4);
    p.submitScore(0x7fffffff, INT64_MIN + 1, UINT64_MAX, "A:_ann", "high_score");
    EXPECT_EQ(p.pump(), 1);
    p.cloudInitialise("CloudReceiver");
    p.setFloat(0.25f, "volume");
    EXPECT_EQ(p.getFloat("volume"), 0.25f);
    const std::vector<std::string> expected = {
        "lb SetHashCode -7",
        "lb LoadEntriesForPlayerScopeStarted ",
        "lb SetHashCode -7",
        "lb LoadLocalEntryForPlayerScope 3|2024-03-05T21:00:00Z|95 pts|2|95|true",
        "lb LoadEntryForPlayerScope 0|2024-03-05T10:00:00Z|120 pts|1|120|false",
        "lb LoadEntryForPlayerScope 3|2024-03-05T21:00:00Z|95 pts|2|95|true",
        "lb LoadEntriesForPlayerScopeCompleted true",
        "lb SetHashCode 2147483647",
        "lb SetHashCode 2147483647",
        "lb SubmitScoreToLeaderboardsCompleted true",
        "log QZCloud iCloud available at: "
        "file:///Users/ann/Library/Mobile%20Documents/iCloud~com~example~game/",
        "log [QZCloud initializeWithGameObjectName:`CloudReceiver`]",
    };
    EXPECT_EQ(s_timeline, expected);
    const std::string world = p.take(p.snapshot());
    EXPECT_NE(
        world.find(
            R"("submissions":[{"leaderboard":"high_score","player":"A:_ann","score":-9223372036854775807,)"
            R"("context":18446744073709551615,"date":"2024-03-06T12:00:00Z"}])"),
        std::string::npos)
        << world;
}

TEST_F(Boundary, TextsKeepTheirDecimalPointUnderTheHostsDecimalCommaLocale) {
    qztest::CommaLocale comma;
    ASSERT_TRUE(comma.active());
    char printed[16];
    std::snprintf(printed, sizeof printed, "%.2f", 0.25);
    ASSERT_STREQ(printed, "0,25");
    ASSERT_EQ(p.loadWorld(R"({"leaderboards": [{"id": "laps", "title": "Laps", "type": 1, "duration": 5400.5,
                                              "startDate": "2024-03-06T11:00:00Z"}]})"),
              1);
    p.initialiseLeaderboards(&onLeaderboard, "|");
    p.setDevelopmentBuild(1);
    p.cloudInitialise("CloudReceiver");
    p.setFloat(0.25f, "volume");
    p.loadLeaderboards(3, "laps");
    EXPECT_EQ(p.pump(), 1);
    p.setDevelopmentBuild(0);
    const std::string world = p.take(p.snapshot());
    EXPECT_NE(world.find(R"("volume":0.25)"), std::string::npos) << world;
    EXPECT_NE(world.find(R"("duration":5400.5)"), std::string::npos) << world;
    const std::vector<std::string> expected = {
        "log QZCloud iCloud available at: "
        "file:///Users/ann/Library/Mobile%20Documents/iCloud~com~example~game/",
        "log [QZCloud initializeWithGameObjectName:`CloudReceiver`]",
        "log [QZCloud setFloat:0.250000 forKey:`volume`]",
        "lb SetHashCode 3",
        "lb LoadLeaderboardsStarted ",
        "lb SetHashCode 3",
        "log [GameCenterLeaderboard] [Native] loadLeaderboardsWithIDs - leaderboard.baseLeaderboardID:laps "
        "leaderboard.title:Laps leaderboard.type:1 leaderboard.groupIdentifier:(null) "
        "leaderboard.startDate:2024-03-06 "
        "11:00:00 +0000 leaderboard.nextStartDate:2024-03-06 12:30:00 +0000 "
        "leaderboard.duration:5400.500000.",
        "lb LoadLeaderboard laps|Laps|1||2024-03-06T11:00:00Z|2024-03-06T12:30:00Z|5400.5",
        "log [GameCenterLeaderboard] [Native] loadLeaderboardsWithIDs - Leaderboards loaded 1.",
        "lb LoadLeaderboardsCompleted true",
    };
    EXPECT_EQ(s_timeline, expected);
}

void QZ_ENGINE_CALL onFirstLoadEvent(const char* name, const char* payload) {
    s_timeline.push_back(std::string("first load's callback ") + name + " " + payload);
}
void QZ_ENGINE_CALL onFirstLoadLog(const char* line) {
    s_timeline.push_back(std::string("first load's log sink ") + line);
}
void QZ_ENGINE_CALL onFirstLoadBatch(const char* name, uint32_t count, const char* const*, const char* const*) {
    s_timeline.push_back(std::string("first load's batch ") + name + " " + std::to_string(count));
}

// The editor unloads native plug-ins and loads them again: the second load starts from the state of
// the first, with nothing queued, no callback of the first load's and the default world.
TEST(Reload, ALibraryUnloadedAndLoadedAgainStartsOverFromItsLoadTimeState) {
    if (qze2e::LoadedLibrary::isLoaded(QZ_LIBRARY_PATH)) {
        GTEST_SKIP() << "another test of this process holds the library; ctest runs this test on its own";
    }
    std::string firstWorld;
    {
        qze2e::LoadedLibrary library(QZ_LIBRARY_PATH);
        ASSERT_NE(library.handle(), nullptr) << library.error();
        Plugin p(library);
        firstWorld = p.take(p.snapshot());
        p.setLogSink(&onFirstLoadLog);
        p.setDevelopmentBuild(1);
        p.initialiseLeaderboards(&onFirstLoadEvent, "|");
        // An entry load, batched too: what a load keeps for the next one goes with the unload as well.
        p.initialiseLocalPlayer(&onFirstLoadEvent, "|");
        p.registerAuthenticateHandler();
        EXPECT_EQ(p.pump(), 1);
        p.loadLeaderboards(9, "weekly_best");
        EXPECT_EQ(p.pump(), 1);
        p.registerEntryBatchCallback(&onFirstLoadBatch);
        p.loadEntriesForPlayerScope(
            10, 0, 2, 1, 2, "weekly_best|Weekly Best|1||2024-03-04T09:00:00Z|2024-03-11T09:00:00Z|604800");
        EXPECT_EQ(p.pump(), 1);
        EXPECT_EQ(p.totalPlayerCount(), 4);
        p.cloudInitialise("CloudReceiver");
        p.setFloat(0.5f, "volume");
        p.loadLeaderboards(1, nullptr);
        EXPECT_EQ(p.pendingCount(), 1);
        ASSERT_TRUE(library.close());
    }
    ASSERT_FALSE(qze2e::LoadedLibrary::isLoaded(QZ_LIBRARY_PATH)) << "the system kept the library loaded";
    s_timeline.clear();

    qze2e::LoadedLibrary library(QZ_LIBRARY_PATH);
    ASSERT_NE(library.handle(), nullptr) << library.error();
    Plugin p(library);
    p.setLogSink(&onLog);  // development output is off again: no line reaches it
    EXPECT_EQ(p.pendingCount(), 0);
    EXPECT_EQ(p.take(p.snapshot()), firstWorld);
    p.loadLeaderboards(2, nullptr);  // the leaderboard module is not initialised after the reload
    EXPECT_EQ(p.pump(), 0);
    p.initialiseLeaderboards(&onLeaderboard, "|");
    p.loadLeaderboards(3, "weekly_best");
    EXPECT_EQ(p.pump(), 1);
    EXPECT_EQ(
        s_timeline,
        (std::vector<std::string>{
            "lb SetHashCode 3",
            "lb LoadLeaderboardsStarted ",
            "lb SetHashCode 3",
            "lb LoadLeaderboard weekly_best|Weekly Best|1||2024-03-04T09:00:00Z|2024-03-11T09:00:00Z|604800",
            "lb LoadLeaderboardsCompleted true",
        }));
    EXPECT_TRUE(library.close());
}

#ifdef _WIN32
// Bytes in use on the C runtime's heap, which the plug-in's malloc and new draw from.
size_t heapInUse() {
    size_t used = 0;
    _HEAPINFO entry{};
    while (_heapwalk(&entry) == _HEAPOK) {
        if (entry._useflag == _USEDENTRY) used += entry._size;
    }
    return used;
}

// What a load holds on the heap goes with its unload (LeakSanitizer checks the same on Linux): the
// world, the queue and the C++ runtime's exception buffer, tens of kilobytes each. Less than a
// kilobyte per load may stay: GCC's emulation of thread-local storage keeps, per thread, the block
// of the C++ runtime's exception state of every copy loaded, and has no hook to drop it at unload.
TEST(Reload, AnUnloadReleasesWhatTheLoadHeld) {
    if (qze2e::LoadedLibrary::isLoaded(QZ_LIBRARY_PATH)) {
        GTEST_SKIP() << "another test of this process holds the library; ctest runs this test on its own";
    }
    auto cycle = [] {
        qze2e::LoadedLibrary library(QZ_LIBRARY_PATH);
        ASSERT_NE(library.handle(), nullptr) << library.error();
        Plugin p(library);
        p.initialiseLeaderboards(&onLeaderboard, "|");
        p.loadLeaderboards(1, nullptr);
        EXPECT_EQ(p.pump(), 1);
        p.loadLeaderboards(2, nullptr);  // left queued at the unload
        EXPECT_TRUE(library.close());
    };
    cycle();
    const size_t afterFirst = heapInUse();
    cycle();
    cycle();
    EXPECT_LE(heapInUse(), afterFirst + 2 * 1024) << "bytes in use after the first cycle: " << afterFirst;
}
#endif

}  // namespace
