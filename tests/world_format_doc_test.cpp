// docs/world-format.md against the simulated platform: the world-file members it documents are the
// ones the reader takes (its tables exactly, its prose at least), and its snapshot table names every
// member the snapshot writes. A new field fails here until the document has it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "QZMacCore.h"
#include "QZMacCoreSim.h"
#include "platform/sim/Sim.h"

namespace platform::sim {
extern const char kDefaultWorldJson[];
}

namespace qztest {
extern const char kWorldFormatDoc[];
}

namespace {

using Names = std::set<std::string>;

// The part of the document under a heading line, up to the next heading of its level or above.
std::string section(const std::string& doc, const std::string& heading) {
    const size_t at = doc.find("\n" + heading);
    if (at == std::string::npos) return {};
    const size_t level = heading.find(' ');
    size_t end = at + 1;
    while ((end = doc.find("\n#", end + 1)) != std::string::npos) {
        const size_t hashes = doc.find_first_not_of('#', end + 1) - (end + 1);
        if (hashes <= level) break;
    }
    return doc.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

// The member names a text gives in code spans: a `name` alone, or the "name": of a JSON example.
Names backticked(const std::string& text) {
    Names names;
    for (size_t open = text.find('`'); open != std::string::npos; open = text.find('`', open + 1)) {
        const size_t close = text.find('`', open + 1);
        if (close == std::string::npos) break;
        const std::string code = text.substr(open + 1, close - open - 1);
        if (!code.empty() && code.find_first_of("\" .:/(){}[]=") == std::string::npos) names.insert(code);
        for (size_t quote = code.find('"'); quote != std::string::npos; quote = code.find('"', quote + 1)) {
            const size_t end = code.find('"', quote + 1);
            if (end == std::string::npos) break;
            if (code.compare(end + 1, 1, ":") == 0) names.insert(code.substr(quote + 1, end - quote - 1));
            quote = end;
        }
        open = close;
    }
    return names;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        out.push_back(text.substr(start, end - start));
    }
    out.push_back(text.substr(start));
    return out;
}

// The rows of a section's table (header and rule left out), each as its first cell and the whole row.
std::vector<std::pair<std::string, std::string>> tableRows(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> rows;
    bool header = true;
    for (const std::string& line : lines(text)) {
        if (line.rfind("|", 0) != 0) {
            header = true;
            continue;
        }
        if (header || line.rfind("|---", 0) == 0) {
            header = line.rfind("|---", 0) != 0;
            continue;
        }
        rows.emplace_back(line.substr(1, line.find('|', 1) - 1), line);
    }
    return rows;
}

Names firstColumn(const std::string& text) {
    Names names;
    for (const auto& [cell, row] : tableRows(text)) {
        for (const std::string& name : backticked(cell)) names.insert(name);
    }
    return names;
}

// The table row whose first cell names the member.
std::string rowOf(const std::string& text, const std::string& member) {
    for (const auto& [cell, row] : tableRows(text)) {
        if (backticked(cell).count(member)) return row;
    }
    return {};
}

// The paragraph (lines up to a blank one) that starts with the text.
std::string paragraph(const std::string& text, const std::string& start) {
    const size_t at = text.find("\n" + start);
    if (at == std::string::npos) return {};
    const size_t end = text.find("\n\n", at + 1);
    return text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

Names readerMembers(const std::string& object) {
    for (const auto& [path, members] : platform::sim::worldFileMembers()) {
        if (path == object) return Names(members.begin(), members.end());
    }
    ADD_FAILURE() << "the reader has no object " << object;
    return {};
}

Names missingFrom(const Names& wanted, const Names& documented) {
    Names missing;
    std::set_difference(wanted.begin(), wanted.end(), documented.begin(), documented.end(),
                        std::inserter(missing, missing.end()));
    return missing;
}

const std::string& doc() {
    static const std::string text = qztest::kWorldFormatDoc;
    return text;
}

TEST(WorldFormatDoc, TheTablesOfWorldFileFieldsAreTheReadersMembers) {
    const std::string files = section(doc(), "## World files");
    ASSERT_FALSE(files.empty());
    Names topLevel;
    for (const std::string& line : lines(files)) {
        if (line.rfind("### `", 0) == 0) topLevel.insert(line.substr(5, line.find('`', 5) - 5));
    }
    EXPECT_EQ(topLevel, readerMembers("")) << "the ### `member` headings under \"World files\"";
    for (const char* object : {"system", "localPlayer", "leaderboards"}) {
        const std::string part = section(files, std::string("### `") + object + "`");
        EXPECT_EQ(firstColumn(part),
                  readerMembers(object == std::string("leaderboards") ? "leaderboards[]" : object))
            << "the Field column of the table under ### `" << object << "`";
    }
}

// Objects the document describes in prose: each member the reader takes must be named there.
TEST(WorldFormatDoc, TheProseOfSmallerObjectsNamesEveryMemberTheReaderTakes) {
    const std::string files = section(doc(), "## World files");
    const std::string system = section(files, "### `system`");
    const std::string localPlayer = section(files, "### `localPlayer`");
    const std::string leaderboards = section(files, "### `leaderboards`");
    const std::pair<const char*, std::string> places[] = {
        {"system.mainWindow", rowOf(system, "mainWindow")},
        {"localPlayer.identityVerification", rowOf(localPlayer, "identityVerification")},
        {"players[]", section(files, "### `players`")},
        {"leaderboards[].entries[]", paragraph(leaderboards, "An entry:")},
        {"leaderboards[].previousOccurrences[]", rowOf(leaderboards, "previousOccurrences")},
        {"accessPoint", section(files, "### `accessPoint`")},
        {"size", paragraph(files, "- *size*:")},
    };
    for (const auto& [object, text] : places) {
        EXPECT_FALSE(text.empty()) << object << ": the document's place for it is gone";
        EXPECT_EQ(missingFrom(readerMembers(object), backticked(text)), Names{})
            << object << ": members the reader takes that the document does not name";
    }
}

// Every object key under a value, sizes ({width, height}, a kind of their own) left out.
void collectKeys(const nlohmann::ordered_json& value, Names& keys) {
    if (value.is_array()) {
        for (const auto& item : value) collectKeys(item, keys);
        return;
    }
    if (!value.is_object()) return;
    if (value.size() == 2 && value.contains("width") && value.contains("height")) return;
    for (auto it = value.begin(); it != value.end(); ++it) {
        keys.insert(it.key());
        collectKeys(it.value(), keys);
    }
}

// The snapshot of a world that has something in every list: a submission, a report, a view on
// screen, a queued completion, an unused failure, saved games, another device and a match.
void ignoreEvent(const char*, const char*) {}
void ignoreMatchData(const char*, const uint8_t*, int64_t) {}

// The default world with an opponent who joins a match at once.
std::string worldWithAnOpponent() {
    nlohmann::json world = nlohmann::json::parse(platform::sim::kDefaultWorldJson);
    world["matchmaking"] = {{"opponents", {{{"player", "A:_bob"}, {"connectAfter", 0}}}}};
    return world.dump();
}

nlohmann::ordered_json busySnapshot() {
    QZSim_ResetPlugin();
    EXPECT_TRUE(QZSim_LoadWorld(worldWithAnOpponent().c_str())) << QZSim_LastError();
    Unity_InitialiseGameCenterLocalPlayer(&ignoreEvent, "|");
    Unity_InitialiseGameCenterLeaderboards(&ignoreEvent, "|");
    Unity_RegisterAuthenticateHandler();
    QZSim_Pump();
    Unity_SubmitScoreToLeaderboards(1, 5, 0, "A:_ann", "high_score");
    QZReportAchievement("first_win", 50.0f);
    QZSim_Pump();
    Unity_ShowGameCenter();
    Unity_LoadLeaderboards(2, nullptr);
    EXPECT_TRUE(QZSim_Act(R"({"action": "failNext", "operation": "loadImage"})")) << QZSim_LastError();
    // Saved games of text and of bytes in the account, and a device offline holding a save.
    for (const char* action : {R"({"action": "saveGameOnOtherDevice", "device": "iPad", "name": "notes", "text": "hi"})",
                               R"({"action": "saveGameOnOtherDevice", "device": "iPad", "name": "bin", "data": "AAEC"})",
                               R"({"action": "goOffline", "device": "Phone"})",
                               R"({"action": "saveGameOnOtherDevice", "device": "Phone", "name": "bin", "text": "x"})"}) {
        EXPECT_TRUE(QZSim_Act(action)) << QZSim_LastError();
    }
    // A match with Bob, and a send of text and one of bytes.
    Unity_InitialiseGameCenterMatches(&ignoreEvent, &ignoreMatchData, "|");
    Unity_FindMatch(3, 2, 2, 0, 0, nullptr, 0, nullptr, nullptr);
    for (int i = 0; i < 4; ++i) {
        QZSim_Pump();
        EXPECT_TRUE(QZSim_Act(R"({"action": "advanceClock", "seconds": 1})")) << QZSim_LastError();
    }
    const uint8_t greeting[] = {'h', 'i'};
    const uint8_t bytes[] = {0, 1, 2};
    EXPECT_EQ(1, Unity_SendMatchData(greeting, 2, 1, nullptr, 0));
    EXPECT_EQ(1, Unity_SendMatchData(bytes, 3, 0, nullptr, 0));
    char* text = QZSim_Snapshot();
    nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(text);
    QZFree(text);
    QZSim_ResetPlugin();
    QZSim_LoadWorld(nullptr);
    return parsed;
}

TEST(WorldFormatDoc, TheSnapshotTableNamesEveryMemberOfTheSnapshot) {
    const nlohmann::ordered_json snapshot = busySnapshot();
    const std::string table = section(doc(), "## The snapshot");
    ASSERT_FALSE(table.empty());
    Names top;
    for (auto it = snapshot.begin(); it != snapshot.end(); ++it) top.insert(it.key());
    EXPECT_EQ(firstColumn(table), top) << "the Member column of the snapshot's table";
    for (auto it = snapshot.begin(); it != snapshot.end(); ++it) {
        const std::string row = rowOf(table, it.key());
        const std::string content = row.substr(std::min(row.size(), row.find('|', 1)));
        const Names documented = backticked(content);
        // Rows without member names describe data: the store's pairs, achievement IDs, queue names.
        if (documented.empty()) continue;
        Names written;
        collectKeys(it.value(), written);
        EXPECT_FALSE(written.empty()) << it.key() << ": the busy world wrote nothing to check";
        EXPECT_EQ(missingFrom(written, documented), Names{})
            << it.key() << ": members the table does not name";
        EXPECT_EQ(missingFrom(documented, written), Names{})
            << it.key() << ": members the snapshot does not write";
    }
}

}  // namespace
