// The leaderboard properties join's split and the two finds against any join text and separator, on
// both interface generations: no crash; a find answers only a leaderboard that equals the split, both
// finds agree, the previous-occurrence flag is set only with a previous occurrence; and the join of
// what was found, when its separator cuts it into its seven fields, finds that leaderboard again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "QZMacCore.h"
#include "QZMacCore/CoreUtilities.h"
#include "QZMacCore/GameCenterLeaderboard.h"
#include "QZMacCoreSim.h"

namespace {

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

void ignoreEvent(const char*, const char*) {}

// The default world's leaderboards loaded, with the previous occurrence of the weekly one, so that
// both caches have something to find.
bool setUp() {
    QZSim_SetLogSink([](const char*) {});
    QZSim_LoadWorld(nullptr);
    Unity_InitialiseGameCenterLeaderboards(&ignoreEvent, "|");
    Unity_LoadLeaderboards(1, nullptr);
    QZSim_Pump();
    Unity_LoadPreviousOccurrence(
        2, "weekly_best|Weekly Best|1||2024-03-04T09:00:00Z|2024-03-11T09:00:00Z|604800");
    QZSim_Pump();
    if (qz::m_loadedLeaderboards->size() != 2 || qz::m_loadedPreviousOccurrence->size() != 1) {
        broken("the caches were not filled");
    }
    return true;
}

const char* const kSeparators[] = {"|", "", "||", "\x1f", "::", "2024", "\xE2\x9C\x93", "-"};
constexpr size_t kSeparatorCount = sizeof kSeparators / sizeof kSeparators[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = setUp();
    (void)ready;
    if (size == 0) return 0;
    const uint8_t flags = data[0];
    const bool fromMacOS11 = !(flags & 1);
    QZSim_Act(fromMacOS11 ? R"({"action":"setSystemVersion","version":"14.4.0"})"
                          : R"({"action":"setSystemVersion","version":"10.15.7"})");
    const std::string separator = kSeparators[(flags >> 1) % kSeparatorCount];
    qz::m_gameCenterLeaderboardSeparator = separator;
    const std::string join(reinterpret_cast<const char*>(data + 1), size - 1);

    std::optional<std::string> id, title, group;
    int64_t type = 0;
    platform::OptionalDate start, next;
    double duration = 0;
    qz::GameCenterLeaderboard::splitPropertiesJoinToIdentifyLeaderboard(join, id, title, type, group, start,
                                                                        next, duration);
    bool isPrevious = true;
    platform::LeaderboardPtr found = qz::GameCenterLeaderboard::findLeaderboardEqual(isPrevious, join);
    platform::LeaderboardPtr plain = qz::GameCenterLeaderboard::findLeaderboardEqual(join);
    if (found != plain) broken("the two finds disagree");
    if (!found && isPrevious) broken("the previous-occurrence flag without a leaderboard");
    if (isPrevious && found != qz::m_loadedPreviousOccurrence->begin()->second) {
        broken("the previous-occurrence flag with a leaderboard that is not a previous occurrence");
    }
    if (found && !qz::GameCenterLeaderboard::isLeaderboardEqual(found, id, title, type, group, start, next,
                                                                duration)) {
        broken("a find answered a leaderboard that does not equal the split");
    }
    if (found && fromMacOS11) {
        const std::string own =
            qz::GameCenterLeaderboard::leaderboardToPropertiesJoinToIdentifyLeaderboard(found);
        if (qz::Split(own, separator).size() == 7) {
            bool againPrevious = false;
            if (qz::GameCenterLeaderboard::findLeaderboardEqual(againPrevious, own) != found ||
                againPrevious != isPrevious) {
                broken("the join of a leaderboard does not find it again");
            }
        }
    }
    qz::m_gameCenterLeaderboardSeparator = "|";
    return 0;
}
