// The cost of one entry-load completion against the work it cannot avoid.
//
// The completion is fed directly with N entries (a platform page holds at most 100), with
// development output off. The baseline builds the same joins, inserts each into one hash map and
// makes the same callback calls; everything the completion does beyond that (the cache list, the
// registry's two maps and each player's change observer, removing the previous load's players) is
// what the ratio measures.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "QZMacCore.h"
#include "QZMacCore/GameCenterLeaderboard.h"
#include "QZMacCore/GameCenterLeaderboardEntries.h"
#include "QZMacCore/GameCenterLocalPlayer.h"
#include "QZMacCore/ModuleState.h"
#include "QZMacCore/QZOutput.h"
#include "QZMacCoreSim.h"
#include "leaderboard_entries_stand_ins.h"
#include "platform/Platform.h"

namespace {

size_t s_payloadBytes = 0;

// What a game's callback does at the least: look at the texts.
void gameCallback(const char* eventName, const char* payload) {
    s_payloadBytes += std::strlen(eventName) + std::strlen(payload);
    benchmark::DoNotOptimize(s_payloadBytes);
}

struct Page {
    platform::LeaderboardPtr leaderboard =
        std::make_shared<qztest::requests::StandInLeaderboard>("high_score");
    platform::LeaderboardEntryPtr local;
    std::vector<platform::LeaderboardEntryPtr> entries;
};

// N entries of N players, ranked 1 to N, the local player's entry at rank 2.
Page makePage(size_t count) {
    Page page;
    for (size_t i = 0; i < count; ++i) {
        auto player = std::make_shared<qztest::requests::StandInPlayer>("A:_" + std::to_string(i),
                                                                        "Player " + std::to_string(i));
        const int64_t rank = static_cast<int64_t>(i) + 1;
        const int64_t score = 1000000 - rank;
        page.entries.push_back(std::make_shared<qztest::requests::StandInEntry>(
            qztest::requests::StandInFields{static_cast<uint64_t>(i), 731592000.0 + static_cast<double>(i),
                                            std::to_string(score) + " pts", rank, score, player}));
    }
    page.local = page.entries.size() > 1 ? page.entries[1] : nullptr;
    return page;
}

void startModule() {
    qz::ResetAllModules();
    QZSim_LoadWorld(nullptr);
    qz::QZOutput::SetDevelopmentBuild(false);
    Unity_InitialiseGameCenterLeaderboards(&gameCallback, "|");
    // As after sign-in, which every load requires: a local player is recorded, so every add and
    // remove of the registry reads the player's game player ID to protect it. None of the page's
    // players is that player.
    qz::m_localPlayerGamePlayerID = "A:_local";
}

void runCompletion(const Page& page) {
    qz::LoadEntriesForPlayerScopeCompleted(1, page.leaderboard, false, page.local, page.entries,
                                           static_cast<int64_t>(page.entries.size()), nullptr);
}

// The irreducible work of the same completion.
void runBaseline(const Page& page, std::unordered_map<std::string, platform::PlayerPtr>& map) {
    map.clear();
    gameCallback("SetHashCode", "1");
    const int64_t localRank = page.local ? page.local->rank() : 0;
    if (page.local) {
        gameCallback("LoadLocalEntryForPlayerScope",
                     qz::GameCenterLeaderboard::leaderboardEntryToPropertiesJoinToIdentifyLeaderboardEntry(
                         page.local, true)
                         .c_str());
    }
    for (const auto& entry : page.entries) {
        std::string join =
            qz::GameCenterLeaderboard::leaderboardEntryToPropertiesJoinToIdentifyLeaderboardEntry(
                entry, localRank != 0 && entry->rank() == localRank);
        auto inserted = map.emplace(std::move(join), entry->player());
        gameCallback("LoadEntryForPlayerScope", inserted.first->first.c_str());
    }
    gameCallback("LoadEntriesForPlayerScopeCompleted", "true");
}

void perEntry(benchmark::State& state, size_t count) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
    state.counters["ns_per_entry"] =
        benchmark::Counter(static_cast<double>(state.iterations() * count) / 1e9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_EntryCompletion(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    startModule();
    const Page page = makePage(count);
    for (auto _ : state) runCompletion(page);
    perEntry(state, count);
    // Every completion replaced the previous one's players: one page stays registered.
    state.counters["registered_players"] = static_cast<double>(qz::RegisteredPlayerCount());
    qz::ResetAllModules();
}

void BM_EntryBaseline(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    startModule();
    const Page page = makePage(count);
    std::unordered_map<std::string, platform::PlayerPtr> map;
    for (auto _ : state) runBaseline(page, map);
    perEntry(state, count);
    qz::ResetAllModules();
}

// Both in one run, interleaved, so that the ratio is not skewed by the machine's load changing
// between two benchmarks: the reported time is the completion's, "ratio" its cost over the baseline's.
void BM_EntryCompletionOverBaseline(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    startModule();
    const Page page = makePage(count);
    std::unordered_map<std::string, platform::PlayerPtr> map;
    runCompletion(page);
    runBaseline(page, map);
    double completionSeconds = 0;
    double baselineSeconds = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        runCompletion(page);
        const auto t1 = std::chrono::steady_clock::now();
        runBaseline(page, map);
        const auto t2 = std::chrono::steady_clock::now();
        const double completion = std::chrono::duration<double>(t1 - t0).count();
        completionSeconds += completion;
        baselineSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(completion);
    }
    perEntry(state, count);
    state.counters["baseline_ns_per_entry"] =
        1e9 * baselineSeconds / static_cast<double>(state.iterations() * count);
    state.counters["ratio"] = baselineSeconds > 0 ? completionSeconds / baselineSeconds : 0;
    qz::ResetAllModules();
}

BENCHMARK(BM_EntryCompletion)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EntryBaseline)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EntryCompletionOverBaseline)
    ->Arg(100)
    ->Arg(10000)
    ->UseManualTime()
    ->Repetitions(3)
    ->ReportAggregatesOnly(false)
    ->Unit(benchmark::kMicrosecond);

// What the completion does beyond the baseline, on its own: the previous load's players leave the
// registry and this load's players enter it, each with its change observer.
void BM_RegistryReplacement(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    startModule();
    const Page page = makePage(count);
    std::vector<std::optional<std::string>> joins;
    for (const auto& entry : page.entries) {
        joins.emplace_back(
            qz::GameCenterLeaderboard::leaderboardEntryToPropertiesJoinToIdentifyLeaderboardEntry(entry,
                                                                                                  false));
    }
    for (auto _ : state) {
        for (const auto& join : joins) qz::GameCenterLocalPlayer::removePlayer(join);
        for (size_t i = 0; i < count; ++i)
            qz::GameCenterLocalPlayer::addPlayer(page.entries[i]->player(), joins[i]);
    }
    perEntry(state, count);
    qz::ResetAllModules();
}

BENCHMARK(BM_RegistryReplacement)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The part of that replacement the platform's notification centre takes: one change observer per
// player, ended and started again.
void BM_ObserverReplacement(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    startModule();
    const Page page = makePage(count);
    platform::NotificationCenter& center = platform::current().defaultCenter();
    std::vector<platform::ObserverToken> tokens(count);
    for (auto _ : state) {
        for (size_t i = 0; i < count; ++i) {
            if (tokens[i]) {
                center.removeObserver(tokens[i], platform::kGKPlayerDidChangeNotificationName,
                                      page.entries[i]->player().get());
            }
        }
        for (size_t i = 0; i < count; ++i) {
            tokens[i] = center.addObserverForName(
                platform::kGKPlayerDidChangeNotificationName, page.entries[i]->player().get(),
                [identifier = std::string(40, 'x')](const platform::Notification&) {
                    benchmark::DoNotOptimize(identifier.size());
                });
        }
    }
    perEntry(state, count);
    tokens.clear();
    qz::ResetAllModules();
}

BENCHMARK(BM_ObserverReplacement)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

// A world whose one leaderboard holds a full page: 100 players with a score each.
std::string fullPageWorld() {
    std::string players;
    std::string entries;
    for (int i = 0; i < 100; ++i) {
        const std::string id = "A:_p" + std::to_string(i);
        if (i > 0) {
            players += ",";
            entries += ",";
        }
        players += R"({"gamePlayerID":")" + id + R"(","teamPlayerID":"T:_p)" + std::to_string(i) +
                   R"(","playerID":"G:p)" + std::to_string(i) + R"(","displayName":"P)" + std::to_string(i) +
                   R"("})";
        entries += R"({"player":")" + id + R"(","score":)" + std::to_string(1000 - i) +
                   R"(,"date":"2024-03-05T10:00:00Z"})";
    }
    return R"({"players":[)" + players +
           R"(],"leaderboards":[{"id":"page","title":"Page","type":0,"entries":[)" + entries + "]}]}";
}

// A thousand loads of the same page through the platform, as a game polling a board would make them.
void BM_RepeatedPageLoads(benchmark::State& state) {
    qz::ResetAllModules();
    if (!QZSim_LoadWorld(fullPageWorld().c_str())) {
        state.SkipWithError(QZSim_LastError());
        return;
    }
    qz::QZOutput::SetDevelopmentBuild(false);
    Unity_InitialiseGameCenterLeaderboards(&gameCallback, "|");
    Unity_LoadLeaderboards(1, nullptr);
    QZSim_Pump();
    const std::string join = qz::GameCenterLeaderboard::leaderboardToPropertiesJoinToIdentifyLeaderboard(
        qz::m_loadedLeaderboards->at("page"));
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            Unity_LoadEntriesForPlayerScope(i, 0, 2, 1, 100, join.c_str());
            QZSim_Pump();
        }
    }
    state.counters["registered_players"] = static_cast<double>(qz::RegisteredPlayerCount());
    state.counters["registered_observers"] = static_cast<double>(qz::RegisteredObserverCount());
    qz::ResetAllModules();
    QZSim_LoadWorld(nullptr);
}

BENCHMARK(BM_RepeatedPageLoads)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
