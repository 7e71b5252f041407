// qzverify: checks the identity-verification JSON a game sent, for game servers and their tests.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "verify/Verifier.h"

namespace {

// Runs one check from the command line and reports it twice, as a line on standard output and as
// the exit status. Options are first gathered into plain variables, so their order doesn't matter,
// and only then applied to a single verifier, which must be fully set up before it is handed the
// JSON. Bad options, refused settings and an unreadable request file all end through the same
// helper with status 64, before a verdict is printed. Test settings are announced on standard
// error, which keeps standard output to the verdict.
constexpr int kUsage = 64;

const char* const kHelp =
    "usage: qzverify --bundle-id ID [options] [REQUEST.json | -]\n"
    "Checks the identity-verification JSON a game sent (standard input when no file is named) and\n"
    "prints \"valid\" or \"invalid: CHECK: why\"; exits 0 when valid, else with the check's number.\n"
    "  --bundle-id ID        this server's bundle ID (never taken from the request)\n"
    "  --trust-roots PEM     trust only these roots, not the system's (repeatable)\n"
    "  --allow ORIGIN        also allow public-key URLs of scheme://host[:port], .domain hosts or file://\n"
    "  --now MS              the clock, in milliseconds since 1970 (default: the system's)\n"
    "  --max-age MS          the oldest timestamp accepted (default 600000: ten minutes)\n"
    "  --skew MS             how far ahead a timestamp may be (default 60000)\n";

int usage(const std::string& message) {
    std::cerr << "qzverify: " << message << "\n" << kHelp;
    return kUsage;
}

bool number(const char* text, uint64_t& value) {
    // The digits-only test comes first because strtoull alone would skip leading spaces and accept
    // a sign: "-1" would wrap to 18446744073709551615.
    if (text == nullptr || *text == '\0' || std::strspn(text, "0123456789") != std::strlen(text))
        return false;
    // strtoull sets errno on overflow but doesn't clear it on success, so a stale ERANGE would
    // reject a good number. 18446744073709551616 is one too large and returns false.
    errno = 0;
    value = std::strtoull(text, nullptr, 10);
    return errno != ERANGE;
}

}  // namespace

int main(int argc, char** argv) {
    std::string bundleID, input;
    std::vector<std::string> roots, origins;
    // Optional, so that --now 0 is a real setting and differs from leaving the option out.
    std::optional<uint64_t> now;
    uint64_t maxAge = 10 * 60 * 1000, skew = 60 * 1000;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        // Steps past the option's value so that the loop doesn't read it as the next argument. It
        // holds i and value by reference, so it must be called once at most per option.
        const auto needs = [&]() {
            if (value == nullptr) return false;
            ++i;
            return true;
        };
        if (option == "--help" || option == "-h") {
            std::cout << kHelp;
            return 0;
        } else if (option == "--bundle-id") {
            if (!needs()) return usage("--bundle-id needs the server's bundle ID");
            bundleID = value;
        } else if (option == "--trust-roots") {
            if (!needs()) return usage("--trust-roots needs a PEM file");
            roots.push_back(value);
        } else if (option == "--allow") {
            if (!needs()) return usage("--allow needs an origin");
            origins.push_back(value);
        } else if (option == "--now" || option == "--max-age" || option == "--skew") {
            uint64_t parsed = 0;
            // needs() runs first, so number() sees the argument only when there is one.
            if (!needs() || !number(value, parsed)) return usage(option + " needs a count of milliseconds");
            if (option == "--now") now = parsed;
            if (option == "--max-age") maxAge = parsed;
            if (option == "--skew") skew = parsed;
        } else if (option.size() > 1 && option[0] == '-' && option != "-") {
            return usage("unknown option " + option);
        } else if (!input.empty()) {
            // "-" counts as a request too, so "- a.json" is refused.
            return usage("one request at a time");
        } else {
            input = option;
        }
    }
    // Also catches an ID given as an empty string.
    if (bundleID.empty())
        return usage("--bundle-id is required: the bundle ID comes from the server, not the request");

    qzverify::Verifier verifier(bundleID);
    std::string error;
    for (const std::string& file : roots) {
        if (!verifier.trustRootsFile(file, error)) return usage(error);
    }
    for (const std::string& origin : origins) {
        if (!verifier.allowOrigin(origin, error)) return usage(error);
    }
    if (!verifier.setWindow(maxAge, skew, error)) return usage(error);
    // The lambda holds its own copy, so each call returns the same time.
    if (now) verifier.setClock([at = *now] { return at; });
    // A test setting is said every time, so that none goes unnoticed in production.
    for (const std::string& note : verifier.departures())
        std::cerr << "qzverify: test setting: " << note << "\n";
    if (now) std::cerr << "qzverify: test setting: the clock fixed at " << *now << " ms\n";

    std::string json;
    if (input.empty() || input == "-") {
        json.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    } else {
        // Binary mode keeps the bytes as stored, with no newline translation.
        std::ifstream file(input, std::ios::binary);
        if (!file) return usage("cannot read " + input);
        json.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    const qzverify::Outcome outcome = verifier.verifyJSON(json);
    if (outcome.result == QZVERIFY_VALID) {
        std::cout << "valid: " << outcome.detail << "\n";
    } else {
        std::cout << "invalid: " << QZVerify_ResultName(outcome.result) << ": " << outcome.detail << "\n";
    }
    return static_cast<int>(outcome.result);
}
