// The leaderboard properties join's split and the two finds against any join text and separator, on
// both interface generations: no crash, and a find answers only a leaderboard that equals the split.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "QZMacCore.h"
#include "QZMacCoreSim.h"
#include "QZMacCore/GameCenterLeaderboard.h"

namespace {

void ignoreEvent(const char*, const char*) {}

bool setUp() {
    QZSim_SetLogSink([](const char*) {});
    QZSim_LoadWorld(nullptr);
    Unity_InitialiseGameCenterLeaderboards(&ignoreEvent, "|");
    Unity_LoadLeaderboards(1, nullptr);
    QZSim_Pump();
    return true;
}

const char* const kSeparators[] = {"|", "", "||", "\x1f", "::", "2024"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = setUp();
    (void)ready;
    if (size == 0) return 0;
    const uint8_t flags = data[0];
    QZSim_Act((flags & 1) ? R"({"action":"setSystemVersion","version":"10.15.7"})"
                          : R"({"action":"setSystemVersion","version":"14.4.0"})");
    qz::m_gameCenterLeaderboardSeparator = kSeparators[(flags >> 1) % 6];
    std::string join(reinterpret_cast<const char*>(data + 1), size - 1);

    std::optional<std::string> id, title, group;
    int64_t type = 0;
    platform::OptionalDate start, next;
    double duration = 0;
    qz::GameCenterLeaderboard::splitPropertiesJoinToIdentifyLeaderboard(join, id, title, type, group, start, next,
                                                                         duration);
    bool isPrevious = true;
    platform::LeaderboardPtr found = qz::GameCenterLeaderboard::findLeaderboardEqual(isPrevious, join);
    platform::LeaderboardPtr plain = qz::GameCenterLeaderboard::findLeaderboardEqual(join);
    if (found != plain) std::abort();
    if (!found && isPrevious) std::abort();
    if (found && !qz::GameCenterLeaderboard::isLeaderboardEqual(found, id, title, type, group, start, next, duration)) {
        std::abort();
    }
    qz::m_gameCenterLeaderboardSeparator = "|";
    return 0;
}
