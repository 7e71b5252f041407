#pragma once
// Runs a script of steps against the loaded plug-in and prints what crosses the boundary: each call
// with its arguments and result, then the events, messages and log lines it caused.

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Library.h"

namespace qzhost {

struct FailedRequest {
    int32_t hashCode;
    std::string request;
    std::string domain;
    int64_t code;
    std::string description;
};

// The candidate a mistyped name most likely meant: one that differs only in letter case, else the
// nearest within a few edits (a third of the name's length at most, one at least); empty when none is
// that close. For "did you mean" in messages.
std::string closestName(const std::string& name, const std::vector<std::string>& candidates);

// ` (did you mean "X"?)` for closestName's answer, else nothing.
std::string didYouMean(const std::string& name, const std::vector<std::string>& candidates);

// The actions docs/world-format.md lists (its table under "## Actions"), for suggestions.
const std::vector<std::string>& documentedActions();

// A record laid out for reading and diffing: each member of an object on a line of its own, and each
// element of an array that holds objects or arrays; other arrays and plain values as compact JSON.
// Joining its lines, each without its indentation and each member's "name": without the space after
// it, gives the compact record back.
void writePretty(std::string& out, const nlohmann::json& value, size_t indent = 0);

class Runner {
public:
    // shortTexts: in JSON output, texts longer than 256 characters become their length and digest.
    Runner(Library& library, bool jsonOutput, bool shortTexts = false);

    // JSON lines pretty-printed: each member of a record on a line of its own (writePretty).
    void setPretty(bool pretty) { m_pretty = pretty; }

    // Registers the host's log sink with the simulated platform; false with a message when the library
    // lacks the control interface.
    bool attach(std::string& error);

    // Runs every step; false with a message naming the step and the field for a malformed script.
    bool run(const nlohmann::json& script, std::string& error);

    // Loads a world file before the script; false with a message when it cannot be read or is refused.
    bool loadWorldFile(const std::string& path, std::string& error);

    // The world's state now (QZSim_Snapshot), null when it cannot be had.
    nlohmann::json worldSnapshot();
    // The same with its members in the snapshot's order (the store's pairs in the store's order).
    nlohmann::ordered_json orderedWorldSnapshot();

    // A variable set before the first step, as if captured.
    void setVariable(const std::string& name, std::vector<std::string> values) { m_variables[name] = std::move(values); }

    // For the demo, which plays any world: a call step whose ${...} the run did not give (the world
    // lacks what it needs) is skipped in place of stopping the run, and says why: the reason given
    // here for that variable. A call that returns null then saves no value.
    void skipStepsMissingValues(std::map<std::string, std::string> reasons) {
        m_skipMissing = true;
        m_skipReasons = std::move(reasons);
    }

    // The folder a script's world files are read relative to ("" for the current folder).
    void setScriptFolder(const std::string& folder) { m_scriptFolder = folder; }

    // The steps (counted from 1) that could not do what they asked: refused actions.
    const std::vector<size_t>& failedSteps() const { return m_failedSteps; }

    void printSummary();

    // qzhost match: this host plays a match with another game on the machine, sending back every
    // message it gets. Automatch, or (invited) the first invitation. Pumps until the other player
    // leaves: 0 then; 1 when no match came within waitSeconds (0: no limit); 2 with a message for a
    // library that cannot play.
    int echoOpponent(bool invited, double waitSeconds, std::string& error);

    // The index runStep is given for the script's own "world" member.
    static constexpr size_t kScriptWorld = static_cast<size_t>(-1);

    // Called by the host's callbacks.
    void onEvent(const char* channel, const char* name, const char* payload);
    void onMessage(const char* channel, const char* object, const char* method, const char* message);
    void onLog(const char* line);
    void onEntryBatch(const char* eventName, uint32_t count, const char* const* entryJoins,
                      const char* const* playerJoins);
    void onSavedGameData(int32_t hashCode, const char* join, const uint8_t* data, int64_t length);
    void onMatchData(const char* playerID, const uint8_t* data, int64_t length);
    void onRequestError(int32_t hashCode, const char* request, const char* domain, int64_t code,
                        const char* description);
    void release(void* pointer) const { m_library.release(pointer); }

private:
    bool loadWorld(const std::string& path, const std::string& resolved, std::string& error);
    bool runStep(const nlohmann::json& step, size_t index, std::string& error);
    bool tableStep(const nlohmann::json& step, const std::string& where, std::string& error);
    bool callStep(const nlohmann::json& step, const std::string& where, std::string& error);
    bool waitStep(const nlohmann::json& step, const std::string& where, std::string& error);
    void checkWait(const std::string& name, const char* payload, bool data, const char* player);
    bool convertArgument(const nlohmann::json& given, Kind kind, const std::string& where, Value& value,
                         std::string& error);
    bool substitute(const std::string& text, const std::string& where, std::string& out, std::string& error);
    bool simCall(const char* name, const std::vector<Value>& arguments, Value& result, std::string& error);

    void emit(const nlohmann::json& line, const std::string& text);
    void explainFailures();
    void listenForFailures();
    std::string explain(const struct FailedRequest& failed);
    std::string describeRecord(void* record, nlohmann::json& json);

    Library& m_library;
    bool m_json;
    bool m_pretty = false;
    size_t m_step = 0;
    std::map<std::string, std::vector<std::string>> m_variables;
    std::map<std::string, std::string> m_captures;  // event name -> variable, for the running step
    std::vector<std::string> m_captured;            // variables cleared at the start of the running step

    size_t m_calls = 0;
    size_t m_requests = 0;
    size_t m_events = 0;
    size_t m_messages = 0;
    size_t m_logLines = 0;
    size_t m_failures = 0;

    // Failed requests of the running step, explained after it in the host's own words. The host
    // hears every failure through the error callback; "err" lines show only when the script asked.
    bool m_showRequestErrors = false;
    std::vector<struct FailedRequest> m_failedRequests;
    std::map<int32_t, std::vector<std::string>> m_requestTexts;  // hash code -> the request's text arguments
    std::vector<std::string> m_achievementReports;              // QZReportAchievement's identifiers, in order
    std::string m_leaderboardSeparator;
    std::string m_localPlayerSeparator = "|";                    // the local-player module's, for the achievements table
    std::vector<size_t> m_failedSteps;
    std::string m_scriptFolder;
    bool m_skipMissing = false;
    std::map<std::string, std::string> m_skipReasons;
    std::string m_missingVariable;  // set when substitute() fails for a variable without that value

    // A waitFor step's goal: an event (its name, and payload if given) or a match's message (its
    // text and sender, if given).
    struct Wait {
        bool data = false;
        std::string event;
        std::optional<std::string> payload, player;
        bool met = false;
    };
    std::optional<Wait> m_wait;
    // qzhost match's state.
    bool m_echo = false, m_opponentCame = false, m_opponentLeft = false, m_invited = false;
};

}  // namespace qzhost
