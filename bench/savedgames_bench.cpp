// The bytes road of saved games for a 10 MB save: the game's bytes into the plug-in, through the
// simulated platform, and lent back to the game's data callback on a load. Against a fair baseline in
// the same run: the least any road must do with those bytes, one copy on the way in (the plug-in
// cannot keep the game's buffer) and one read of them on the way out. Peak memory is the most the
// program's C++ allocations (the plug-in's and the simulated platform's included) held at once during
// one save and one load, above what they held before it: the allocator keeps freed pages resident,
// so the process's resident set cannot tell.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "QZMacCore.h"
#include "QZMacCoreSim.h"

namespace {

constexpr size_t kBytes = 10 * 1024 * 1024;

void quiet(const char*) {}
void ignoreEvent(const char*, const char*) {}

uint64_t g_sum = 0;
int64_t g_loaded = 0;
// Reads every byte, as a game copying its save out would touch them.
void readData(int32_t, const char*, const uint8_t* data, int64_t length) {
    uint64_t sum = 0;
    for (int64_t i = 0; i < length; i += 64) sum += data[i];
    g_sum += sum;
    g_loaded = length;
}

std::vector<uint8_t> gameBytes() {
    std::vector<uint8_t> bytes(kBytes);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 131 >> 3);
    return bytes;
}

// Peak bytes of the program's allocations above what was live before the work.
template <class Work>
double peakAbove(Work work) {
    qzbench::resetPeak();
    const int64_t before = qzbench::allocationsSoFar().liveBytes;
    work();
    return static_cast<double>(qzbench::allocationsSoFar().peakLiveBytes - before);
}

void BM_SavedGameSaveAndLoad10MB(benchmark::State& state) {
    QZSim_SetLogSink(&quiet);
    if (!QZSim_LoadWorld(R"({"iCloud": {"freeSpace": 1000000000}})")) state.SkipWithError(QZSim_LastError());
    QZSim_ResetPlugin();
    SetDevelopmentBuild(0);
    Unity_InitialiseGameCenterSavedGames(&ignoreEvent, &readData, "|");
    const std::vector<uint8_t> bytes = gameBytes();
    char join[128];
    std::snprintf(join, sizeof join, "large|Mac|2024-03-06T12:00:00Z");
    auto road = [&] {
        Unity_SaveGameData(1, bytes.data(), static_cast<int64_t>(bytes.size()), "large");
        QZSim_Pump();
        Unity_LoadSavedGameData(2, join);
        QZSim_Pump();
    };
    road();  // the account holds the save from here on, as in every timed round
    double peak = -1;
    for (auto _ : state) {
        road();
        if (g_loaded != static_cast<int64_t>(kBytes)) state.SkipWithError("the load did not lend the 10 MB");
    }
    peak = peakAbove(road);
    state.counters["peak_MB"] = peak < 0 ? -1 : peak / (1024.0 * 1024.0);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBytes));
    Unity_DeinitialiseGameCenterSavedGames();
    benchmark::DoNotOptimize(g_sum);
}
BENCHMARK(BM_SavedGameSaveAndLoad10MB)->Unit(benchmark::kMillisecond);

// The baseline: one copy of the game's bytes into a buffer that replaces the one kept before, then
// one read of it.
void BM_SavedGameBaseline10MB(benchmark::State& state) {
    const std::vector<uint8_t> bytes = gameBytes();
    std::vector<uint8_t> kept(bytes);
    auto road = [&] {
        std::vector<uint8_t> copy(bytes.begin(), bytes.end());
        kept.swap(copy);
        readData(3, "baseline", kept.data(), static_cast<int64_t>(kept.size()));
    };
    for (auto _ : state) road();
    const double peak = peakAbove(road);
    state.counters["peak_MB"] = peak < 0 ? -1 : peak / (1024.0 * 1024.0);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBytes));
    benchmark::DoNotOptimize(g_sum);
}
BENCHMARK(BM_SavedGameBaseline10MB)->Unit(benchmark::kMillisecond);

}  // namespace


