// The cost of one entry-load completion against the work it cannot avoid.
//
// The completion is fed directly with N entries (a platform page holds at most 100), with
// development output off, as after sign-in. Two kinds of load: a page identical to the previous
// load's (a game polling a board), and a page whose entries all changed (new scores and dates for
// the same players), which turns every registration over.
//
// The baseline is that work written plainly with the fastest correct tools: the same events with the
// same texts (integers through std::to_chars, the date through std::chrono's calendar and a
// fixed-width writer), the load's identifiers kept, and one hash map linking each identifier to its
// player. Whatever the completion does beyond that (its registry, each player's change observer,
// its cache lists) is what the ratio measures. Before measuring, the benchmark checks that the
// baseline sends exactly the plug-in's events.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "AllocationCounter.h"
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

using Events = std::vector<std::pair<std::string, std::string>>;

size_t s_payloadBytes = 0;
Events* s_recorded = nullptr;

// What a game's callback does at the least: look at the texts (and, for the check, keep them).
void gameCallback(const char* eventName, const char* payload) {
    s_payloadBytes += std::strlen(eventName) + std::strlen(payload);
    benchmark::DoNotOptimize(s_payloadBytes);
    if (s_recorded != nullptr) s_recorded->emplace_back(eventName, payload);
}

using Players = std::vector<platform::PlayerPtr>;

struct Page {
    platform::LeaderboardPtr leaderboard;
    platform::LeaderboardEntryPtr local;
    std::vector<platform::LeaderboardEntryPtr> entries;
};

Players makePlayers(size_t count) {
    Players players;
    for (size_t i = 0; i < count; ++i) {
        players.push_back(std::make_shared<qztest::requests::StandInPlayer>("A:_" + std::to_string(i),
                                                                            "Player " + std::to_string(i)));
    }
    return players;
}

// The players ranked 1 to N, the local player's entry at rank 2; a later revision of the page
// changes every entry's score and date.
Page makePage(const platform::LeaderboardPtr& leaderboard, const Players& players, int64_t revision) {
    Page page;
    page.leaderboard = leaderboard;
    for (size_t i = 0; i < players.size(); ++i) {
        const int64_t rank = static_cast<int64_t>(i) + 1;
        const int64_t score = 1000000 - rank + 7 * revision;
        page.entries.push_back(
            std::make_shared<qztest::requests::StandInEntry>(qztest::requests::StandInFields{
                static_cast<uint64_t>(i),
                731592000.0 + static_cast<double>(i) + 3600.0 * static_cast<double>(revision),
                std::to_string(score) + " pts", rank, score, players[i]}));
    }
    page.local = page.entries.size() > 1 ? page.entries[1] : nullptr;
    return page;
}

void startModule() {
    qz::ResetAllModules();
    QZSim_LoadWorld(nullptr);
    qz::QZOutput::SetDevelopmentBuild(false);
    Unity_InitialiseGameCenterLeaderboards(&gameCallback, "|");
    // As after sign-in, which every load requires: a local player is recorded, so the registry
    // protects it. None of the page's players is that player.
    qz::m_localPlayerGamePlayerID = "A:_local";
}

void runCompletion(const Page& page) {
    qz::LoadEntriesForPlayerScopeCompleted(1, page.leaderboard, false, page.local, page.entries,
                                           static_cast<int64_t>(page.entries.size()), nullptr);
}

// ---- the baseline ----

// The join is written into a buffer on the stack and copied into its text once.
char* putTwoDigits(char* at, unsigned value) {
    at[0] = static_cast<char>('0' + value / 10);
    at[1] = static_cast<char>('0' + value % 10);
    return at + 2;
}

template <class Integer>
char* putInteger(char* at, char* end, Integer value) {
    return std::to_chars(at, end, value).ptr;
}

char* putText(char* at, std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

// YYYY-MM-DDTHH:MM:SSZ in UTC, the fraction dropped; the pages' dates have four-digit years.
char* putDate(char* at, double secondsSince2001) {
    using namespace std::chrono;
    const sys_seconds moment{seconds(static_cast<int64_t>(std::floor(secondsSince2001 + 978307200.0)))};
    const sys_days day = floor<days>(moment);
    const year_month_day date{day};
    const int64_t second = (moment - day).count();
    const unsigned y = static_cast<unsigned>(static_cast<int>(date.year()));
    at = putTwoDigits(at, y / 100);
    at = putTwoDigits(at, y % 100);
    *at++ = '-';
    at = putTwoDigits(at, static_cast<unsigned>(date.month()));
    *at++ = '-';
    at = putTwoDigits(at, static_cast<unsigned>(date.day()));
    *at++ = 'T';
    at = putTwoDigits(at, static_cast<unsigned>(second / 3600));
    *at++ = ':';
    at = putTwoDigits(at, static_cast<unsigned>(second / 60 % 60));
    *at++ = ':';
    at = putTwoDigits(at, static_cast<unsigned>(second % 60));
    *at++ = 'Z';
    return at;
}

void writeJoin(std::string& out, const platform::LeaderboardEntry& entry, bool isLocalPlayer) {
    char buffer[256];
    char* const end = buffer + sizeof buffer;
    char* at = putInteger(buffer, end, entry.context());
    *at++ = '|';
    const platform::OptionalDate date = entry.date();
    at = date ? putDate(at, *date) : putText(at, "(null)");
    *at++ = '|';
    const std::optional<std::string> formatted = entry.formattedScore();
    // The pages' formatted scores are short; the buffer has room for them and the rest.
    at = putText(at, formatted ? std::string_view(*formatted).substr(0, 128) : std::string_view("(null)"));
    *at++ = '|';
    at = putInteger(at, end, entry.rank());
    *at++ = '|';
    at = putInteger(at, end, entry.score());
    *at++ = '|';
    at = putText(at, isLocalPlayer ? "true" : "false");
    out.assign(buffer, at);
}

// The completion's irreducible work: its events, the load's identifiers and their players.
class Baseline {
  public:
    void run(const Page& page) {
        m_players.clear();
        gameCallback("SetHashCode", "1");
        const int64_t localRank = page.local && page.local->formattedScore() ? page.local->rank() : 0;
        if (localRank != 0) {
            writeJoin(m_local, *page.local, true);
            gameCallback("LoadLocalEntryForPlayerScope", m_local.c_str());
        }
        if (m_joins.size() < page.entries.size()) m_joins.resize(page.entries.size());
        size_t at = 0;
        for (const auto& entry : page.entries) {
            std::string& join = m_joins[at++];
            writeJoin(join, *entry, localRank != 0 && entry->rank() == localRank);
            m_players.emplace(join, entry->player());
            gameCallback("LoadEntryForPlayerScope", join.c_str());
        }
        gameCallback("LoadEntriesForPlayerScopeCompleted", "true");
    }

  private:
    std::string m_local;
    std::vector<std::string> m_joins;
    std::unordered_map<std::string_view, platform::PlayerPtr> m_players;
};

// ---- the check and the measurement ----

enum class Kind { Identical, Changed };

// The pages a run of loads takes turns with: one page again and again, or two revisions in turn.
struct Pages {
    Players players;
    std::vector<Page> pages;
    explicit Pages(size_t count, Kind kind) : players(makePlayers(count)) {
        const auto leaderboard = std::make_shared<qztest::requests::StandInLeaderboard>("high_score");
        pages.push_back(makePage(leaderboard, players, 0));
        if (kind == Kind::Changed) pages.push_back(makePage(leaderboard, players, 1));
    }
    const Page& at(uint64_t load) const { return pages[load % pages.size()]; }
};

// Whether the baseline sends exactly what the completion sends, for each page.
bool sameEvents(const Pages& pages, Baseline& baseline, std::string& difference) {
    for (size_t p = 0; p < pages.pages.size(); ++p) {
        Events plugIn;
        Events plain;
        s_recorded = &plugIn;
        runCompletion(pages.at(p));
        s_recorded = &plain;
        baseline.run(pages.at(p));
        s_recorded = nullptr;
        if (plugIn != plain) {
            for (size_t i = 0; i < std::max(plugIn.size(), plain.size()); ++i) {
                const auto shown = [&](const Events& e) {
                    return i < e.size() ? e[i].first + "(" + e[i].second + ")" : std::string("nothing");
                };
                if (i >= plugIn.size() || i >= plain.size() || plugIn[i] != plain[i]) {
                    difference = "event " + std::to_string(i) + ": the plug-in sent " + shown(plugIn) +
                                 ", the baseline " + shown(plain);
                    break;
                }
            }
            return false;
        }
    }
    return true;
}

// Both in one run, interleaved, so that the ratio is not skewed by the machine's load changing
// between two benchmarks: the reported time is the completion's, "ratio" its cost over the
// baseline's. The allocations are counted over the completions alone.
void BM_EntryLoadOverBaseline(benchmark::State& state, Kind kind) {
    const size_t count = static_cast<size_t>(state.range(0));
    startModule();
    const Pages pages(count, kind);
    Baseline baseline;
    std::string difference;
    if (!sameEvents(pages, baseline, difference)) {
        state.SkipWithError(("the baseline's events differ from the plug-in's: " + difference).c_str());
        qz::ResetAllModules();
        return;
    }
    uint64_t load = 0;
    // The registry as a run of such loads leaves it.
    for (int i = 0; i < 4; ++i) {
        runCompletion(pages.at(load));
        baseline.run(pages.at(load++));
    }
    double completionSeconds = 0;
    double baselineSeconds = 0;
    uint64_t allocationCount = 0;
    uint64_t allocationBytes = 0;
    for (auto _ : state) {
        const Page& page = pages.at(load++);
        const qzbench::Allocations before = qzbench::allocationsSoFar();
        const auto t0 = std::chrono::steady_clock::now();
        runCompletion(page);
        const auto t1 = std::chrono::steady_clock::now();
        const qzbench::Allocations after = qzbench::allocationsSoFar();
        baseline.run(page);
        const auto t2 = std::chrono::steady_clock::now();
        allocationCount += after.count - before.count;
        allocationBytes += after.bytes - before.bytes;
        const double completion = std::chrono::duration<double>(t1 - t0).count();
        completionSeconds += completion;
        baselineSeconds += std::chrono::duration<double>(t2 - t1).count();
        state.SetIterationTime(completion);
    }
    const double entries = static_cast<double>(state.iterations() * count);
    state.SetItemsProcessed(static_cast<int64_t>(entries));
    state.counters["ns_per_entry"] = 1e9 * completionSeconds / entries;
    state.counters["baseline_ns_per_entry"] = 1e9 * baselineSeconds / entries;
    state.counters["ratio"] = baselineSeconds > 0 ? completionSeconds / baselineSeconds : 0;
    state.counters["allocs_per_entry"] = static_cast<double>(allocationCount) / entries;
    state.counters["alloc_bytes_per_entry"] = static_cast<double>(allocationBytes) / entries;
    state.counters["registered_players"] = static_cast<double>(qz::RegisteredPlayerCount());
    qz::ResetAllModules();
}

double minimum(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

// 100 entries are steady; 10,000 entries leave the caches and move with the machine's load, so that
// figure is measured more often, for its minimum and median.
void entryLoadArguments(benchmark::internal::Benchmark* b, int64_t entries, int repetitions) {
    b->Arg(entries)
        ->UseManualTime()
        ->Repetitions(repetitions)
        ->ComputeStatistics("min", minimum)
        ->ReportAggregatesOnly(false)
        ->Unit(benchmark::kMicrosecond);
}

BENCHMARK_CAPTURE(BM_EntryLoadOverBaseline, identical, Kind::Identical)
    ->Apply([](benchmark::internal::Benchmark* b) { entryLoadArguments(b, 100, 3); });
BENCHMARK_CAPTURE(BM_EntryLoadOverBaseline, changed, Kind::Changed)
    ->Apply([](benchmark::internal::Benchmark* b) { entryLoadArguments(b, 100, 3); });
BENCHMARK_CAPTURE(BM_EntryLoadOverBaseline, identical, Kind::Identical)
    ->Apply([](benchmark::internal::Benchmark* b) { entryLoadArguments(b, 10000, 7); });
BENCHMARK_CAPTURE(BM_EntryLoadOverBaseline, changed, Kind::Changed)
    ->Apply([](benchmark::internal::Benchmark* b) { entryLoadArguments(b, 10000, 7); });

// The joins of a page of these players, none flagged as the local player's.
std::vector<std::optional<std::string>> joinsOf(const Players& players) {
    const Page page =
        makePage(std::make_shared<qztest::requests::StandInLeaderboard>("high_score"), players, 0);
    std::vector<std::optional<std::string>> joins;
    for (const auto& entry : page.entries) {
        joins.emplace_back(
            qz::GameCenterLeaderboard::leaderboardEntryToPropertiesJoinToIdentifyLeaderboardEntry(entry,
                                                                                                  false));
    }
    return joins;
}

// The registry's memory: what registering N players under entry joins leaves allocated (the table,
// its nodes and each player's change observer in the platform's notification centre), per player.
void BM_RegistryBytesPerPlayer(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    startModule();
    const Players players = makePlayers(count);
    const std::vector<std::optional<std::string>> joins = joinsOf(players);
    size_t joinBytes = 0;
    for (const auto& join : joins) joinBytes += join->size();
    int64_t bytes = 0;
    for (auto _ : state) {
        const int64_t before = qzbench::allocationsSoFar().liveBytes;
        for (size_t i = 0; i < count; ++i) qz::GameCenterLocalPlayer::addPlayer(players[i], joins[i]);
        bytes = qzbench::allocationsSoFar().liveBytes - before;
        state.PauseTiming();
        for (const auto& join : joins) qz::GameCenterLocalPlayer::removePlayer(join);
        qz::ResetPlayerRegistry();
        state.ResumeTiming();
    }
    state.counters["bytes_per_player"] = static_cast<double>(bytes) / static_cast<double>(count);
    state.counters["join_length"] = static_cast<double>(joinBytes) / static_cast<double>(count);
    qz::ResetAllModules();
}

BENCHMARK(BM_RegistryBytesPerPlayer)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);

// The registry's public interface on its own, as a caller outside entry loading uses it: a page's
// players removed and added again one by one, each with its change observer.
void BM_RegistryReplacement(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    startModule();
    const Players players = makePlayers(count);
    const std::vector<std::optional<std::string>> joins = joinsOf(players);
    for (auto _ : state) {
        for (const auto& join : joins) qz::GameCenterLocalPlayer::removePlayer(join);
        for (size_t i = 0; i < count; ++i) qz::GameCenterLocalPlayer::addPlayer(players[i], joins[i]);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
    state.counters["ns_per_entry"] =
        benchmark::Counter(static_cast<double>(state.iterations() * count) / 1e9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    qz::ResetAllModules();
}

BENCHMARK(BM_RegistryReplacement)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);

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
