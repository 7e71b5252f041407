// The cloud bridge's cost as the game meets it: listing the store's keys, and reading or writing one
// key, each against the size of what it hands over.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "QZMacCore.h"
#include "QZMacCoreSim.h"

namespace {

void quiet(const char*) {}

// A fresh plug-in over a world whose store holds `keys` keys of 16-byte names (the store's limit is
// 1,024) and one text of `valueBytes` bytes under "value".
void prepare(benchmark::State& state, int keys, size_t valueBytes) {
    std::string world = R"({"cloud": {)";
    for (int i = 0; i < keys; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "key_%012d", i);
        world += std::string(i == 0 ? "" : ",") + "\"" + name + "\": " + std::to_string(i);
    }
    if (valueBytes > 0)
        world += std::string(keys == 0 ? "" : ",") + "\"value\": \"" + std::string(valueBytes, 'v') + "\"";
    world += "}}";
    QZSim_SetLogSink(&quiet);
    if (!QZSim_LoadWorld(world.c_str())) state.SkipWithError(QZSim_LastError());
    QZSim_ResetPlugin();
    SetDevelopmentBuild(0);
    QZCloud_InitializeWithGameObjectName("CloudReceiver");
}

void BM_ListKeys(benchmark::State& state) {
    const int keys = static_cast<int>(state.range(0));
    prepare(state, keys, 0);
    for (auto _ : state) {
        char* list = QZCloud_RetrieveAllCloudKeys(";");
        benchmark::DoNotOptimize(list);
        std::free(list);
    }
    state.SetComplexityN(keys);
    state.SetItemsProcessed(state.iterations() * keys);
}
BENCHMARK(BM_ListKeys)->RangeMultiplier(4)->Range(16, 1024)->Complexity(benchmark::oN);

void BM_ReadString(benchmark::State& state) {
    const size_t bytes = static_cast<size_t>(state.range(0));
    prepare(state, 0, bytes);
    for (auto _ : state) {
        char* value = QZCloud_StringForKey("value");
        benchmark::DoNotOptimize(value);
        std::free(value);
    }
    state.SetComplexityN(static_cast<int64_t>(bytes));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_ReadString)->RangeMultiplier(8)->Range(16, 256 * 1024)->Complexity(benchmark::oN);

void BM_WriteString(benchmark::State& state) {
    const size_t bytes = static_cast<size_t>(state.range(0));
    prepare(state, 0, 0);
    const std::string value(bytes, 'w');
    for (auto _ : state) QZCloud_SetStringForKey(value.c_str(), "value");
    state.SetComplexityN(static_cast<int64_t>(bytes));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes));
}
BENCHMARK(BM_WriteString)->RangeMultiplier(8)->Range(16, 256 * 1024)->Complexity(benchmark::oN);

// A number in a full store: the cost must not grow with the other 1,023 keys.
void BM_ReadWriteIntInFullStore(benchmark::State& state) {
    prepare(state, static_cast<int>(state.range(0)) - 1, 0);
    int32_t value = 0;
    for (auto _ : state) {
        QZCloud_SetIntForKey(++value, "key_000000000000");
        benchmark::DoNotOptimize(QZCloud_IntForKey("key_000000000000"));
    }
}
BENCHMARK(BM_ReadWriteIntInFullStore)->Arg(16)->Arg(1024);

}  // namespace
