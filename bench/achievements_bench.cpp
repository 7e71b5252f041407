// A description load of a game with Apple's most achievements (100), as the game meets it: the request,
// the platform's answer and one event per description. Against the same load with every title and
// description full of separators to escape, and against a leaderboard load of as many leaderboards,
// the request of the same shape whose joins are not escaped.

#include <benchmark/benchmark.h>

#include <string>

#include "QZMacCore.h"
#include "QZMacCoreSim.h"

namespace {

constexpr int kCount = 100;

void quiet(const char*) {}
void ignore(const char*, const char*) {}

std::string world(bool separators) {
    const std::string text = separators ? "Win|the|race|with|a|lap|to|spare" : "Win the race with a lap to spare";
    std::string achievements;
    std::string leaderboards;
    for (int i = 0; i < kCount; ++i) {
        const std::string id = "achievement_" + std::to_string(i);
        if (i) {
            achievements += ",";
            leaderboards += ",";
        }
        achievements += R"({"id": ")" + id + R"(", "title": ")" + text + R"(", "achievedDescription": ")" + text +
                        R"(", "unachievedDescription": ")" + text + R"(", "maximumPoints": 10, "rarityPercent": 12.5})";
        leaderboards += R"({"id": "leaderboard_)" + std::to_string(i) + R"(", "title": ")" + text + R"(", "type": 0})";
    }
    return R"({"achievements": [)" + achievements + R"(], "leaderboards": [)" + leaderboards + "]}";
}

void prepare(benchmark::State& state, bool separators) {
    QZSim_SetLogSink(&quiet);
    if (!QZSim_LoadWorld(world(separators).c_str())) state.SkipWithError(QZSim_LastError());
    QZSim_ResetPlugin();
    SetDevelopmentBuild(0);
    Unity_InitialiseGameCenterLocalPlayer(&ignore, "|");
    Unity_InitialiseGameCenterLeaderboards(&ignore, "|");
}

void BM_LoadAchievementDescriptions(benchmark::State& state) {
    prepare(state, state.range(0) != 0);
    int32_t hashCode = 0;
    for (auto _ : state) {
        Unity_LoadAchievementDescriptions(++hashCode);
        QZSim_Pump();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
    state.SetLabel(state.range(0) ? "texts full of separators" : "plain texts");
}
BENCHMARK(BM_LoadAchievementDescriptions)->Arg(0)->Arg(1);

// The baseline: as many leaderboards, each with one event and a join of its own.
void BM_LoadLeaderboardsOfTheSameCount(benchmark::State& state) {
    prepare(state, false);
    int32_t hashCode = 0;
    for (auto _ : state) {
        Unity_LoadLeaderboards(++hashCode, nullptr);
        QZSim_Pump();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_LoadLeaderboardsOfTheSameCount);

}  // namespace
