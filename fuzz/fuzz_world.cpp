// The world-file and action readers against any text: no crash; a refused world or action leaves the
// world as it was (same snapshot) and says why; an accepted world gives a snapshot that is valid JSON.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "QZMacCoreSim.h"

namespace {

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

std::string snapshot() {
    char* s = QZSim_Snapshot();
    if (s == nullptr) broken("no snapshot");
    std::string text = s;
    std::free(s);
    return text;
}

// Reading the built-in world is most of the cost of an input, so it is read again only after an input
// changed the world.
bool g_changed = true;
const std::string& defaultWorld() {
    static const std::string snapshotText = [] {
        QZSim_LoadWorld(nullptr);
        return snapshot();
    }();
    if (g_changed) {
        QZSim_LoadWorld(nullptr);
        g_changed = false;
    }
    return snapshotText;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        QZSim_SetLogSink([](const char*) {});
        return true;
    }();
    (void)ready;
    const std::string text(reinterpret_cast<const char*>(data), size);

    const std::string& before = defaultWorld();
    if (QZSim_LoadWorld(text.c_str())) {
        g_changed = true;
        if (nlohmann::json::parse(snapshot(), nullptr, false).is_discarded())
            broken("a snapshot is not JSON");
    } else {
        if (QZSim_LastError()[0] == '\0') broken("a refused world gives no reason");
        if (snapshot() != before) broken("a refused world changed the world");
    }

    defaultWorld();
    if (QZSim_Act(text.c_str())) {
        g_changed = true;
        QZSim_Pump();
    } else {
        if (QZSim_LastError()[0] == '\0') broken("a refused action gives no reason");
        if (snapshot() != before) broken("a refused action changed the world");
    }
    return 0;
}
