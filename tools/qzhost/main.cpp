// qzhost: loads the plug-in the way a game does (dlopen, or LoadLibrary on Windows; symbols by name,
// callbacks on every channel, every returned string freed) and prints a timeline of what crosses the
// boundary.
//
//   qzhost demo [--world FILE] [--json] [--library PATH]
//   qzhost run SCRIPT.json [--world FILE] [--json [--short]] [--library PATH]
//   qzhost functions [--library PATH]
//
// Exit status: 0 when the script ran, 2 for bad input (an unknown function, wrong arguments, a
// malformed script or world) or a library that cannot be loaded or lacks a symbol.

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Library.h"
#include "Runner.h"
#include "System.h"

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
#ifdef _WIN32
    return qzhost::executableDirectory() + "\\QZMacCore.dll";
#elif defined(__APPLE__)
    return qzhost::executableDirectory() + "/QZMacCore.bundle/Contents/MacOS/QZMacCore";
#else
    return qzhost::executableDirectory() + "/libQZMacCore.so";
#endif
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
        std::string text;
        if (!qzhost::readFile(script, text)) return fail("cannot read the script " + script);
        parsed = nlohmann::json::parse(text, nullptr, false);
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
