// qzhost: loads the plug-in the way a game does (dlopen, symbols by name, callbacks on every channel,
// every returned string freed) and prints a timeline of what crosses the boundary.
//
//   qzhost demo [--world FILE] [--json] [--library PATH]
//   qzhost run SCRIPT.json [--world FILE] [--json [--short]] [--library PATH]
//   qzhost functions [--library PATH]
//
// Exit status: 0 when the script ran, 2 for bad input (an unknown function, wrong arguments, a
// malformed script or world) or a library that cannot be loaded or lacks a symbol.

#include <unistd.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "Library.h"
#include "Runner.h"

namespace qzhost {
extern const char kDemoScriptJson[];
}

namespace {

int usage() {
    std::cerr << "usage: qzhost demo [--world FILE] [--json] [--library PATH]\n"
                 "       qzhost run SCRIPT.json [--world FILE] [--json [--short]] [--library PATH]\n"
                 "       qzhost functions [--library PATH]\n";
    return 2;
}

// The library built next to this program.
std::string defaultLibraryPath() {
    char self[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return "libQZMacCore.so";
    self[n] = '\0';
    std::string path(self);
    size_t slash = path.rfind('/');
    return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/libQZMacCore.so";
}

int fail(const std::string& message) {
    std::cerr << "qzhost: " << message << "\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    std::string command = argv[1];
    std::string script;
    std::string world;
    std::string library = defaultLibraryPath();
    bool json = false;
    bool shortTexts = false;
    int i = 2;
    if (command == "run") {
        if (argc < 3) return usage();
        script = argv[2];
        i = 3;
    } else if (command != "demo" && command != "functions") {
        return usage();
    }
    for (; i < argc; ++i) {
        std::string option = argv[i];
        if (option == "--json") {
            json = true;
        } else if (option == "--short") {
            shortTexts = true;
        } else if ((option == "--world" || option == "--library") && i + 1 < argc) {
            (option == "--world" ? world : library) = argv[++i];
        } else {
            return usage();
        }
    }

    qzhost::Library lib;
    std::string error;
    if (!lib.open(library, error)) return fail(error);

    if (command == "functions") {
        int missing = 0;
        for (const auto& f : qzhost::knownFunctions()) {
            bool present = lib.symbol(f.name) != nullptr;
            missing += present ? 0 : 1;
            std::cout << (present ? "  " : "! ") << f.name << "\n";
        }
        if (missing > 0) return fail(std::to_string(missing) + " functions missing from " + library);
        return 0;
    }

    nlohmann::json parsed;
    if (command == "demo") {
        parsed = nlohmann::json::parse(qzhost::kDemoScriptJson);
    } else {
        std::ifstream in(script);
        if (!in) return fail("cannot read the script " + script);
        std::stringstream text;
        text << in.rdbuf();
        parsed = nlohmann::json::parse(text.str(), nullptr, false);
        if (parsed.is_discarded()) return fail(script + ": not valid JSON");
    }

    qzhost::Runner runner(lib, json, shortTexts);
    if (!runner.attach(error)) return fail(error);
    if (!world.empty() && !runner.loadWorldFile(world, error)) return fail(error);
    if (!runner.run(parsed, error)) {
        std::cout.flush();
        return fail((command == "demo" ? std::string("demo") : script) + ": " + error);
    }
    runner.printSummary();
    return 0;
}
