// The player registry's costs against its size: add and remove, find, and one player-changed
// notification. None of them should grow with the number of registered players; a notification
// grows only with the identifiers of the one player that changed.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "QZMacCore.h"
#include "QZMacCore/GameCenterLocalPlayer.h"
#include "QZMacCore/ModuleState.h"
#include "QZMacCoreSim.h"
#include "platform/Platform.h"

namespace {

class BenchPlayer : public platform::Player {
  public:
    explicit BenchPlayer(std::string id) : m_id(std::move(id)) {}
    std::optional<std::string> gamePlayerID() const override { return m_id; }
    std::optional<std::string> teamPlayerID() const override { return m_id; }
    std::optional<std::string> playerID() const override { return m_id; }
    std::optional<std::string> alias() const override { return m_id; }
    std::optional<std::string> displayName() const override { return m_id; }
    void loadPhotoForSize(int64_t, platform::ImageHandler) override {}

  private:
    std::string m_id;
};

// prefix followed by the number (appended rather than concatenated: GCC 12 warns falsely on
// "literal" + std::to_string at -O3).
std::string numbered(const char* prefix, int64_t number) {
    std::string text(prefix);
    text += std::to_string(number);
    return text;
}

int64_t s_events = 0;
void countEvent(const char*, const char*) {
    ++s_events;
}

// A fresh library state with `count` players registered, each under its own identifier.
std::vector<platform::PlayerPtr> registry(int64_t count) {
    qz::ResetAllModules();
    QZSim_LoadWorld(nullptr);
    Unity_InitialiseGameCenterLocalPlayer(&countEvent, "|");
    std::vector<platform::PlayerPtr> players;
    players.reserve(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        auto player = std::make_shared<BenchPlayer>(numbered("A:_p", i));
        qz::GameCenterLocalPlayer::addPlayer(player, numbered("p", i));
        players.push_back(std::move(player));
    }
    return players;
}

void teardown() {
    qz::ResetAllModules();
    QZSim_LoadWorld(nullptr);
}

void BM_RegistryAddThenRemove(benchmark::State& state) {
    auto players = registry(state.range(0));
    auto extra = std::make_shared<BenchPlayer>("A:_extra");
    const std::optional<std::string> identifier = std::string("extra");
    for (auto _ : state) {
        qz::GameCenterLocalPlayer::addPlayer(extra, identifier);
        qz::GameCenterLocalPlayer::removePlayer(identifier);
    }
    teardown();
}
BENCHMARK(BM_RegistryAddThenRemove)->Arg(10)->Arg(1000)->Arg(100000);

void BM_RegistryFind(benchmark::State& state) {
    auto players = registry(state.range(0));
    const std::optional<std::string> identifier = numbered("p", state.range(0) / 2);
    for (auto _ : state) benchmark::DoNotOptimize(qz::GameCenterLocalPlayer::findPlayer(identifier));
    teardown();
}
BENCHMARK(BM_RegistryFind)->Arg(10)->Arg(1000)->Arg(100000);

// One post from one player registered under one identifier, in registries of growing size.
void BM_RegistryPostChange(benchmark::State& state) {
    auto players = registry(state.range(0));
    const void* sender = players[players.size() / 2].get();
    auto& center = platform::current().defaultCenter();
    s_events = 0;
    for (auto _ : state) center.postNotification(platform::kGKPlayerDidChangeNotificationName, sender, {});
    if (s_events != static_cast<int64_t>(state.iterations()))
        state.SkipWithError("one event per post expected");
    teardown();
}
BENCHMARK(BM_RegistryPostChange)->Arg(10)->Arg(1000)->Arg(100000);

// One post from one player registered under a growing number of identifiers, among 100,000 players.
void BM_RegistryPostChangeManyIdentifiers(benchmark::State& state) {
    auto players = registry(100000);
    auto changed = std::make_shared<BenchPlayer>("A:_changed");
    for (int64_t i = 0; i < state.range(0); ++i) {
        qz::GameCenterLocalPlayer::addPlayer(changed, numbered("changed-", i));
    }
    auto& center = platform::current().defaultCenter();
    s_events = 0;
    for (auto _ : state)
        center.postNotification(platform::kGKPlayerDidChangeNotificationName, changed.get(), {});
    if (s_events != static_cast<int64_t>(state.iterations()) * state.range(0)) {
        state.SkipWithError("one event per identifier expected");
    }
    state.SetComplexityN(state.range(0));
    teardown();
}
BENCHMARK(BM_RegistryPostChangeManyIdentifiers)->Arg(1)->Arg(10)->Arg(100)->Complexity(benchmark::oN);

}  // namespace
