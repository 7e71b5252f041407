// The world-file and action readers against any text: no crash; a refused world leaves the world as
// it was (same snapshot), an accepted one gives a snapshot that is valid JSON.
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "QZMacCoreSim.h"

namespace {

std::string snapshot() {
    char* s = QZSim_Snapshot();
    std::string text = s ? s : "";
    std::free(s);
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        QZSim_SetLogSink([](const char*) {});
        return true;
    }();
    (void)ready;
    std::string text(reinterpret_cast<const char*>(data), size);
    QZSim_LoadWorld(nullptr);
    std::string before = snapshot();
    if (QZSim_LoadWorld(text.c_str())) {
        if (nlohmann::json::parse(snapshot(), nullptr, false).is_discarded()) std::abort();
    } else {
        if (QZSim_LastError() == nullptr || snapshot() != before) std::abort();
    }
    QZSim_LoadWorld(nullptr);
    before = snapshot();
    if (!QZSim_Act(text.c_str())) {
        if (QZSim_LastError() == nullptr) std::abort();
    }
    QZSim_Pump();
    return 0;
}
