// What the thread guard adds to every export: its check alone, against the cheapest export there is
// (a flag read) and a store read, which both include it. An entry load's completion (the entry
// benchmarks) costs tens of microseconds and passes the guard once.

#include <benchmark/benchmark.h>

#include "QZMacCore.h"
#include "QZMacCore/ThreadGuard.h"
#include "QZMacCoreSim.h"

namespace {

void quiet(const char*) {}

void bindToThisThread() {
    QZSim_SetLogSink(&quiet);
    QZSim_LoadWorld(R"({"cloud": {"coins": 3}})");
    QZSim_ResetPlugin();
    SetDevelopmentBuild(0);
    QZCloud_InitializeWithGameObjectName("CloudReceiver");
}

// The guard as an export meets it, once per call: inside a call the compiler cannot inline or hoist,
// against the same call without it.
[[gnu::noinline]] int guarded(int value) {
    QZ_ON_OWNER_THREAD_OR_RETURN(0);
    benchmark::DoNotOptimize(value);
    return value + 1;
}

[[gnu::noinline]] int unguarded(int value) {
    benchmark::DoNotOptimize(value);
    return value + 1;
}

void BM_CallWithThreadGuard(benchmark::State& state) {
    bindToThisThread();
    int value = 0;
    for (auto _ : state) {
        value = guarded(value);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_CallWithThreadGuard);

void BM_CallWithoutThreadGuard(benchmark::State& state) {
    bindToThisThread();
    int value = 0;
    for (auto _ : state) {
        value = unguarded(value);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_CallWithoutThreadGuard);

void BM_CheapestExport(benchmark::State& state) {
    bindToThisThread();
    for (auto _ : state) {
        uint8_t older = Unity_IsGameCenterAPIOlderThanMacOS11();
        benchmark::DoNotOptimize(older);
    }
}
BENCHMARK(BM_CheapestExport);

void BM_StoreReadExport(benchmark::State& state) {
    bindToThisThread();
    for (auto _ : state) {
        int32_t coins = QZCloud_IntForKey("coins");
        benchmark::DoNotOptimize(coins);
    }
}
BENCHMARK(BM_StoreReadExport);

}  // namespace
