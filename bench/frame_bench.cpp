// The frame's per-call costs: a progress line when development output is off (it must cost no
// more than the flag test), the same line when it is on, an error report to listeners, the string
// results handed to the game, and the JSON text of a cloud change.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "QZMacCore.h"
#include "QZMacCore/CoreUtilities.h"
#include "QZMacCore/ModuleState.h"
#include "QZMacCore/QZOutput.h"
#include "QZMacCoreSim.h"
#include "platform/JSON.h"
#include "platform/UTF8.h"

namespace {

int64_t s_lines = 0;
void countLine(const char*) {
    ++s_lines;
}

class CountingListener : public qz::LogListener {
  public:
    int64_t calls = 0;
    void LogError(const std::string&, const platform::ErrorPtr&) override { ++calls; }
};

void freshPlugin(bool developmentBuild) {
    qz::ResetAllModules();
    QZSim_LoadWorld(nullptr);
    QZSim_SetLogSink(&countLine);
    SetDevelopmentBuild(developmentBuild ? 1 : 0);
}

const std::string kJoin = "weekly_best|Weekly Best|1|(null)|2024-03-04T09:00:00Z|2024-03-11T09:00:00Z|604800";

void BM_LogWithDevelopmentOutputOff(benchmark::State& state) {
    freshPlugin(false);
    for (auto _ : state) {
        qz::QZOutput::Log(
            "[GameCenterLeaderboard] [Native] Unity_LoadImage - Leaderboard found: %@, hash %d.", kJoin, -30);
    }
    benchmark::DoNotOptimize(s_lines);
}
BENCHMARK(BM_LogWithDevelopmentOutputOff);

void BM_LogWithDevelopmentOutputOn(benchmark::State& state) {
    freshPlugin(true);
    for (auto _ : state) {
        qz::QZOutput::Log(
            "[GameCenterLeaderboard] [Native] Unity_LoadImage - Leaderboard found: %@, hash %d.", kJoin, -30);
    }
    benchmark::DoNotOptimize(s_lines);
}
BENCHMARK(BM_LogWithDevelopmentOutputOn);

// LogError: builds the error object and reaches every listener whatever the flag.
void BM_LogErrorToListeners(benchmark::State& state) {
    freshPlugin(false);
    std::vector<std::shared_ptr<CountingListener>> listeners;
    for (int64_t i = 0; i < state.range(0); ++i) {
        listeners.push_back(std::make_shared<CountingListener>());
        qz::QZOutput::RegisterLogListener(listeners.back());
    }
    for (auto _ : state) qz::QZOutput::LogError("[QZCloud intForKey:`%@`] failed", "coins");
    qz::ResetAllModules();
}
BENCHMARK(BM_LogErrorToListeners)->Arg(0)->Arg(1)->Arg(8);

void BM_MarshallString(benchmark::State& state) {
    const std::string text(static_cast<size_t>(state.range(0)), 'x');
    for (auto _ : state) {
        char* copy = qz::MarshallString(text);
        benchmark::DoNotOptimize(copy);
        std::free(copy);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MarshallString)->Arg(16)->Arg(256)->Arg(64 << 10);

// Every string argument the game passes is checked as UTF-8 first.
void BM_StringArgument(benchmark::State& state) {
    const std::string text(static_cast<size_t>(state.range(0)), 'x');
    for (auto _ : state) benchmark::DoNotOptimize(qz::NSStringFromUnityString(text.c_str()));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StringArgument)->Arg(16)->Arg(256)->Arg(64 << 10);

// The cloud change notification's user information with that many changed keys.
void BM_CloudChangeJSON(benchmark::State& state) {
    platform::Value::Array keys;
    for (int64_t i = 0; i < state.range(0); ++i) keys.emplace_back("key_" + std::to_string(i));
    const platform::Value change(platform::Value::Dictionary{
        {"NSUbiquitousKeyValueStoreChangeReasonKey", platform::Value(int64_t{0})},
        {"NSUbiquitousKeyValueStoreChangedKeysKey", platform::Value(std::move(keys))}});
    for (auto _ : state) benchmark::DoNotOptimize(platform::writeJSON(change));
}
BENCHMARK(BM_CloudChangeJSON)->Arg(1)->Arg(100);

}  // namespace
