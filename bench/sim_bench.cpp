// The simulated platform's costs that must not grow with the world: one key-value read or write
// against a full store, and one notification post while many other senders have observers.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "QZMacCoreSim.h"
#include "platform/Platform.h"
#include "platform/sim/NotificationCenter.h"

namespace {

// The keys run from "key0" up to one below the count, so a benchmark can name a key that surely
// exists.
void fillStore(platform::KeyValueStore& store, int64_t keys) {
    for (int64_t i = 0; i < keys; ++i) store.setLongLong(i, "key" + std::to_string(i));
}

void BM_KeyValueStoreReadWrite(benchmark::State& state) {
    QZSim_LoadWorld("{}");
    auto store = platform::current().defaultKeyValueStore();
    fillStore(*store, state.range(0));
    // With 16 keys this is "key8", which fillStore has already written. The loop therefore
    // overwrites an entry and the store keeps its size while it is timed.
    const std::string key = "key" + std::to_string(state.range(0) / 2);
    int64_t value = 0;
    for (auto _ : state) {
        // Counting up makes each write differ from the one before it.
        store->setLongLong(++value, key);
        benchmark::DoNotOptimize(store->longLongForKey(key));
    }
    QZSim_LoadWorld(nullptr);
}
BENCHMARK(BM_KeyValueStoreReadWrite)->Arg(16)->Arg(256)->Arg(1024);

void BM_KeyValueStoreListing(benchmark::State& state) {
    QZSim_LoadWorld("{}");
    auto store = platform::current().defaultKeyValueStore();
    fillStore(*store, state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(store->dictionaryRepresentation());
    // The fit requested by Complexity(oN) needs this size for each run.
    state.SetComplexityN(state.range(0));
    QZSim_LoadWorld(nullptr);
}
BENCHMARK(BM_KeyValueStoreListing)->Arg(16)->Arg(256)->Arg(1024)->Complexity(benchmark::oN);

void BM_NotificationPostAmongManySenders(benchmark::State& state) {
    platform::sim::SimNotificationCenter center;
    std::vector<int> senders(static_cast<size_t>(state.range(0)));
    // The reference matters: &sender must be the address of the vector's element, different for
    // each observer. The vector is never resized, so those addresses stay valid.
    for (auto& sender : senders) {
        center.addObserverForName("GKPlayerDidChangeNotificationName", &sender, [](const platform::Notification&) {});
    }
    int heard = 0;
    // A separate variable has an address that no element shares, so the posts name a sender with
    // one observer of its own.
    int target = 0;
    center.addObserverForName("GKPlayerDidChangeNotificationName", &target,
                              [&heard](const platform::Notification&) { ++heard; });
    for (auto _ : state) center.postNotification("GKPlayerDidChangeNotificationName", &target, {});
    benchmark::DoNotOptimize(heard);
}
BENCHMARK(BM_NotificationPostAmongManySenders)->Arg(10)->Arg(1000)->Arg(100000);

void BM_NotificationAddRemove(benchmark::State& state) {
    platform::sim::SimNotificationCenter center;
    std::vector<int> senders(static_cast<size_t>(state.range(0)));
    for (auto& sender : senders) center.addObserverForName("N", &sender, [](const platform::Notification&) {});
    int target = 0;
    for (auto _ : state) {
        // Each pass removes what it added, with the same name and sender, so the number of
        // observers is the same at the start of every pass.
        auto token = center.addObserverForName("N", &target, [](const platform::Notification&) {});
        center.removeObserver(token, "N", &target);
    }
}
BENCHMARK(BM_NotificationAddRemove)->Arg(10)->Arg(100000);

}  // namespace
