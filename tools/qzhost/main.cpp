// qzhost: loads the plug-in the way a game does (dlopen, or LoadLibrary on Windows; symbols by name,
// callbacks on every channel, every returned string freed) and prints a timeline of what crosses the
// boundary.
//
//   qzhost demo [--world FILE] [--json [--short] [--pretty]] [--library PATH]
//   qzhost run SCRIPT.json [--world FILE] [--json [--short] [--pretty]] [--library PATH]
//   qzhost functions [--library PATH]
//   qzhost match [--invited] [--wait SECONDS] [--world FILE] [--json [--short] [--pretty]] [--library PATH]
//   qzhost identity-request --keys FOLDER [--base-url URL] [--world FILE] [--out FILE] [--library PATH]
//
// Exit status: 0 when the script ran, 1 when it ran but a step failed (a refused action), 2 for bad
// input (an unknown function, wrong arguments, a malformed script or world) or a library that cannot
// be loaded or lacks a symbol.

#include <cctype>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "IdentityRequest.h"
#include "Library.h"
#include "Runner.h"
#include "System.h"

namespace qzhost {
extern const char kDemoScriptJson[];
extern const char kHeaderQZMacCore[];
extern const char kHeaderQZMacCoreSim[];
}

namespace {

const char kUsage[] =
    "usage: qzhost demo [--world FILE] [--json [--short] [--pretty]] [--library PATH]\n"
    "       qzhost run SCRIPT.json [--world FILE] [--json [--short] [--pretty]] [--library PATH]\n"
    "       qzhost functions [--library PATH]\n"
    "       qzhost match [--invited] [--wait SECONDS] [--world FILE] [--json [--short] [--pretty]] [--library PATH]\n"
    "       qzhost identity-request --keys FOLDER [--base-url URL] [--world FILE] [--out FILE] [--library PATH]\n"
    "       qzhost --help\n";

int usage() {
    std::cerr << kUsage;
    return 2;
}

// The library built next to this program.
std::string defaultLibraryPath() {
#ifdef _WIN32
    return qzhost::executableDirectory() + "\\QZMacCore.dll";
#elif defined(__APPLE__)
    return qzhost::executableDirectory() + "/QZMacCore.bundle/Contents/MacOS/QZMacCore";
#else
    return qzhost::executableDirectory() + "/libQZMacCore.so";
#endif
}

// Where the parser stopped and why: "at line L, column C: syntax error ...".
std::string parseErrorPlace(const nlohmann::json::parse_error& e) {
    const std::string what = e.what();
    const size_t at = what.find("at line ");
    return at == std::string::npos ? "at byte " + std::to_string(e.byte) : what.substr(at);
}

// A store value's kind, as the demo reads and writes it: "long", "float", "bool", "string", or ""
// for arrays and objects, which the game's getters do not read.
std::string cloudKind(const nlohmann::ordered_json& value) {
    if (value.is_boolean()) return "bool";
    if (value.is_number_integer() && !(value.is_number_unsigned() && value.get<uint64_t>() > INT64_MAX))
        return "long";
    if (value.is_number()) return "float";
    if (value.is_string()) return "string";
    return "";
}

// A value of the same kind that differs from the one stored.
nlohmann::json changedCloudValue(const nlohmann::ordered_json& value, const std::string& kind,
                                 const char* text) {
    if (kind == "bool") return !value.get<bool>();
    if (kind == "long")
        return value.get<int64_t>() == INT64_MAX ? value.get<int64_t>() - 1 : value.get<int64_t>() + 1;
    if (kind == "float") return value.get<double>() == 1.0 ? 0.5 : 1.0;
    return text;
}

// The store steps for a world that has keys of its own: the demo reads and writes those keys, each with
// the getter and setter of its kind, in place of its own example keys; the change from another machine
// is to the first of them. At most eight keys, for a timeline one can read.
nlohmann::json cloudSteps(const nlohmann::ordered_json& cloud) {
    static const std::map<std::string, std::pair<std::string, std::string>> kCalls = {
        {"long", {"QZCloud_LongForKey", "QZCloud_SetLongForKey"}},
        {"float", {"QZCloud_FloatForKey", "QZCloud_SetFloatForKey"}},
        {"bool", {"QZCloud_BoolForKey", "QZCloud_SetBoolForKey"}},
        {"string", {"QZCloud_StringForKey", "QZCloud_SetStringForKey"}}};
    nlohmann::json steps = nlohmann::json::array();
    steps.push_back({{"call", "QZCloud_InitializeWithGameObjectName"}, {"args", {"CloudStore"}}});
    steps.push_back({{"call", "QZCloud_RetrieveAllCloudKeys"}, {"args", {";"}}});
    std::vector<std::pair<std::string, const nlohmann::ordered_json*>> keys;
    for (auto it = cloud.begin(); it != cloud.end() && keys.size() < 8; ++it) {
        if (!cloudKind(it.value()).empty()) keys.emplace_back(it.key(), &it.value());
    }
    for (const auto& [key, value] : keys) {
        const std::string kind = cloudKind(*value);
        steps.push_back({{"call", kCalls.at(kind).first}, {"args", {key}}});
        steps.push_back({{"call", kCalls.at(kind).second},
                         {"args", {changedCloudValue(*value, kind, "written by the demo"), key}}});
        steps.push_back({{"call", kCalls.at(kind).first}, {"args", {key}}});
    }
    steps.push_back({{"call", "QZCloud_Synchronize"}});
    if (!keys.empty()) {
        const auto& [key, value] = keys.front();
        const std::string kind = cloudKind(*value);
        // Another machine writes the world's first key back as it was, so the change shows.
        steps.push_back({{"say", "A change made on the player's other machine"}});
        steps.push_back({{"act",
                          {{"action", "changeCloudExternally"},
                           {"values",
                            {{key, kind == "string" ? nlohmann::json("written on another machine")
                                                    : nlohmann::json(*value)}}},
                           {"reason", 0}}}});
        steps.push_back({{"call", kCalls.at(kind).first}, {"args", {key}}});
    }
    return steps;
}

// The demo's store steps run from its "The iCloud key-value store" title to its "The review prompt"
// title: they become the world's own when it has keys.
void replaceCloudSteps(nlohmann::json& steps, const nlohmann::ordered_json& cloud) {
    auto title = [&](const char* text) {
        for (size_t i = 0; i < steps.size(); ++i) {
            if (steps[i].contains("say") && steps[i]["say"] == text) return i;
        }
        return steps.size();
    };
    const size_t from = title("The iCloud key-value store");
    const size_t to = title("The review prompt");
    if (from >= to || to == steps.size()) return;
    nlohmann::json replaced = nlohmann::json::array();
    for (size_t i = 0; i <= from; ++i) replaced.push_back(steps[i]);
    for (const auto& step : cloudSteps(cloud)) replaced.push_back(step);
    for (size_t i = to; i < steps.size(); ++i) replaced.push_back(steps[i]);
    steps = std::move(replaced);
}

// The demo plays the world it is given: its leaderboard is the world's first recurring one (the
// previous occurrence needs one), else its first; the IDs, other players and achievement it names are
// the world's. What the world lacks leaves a variable unset, and the steps needing it are skipped.
nlohmann::json demoScript(qzhost::Runner& runner) {
    const nlohmann::json world = runner.worldSnapshot();
    auto list = [&](const char* member) {
        return world.is_object() && world.contains(member) && world[member].is_array() ? world[member]
                                                                                    : nlohmann::json::array();
    };
    auto text = [](const nlohmann::json& object, const char* member) {
        return object.is_object() && object.contains(member) && object[member].is_string()
                   ? object[member].get<std::string>()
                   : std::string();
    };
    size_t board = 0;
    std::string ids;
    const nlohmann::json leaderboards = list("leaderboards");
    for (size_t i = leaderboards.size(); i > 0; --i) {
        const auto& l = leaderboards[i - 1];
        if (l.is_object() && l.contains("type") && l["type"] == 1) board = i - 1;
    }
    for (const auto& l : leaderboards) {
        if (!text(l, "id").empty()) ids += (ids.empty() ? "" : "|") + text(l, "id");
    }
    if (!ids.empty()) runner.setVariable("leaderboardIDs", {ids});
    std::string others;
    int named = 0;
    for (const auto& p : list("players")) {
        if (named == 2 || text(p, "gamePlayerID").empty()) continue;
        others += (others.empty() ? "" : ",") + text(p, "gamePlayerID");
        ++named;
    }
    if (!others.empty()) runner.setVariable("otherPlayers", {others});
    const nlohmann::json achievements = list("achievements");
    if (!achievements.empty() && achievements[0].is_string()) {
        runner.setVariable("achievement", {achievements[0].get<std::string>()});
    }
    std::string script = qzhost::kDemoScriptJson;
    const std::string placeholder = "${boards[${board}]}";
    const std::string chosen = "${boards[" + std::to_string(board) + "]}";
    for (size_t at; (at = script.find(placeholder)) != std::string::npos;) script.replace(at, placeholder.size(), chosen);
    nlohmann::json parsed = nlohmann::json::parse(script);
    // The player answers the friends-list question only where the world leaves it on screen: not
    // determined, with the prompt waiting for an answer.
    const nlohmann::json access = world.is_object() ? world.value("friendsAuthorization", nlohmann::json()) : nlohmann::json();
    const bool promptWaits = access.is_object() && access.value("status", "") == "notDetermined" &&
                             access.value("prompt", "") == "wait";
    if (!promptWaits && parsed.contains("steps") && parsed["steps"].is_array()) {
        auto& steps = parsed["steps"];
        for (size_t i = 0; i < steps.size(); ++i) {
            const auto& step = steps[i];
            if (step.is_object() && step.contains("act") && step["act"].value("action", "") == "answerFriendsPrompt") {
                // Its pump goes with it.
                const bool pumpFollows = i + 1 < steps.size() && steps[i + 1] == nlohmann::json{{"pump", true}};
                steps.erase(steps.begin() + static_cast<std::ptrdiff_t>(i),
                            steps.begin() + static_cast<std::ptrdiff_t>(i + (pumpFollows ? 2 : 1)));
                break;
            }
        }
    }
    const nlohmann::ordered_json ordered = runner.orderedWorldSnapshot();
    if (ordered.is_object() && ordered.contains("cloud") && ordered["cloud"].is_object() &&
        !ordered["cloud"].empty()) {
        replaceCloudSteps(parsed["steps"], ordered["cloud"]);
    }
    return parsed;
}

// Each exported function's declaration in the headers, by name, on one line: "QZ_EXPORT" and the
// header's line breaks and comments left out.
std::map<std::string, std::string> declarations() {
    std::map<std::string, std::string> found;
    for (const char* header : {qzhost::kHeaderQZMacCore, qzhost::kHeaderQZMacCoreSim}) {
        const std::string text = header;
        const std::string mark = "QZ_EXPORT ";
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
            const size_t end = text.find(';', at);
            const size_t open = text.find('(', at);
            if (end == std::string::npos || open == std::string::npos || open > end) continue;
            std::string declaration;
            bool space = false;
            for (size_t i = at + mark.size(); i < end; ++i) {
                const char c = text[i];
                if (c == '/' && i + 1 < end && text[i + 1] == '*') {  // a comment inside the declaration
                    const size_t close = text.find("*/", i + 2);
                    i = close == std::string::npos ? end : close + 1;
                    continue;
                }
                if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
                    space = !declaration.empty();
                    continue;
                }
                if (space && c != ')' && declaration.back() != '(') declaration += ' ';
                space = false;
                declaration += c;
            }
            size_t nameEnd = declaration.find('(');
            while (nameEnd > 0 && declaration[nameEnd - 1] == ' ') --nameEnd;
            size_t nameStart = nameEnd;
            while (nameStart > 0 && (std::isalnum(static_cast<unsigned char>(declaration[nameStart - 1])) ||
                                     declaration[nameStart - 1] == '_')) {
                --nameStart;
            }
            found[declaration.substr(nameStart, nameEnd - nameStart)] = declaration + ";";
        }
    }
    return found;
}

int fail(const std::string& message) {
    std::cerr << "qzhost: " << message << "\n";
    return 2;
}

}  // namespace

// Arguments as UTF-8 on every system.
int run(const std::vector<std::string>& argv) {
    const int argc = static_cast<int>(argv.size());
    qzhost::useBinaryOutput();
    if (argc < 2) return usage();
    std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << kUsage;
        return 0;
    }
    if (command == "identity-request")
        return qzhost::identityRequest(std::vector<std::string>(argv.begin() + 2, argv.end()), defaultLibraryPath());
    std::string script;
    std::string world;
    std::string library = defaultLibraryPath();
    bool json = false;
    bool shortTexts = false;
    bool pretty = false;
    bool invited = false;
    double waitSeconds = 0;
    int i = 2;
    if (command == "run") {
        if (argc < 3) return usage();
        script = argv[2];
        i = 3;
    } else if (command != "demo" && command != "functions" && command != "match") {
        std::cerr << "qzhost: unknown command \"" << command << "\""
                  << qzhost::didYouMean(command, {"demo", "run", "functions", "match", "--help"}) << "\n";
        return usage();
    }
    for (; i < argc; ++i) {
        std::string option = argv[i];
        if (option == "--json") {
            json = true;
        } else if (option == "--short") {
            shortTexts = true;
        } else if (option == "--pretty") {
            pretty = true;
        } else if (command == "match" && option == "--invited") {
            invited = true;
        } else if (command == "match" && option == "--wait" && i + 1 < argc) {
            char* end = nullptr;
            const std::string given = argv[++i];
            waitSeconds = std::strtod(given.c_str(), &end);
            if (given.empty() || *end != '\0' || !(waitSeconds >= 0)) {
                std::cerr << "qzhost: --wait needs seconds (0: no limit), not \"" << given << "\"\n";
                return usage();
            }
        } else if ((option == "--world" || option == "--library") && i + 1 < argc) {
            (option == "--world" ? world : library) = argv[++i];
        } else {
            if (option == "--world" || option == "--library") {
                std::cerr << "qzhost: " << option << " needs a value\n";
            } else {
                std::cerr << "qzhost: unknown option \"" << option << "\""
                          << qzhost::didYouMean(option, {"--world", "--json", "--short", "--pretty", "--library"})
                          << "\n";
            }
            return usage();
        }
    }

    qzhost::Library lib;
    std::string error;
    if (!lib.open(library, error)) return fail(error);

    if (command == "functions") {
        int missing = 0;
        const auto declared = declarations();
        for (const auto& f : qzhost::knownFunctions()) {
            bool present = lib.symbol(f.name) != nullptr;
            missing += present ? 0 : 1;
            const auto d = declared.find(f.name);
            std::cout << (present ? "  " : "! ") << (d != declared.end() ? d->second : std::string(f.name)) << "\n";
        }
        // The callback types the declarations name, from the header too.
        const std::string header = qzhost::kHeaderQZMacCore;
        for (size_t at = header.find("typedef void (*"); at != std::string::npos; at = header.find("typedef void (*", at + 1)) {
            const size_t end = header.find(';', at);
            if (end == std::string::npos) break;
            std::string typedefText;
            for (size_t i = at; i <= end; ++i) {
                const char c = header[i] == '\n' ? ' ' : header[i];
                if (c == ' ' && (typedefText.empty() || typedefText.back() == ' ')) continue;
                typedefText += c;
            }
            std::cout << "  " << typedefText << "\n";
        }
        if (missing > 0) return fail(std::to_string(missing) + " functions missing from " + library);
        return 0;
    }

    nlohmann::json parsed;
    if (command == "match") {
        // An echo opponent for a game on this machine: its own player, and other games allowed.
        qzhost::Runner runner(lib, json, shortTexts);
        runner.setPretty(pretty);
        if (!runner.attach(error)) return fail(error);
        if (!world.empty() && !runner.loadWorldFile(world, error)) return fail(error);
        if (world.empty()) {
            const nlohmann::json echoWorld = {
                {"localPlayer", {{"gamePlayerID", "A:_echo"}, {"displayName", "Echo"}}},
                {"matchmaking", {{"otherGames", true}}}};
            if (!runner.run(nlohmann::json{{"world", echoWorld}, {"steps", nlohmann::json::array()}}, error))
                return fail(error);
        }
        const int status = runner.echoOpponent(invited, waitSeconds, error);
        if (status == 2) return fail(error);
        runner.printSummary();
        return status;
    }
    if (command != "demo") {
        std::string text;
        if (!qzhost::readFile(script, text)) return fail("cannot read the script " + script);
        try {
            parsed = nlohmann::json::parse(text);
        } catch (const nlohmann::json::parse_error& e) {
            return fail(script + ": not valid JSON " + parseErrorPlace(e));
        }
    }
    const bool scriptHasWorld = parsed.is_object() && parsed.contains("world");
    if (scriptHasWorld && !world.empty()) {
        // The command line wins, and says so: a script's world silently replacing --world (or the
        // other way round) would run a game on a world nobody chose.
        std::cerr << "qzhost: --world " << world << " replaces the world of " << script << "\n";
        parsed.erase("world");
    }

    qzhost::Runner runner(lib, json, shortTexts);
    runner.setPretty(pretty);
    if (command == "run") runner.setScriptFolder(qzhost::folderOf(script));
    if (command == "demo") {
        runner.skipStepsMissingValues({{"me", "the local player is not signed in"},
                                       {"boards", "no leaderboard was loaded"},
                                       {"leaderboardIDs", "the world has no leaderboards"},
                                       {"friends", "the friends' scope gave no second entry"},
                                       {"previous", "the leaderboard has no previous occurrence"},
                                       {"otherPlayers", "the world has no other players"},
                                       {"achievement", "the world has no achievements"}});
    }
    if (!runner.attach(error)) return fail(error);
    if (!world.empty() && !runner.loadWorldFile(world, error)) return fail(error);
    if (command == "demo") parsed = demoScript(runner);
    if (!runner.run(parsed, error)) {
        std::cout.flush();
        return fail((command == "demo" ? std::string("demo") : script) + ": " + error);
    }
    runner.printSummary();
    // The demo plays whatever world it is given: what the world refuses is shown, not a failure.
    if (command == "run" && !runner.failedSteps().empty()) {
        // Steps that ran but could not do what they asked: status 1, apart from bad input's 2.
        std::string steps;
        for (size_t n : runner.failedSteps()) steps += (steps.empty() ? "" : ", ") + std::to_string(n);
        std::cout.flush();
        std::cerr << "qzhost: " << (command == "demo" ? std::string("demo") : script) << ": "
                  << runner.failedSteps().size() << (runner.failedSteps().size() == 1 ? " step" : " steps")
                  << " failed (" << (runner.failedSteps().size() == 1 ? "step " : "steps ") << steps << ")\n";
        return 1;
    }
    return 0;
}

#ifdef _WIN32
// The wide-character entry point: the narrow argv of Windows is in the ANSI code page, which cannot
// hold every character of a path.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(qzhost::narrow(argv[i]));
    return run(arguments);
}
#else
int main(int argc, char** argv) {
    return run(std::vector<std::string>(argv, argv + argc));
}
#endif
