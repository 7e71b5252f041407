// What the matches channel writes into a test's timeline: its events, its log lines and errors, and
// the line a player's connection change logs.
#pragma once

#include <string>

#include "platform/Error.h"
#include "support/Timeline.h"

namespace qztest {

struct MatchLines {
    static inline const std::string kM = "[GameCenterMatches] [Native] ";

    // The matches channel's event callback.
    static void matchEvent(const char* name, const char* payload) {
        Timeline::get().add(std::string("m ") + name + "(" + payload + ")");
    }
    static std::string m(const std::string& event, const std::string& payload) {
        return "m " + event + "(" + payload + ")";
    }
    static std::string log(const std::string& line) { return "log " + kM + line; }
    static std::string err(const std::string& line) { return logErrorLine(kM + line); }
    static std::string err(const std::string& line, const platform::ErrorPtr& error) {
        return logErrorLine(kM + line, error);
    }
    static std::string state(const std::string& id, int state, int expected) {
        return log("match:player:didChangeConnectionState: - " + id + " is now " + std::to_string(state) + "; " +
                   std::to_string(expected) + " players expected.");
    }
};

}  // namespace qztest
