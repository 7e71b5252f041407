// The leaderboard find against caches of 10 to 100,000 loaded leaderboards and as many previous
// occurrences: its cost must not grow with them (two keyed lookups, two equality tests).

#include <benchmark/benchmark.h>

#include <string>

#include "QZMacCore/GameCenterLeaderboard.h"
#include "QZMacCore/ModuleState.h"
#include "QZMacCoreSim.h"
#include "leaderboard_identity_fakes.h"

namespace {

using qz::GameCenterLeaderboard;

// Fills both caches with n recurring leaderboards (every one with a previous occurrence) and returns
// the current occurrence's join of the one in the middle, which the find reaches after trying its
// previous occurrence: the most a find ever does.
std::string fillCaches(int64_t n, std::shared_ptr<qztest::FakeLeaderboard>& target) {
    qz::ResetAllModules();
    QZSim_LoadWorld(R"({"system": {"version": "14.4.0"}})");
    qz::m_gameCenterLeaderboardSeparator.emplace("|");
    qz::m_loadedLeaderboards.emplace();
    qz::m_loadedPreviousOccurrence.emplace();
    qz::m_loadedLeaderboards->reserve(static_cast<size_t>(n));
    qz::m_loadedPreviousOccurrence->reserve(static_cast<size_t>(n));
    const double week = 604800;
    for (int64_t i = 0; i < n; ++i) {
        qztest::LeaderboardFields fields;
        fields.baseLeaderboardID = "leaderboard_" + std::to_string(i);
        fields.title = "Leaderboard " + std::to_string(i);
        fields.type = 1;
        fields.startDate = 731000000.6;
        fields.nextStartDate = 731000000.6 + week;
        fields.duration = week;
        auto current = qztest::makeLeaderboard(fields);
        fields.startDate = *fields.startDate - week;
        fields.nextStartDate = *fields.nextStartDate - week;
        (*qz::m_loadedLeaderboards)[*fields.baseLeaderboardID] = current;
        (*qz::m_loadedPreviousOccurrence)[*fields.baseLeaderboardID] = qztest::makeLeaderboard(fields);
        if (i == n / 2) target = current;
    }
    return GameCenterLeaderboard::leaderboardToPropertiesJoinToIdentifyLeaderboard(target);
}

void BM_FindCurrentBehindPreviousOccurrence(benchmark::State& state) {
    std::shared_ptr<qztest::FakeLeaderboard> target;
    const std::string join = fillCaches(state.range(0), target);
    const platform::LeaderboardPtr previous = (*qz::m_loadedPreviousOccurrence)[*target->baseLeaderboardID()];
    const auto* previousFake = static_cast<const qztest::FakeLeaderboard*>(previous.get());
    const long targetReadsBefore = target->titleReads();
    const long previousReadsBefore = previousFake->titleReads();
    bool isPreviousOccurrence = false;
    for (auto _ : state) {
        platform::LeaderboardPtr found =
            GameCenterLeaderboard::findLeaderboardEqual(isPreviousOccurrence, join);
        if (found != target || isPreviousOccurrence) state.SkipWithError("the find missed its leaderboard");
        benchmark::DoNotOptimize(found);
    }
    const double finds = static_cast<double>(state.iterations());
    // Each equality test reads its leaderboard's title once.
    state.counters["equalityTests/find"] =
        static_cast<double>(target->titleReads() - targetReadsBefore + previousFake->titleReads() -
                            previousReadsBefore) /
        finds;
    state.counters["cached"] =
        static_cast<double>(qz::m_loadedLeaderboards->size() + qz::m_loadedPreviousOccurrence->size());
    qz::ResetAllModules();
}
BENCHMARK(BM_FindCurrentBehindPreviousOccurrence)->Arg(10)->Arg(1000)->Arg(100000);

void BM_FindUnknownLeaderboard(benchmark::State& state) {
    std::shared_ptr<qztest::FakeLeaderboard> target;
    fillCaches(state.range(0), target);
    const std::string join = "unknown|Unknown|1||2024-03-04T09:00:00Z|2024-03-11T09:00:00Z|604800";
    for (auto _ : state) {
        platform::LeaderboardPtr found = GameCenterLeaderboard::findLeaderboardEqual(join);
        if (found) state.SkipWithError("an unknown join found a leaderboard");
        benchmark::DoNotOptimize(found);
    }
    qz::ResetAllModules();
}
BENCHMARK(BM_FindUnknownLeaderboard)->Arg(10)->Arg(100000);

}  // namespace
