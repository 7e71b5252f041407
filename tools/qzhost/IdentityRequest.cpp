#include "IdentityRequest.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "Library.h"
#include "QZMacCoreSim.h"
#include "System.h"
#include "platform/Base64.h"

namespace qzhost {

namespace {

const char kName[] = "qzhost: identity-request: ";

int usage(const std::string& message) {
    std::cerr << kName << message << "\nusage: qzhost identity-request --keys FOLDER [--base-url URL] "
              << "[--world FILE] [--out FILE] [--library PATH]\n";
    return 2;
}

int failed(const std::string& message) {
    std::cerr << kName << message << "\n";
    return 1;
}

void ignoreEvent(const char*, const char*) {}
void ignoreLine(const char*) {}

// The plug-in's functions this command calls, by name, as a game finds them.
struct Plugin {
    explicit Plugin(const Library& library) : m_library(library) {}

    template <class F>
    F* find(const char* name) {
        void* symbol = m_library.symbol(name);
        if (symbol == nullptr) missing += (missing.empty() ? "" : ", ") + std::string(name);
        return reinterpret_cast<F*>(symbol);
    }

    const Library& m_library;
    std::string missing;
    decltype(&QZSim_LoadWorld) loadWorld = find<decltype(QZSim_LoadWorld)>("QZSim_LoadWorld");
    decltype(&QZSim_LastError) lastError = find<decltype(QZSim_LastError)>("QZSim_LastError");
    decltype(&QZSim_Snapshot) snapshot = find<decltype(QZSim_Snapshot)>("QZSim_Snapshot");
    decltype(&QZSim_Pump) pump = find<decltype(QZSim_Pump)>("QZSim_Pump");
    decltype(&QZSim_Act) act = find<decltype(QZSim_Act)>("QZSim_Act");
    decltype(&QZSim_SetLogSink) setLogSink = find<decltype(QZSim_SetLogSink)>("QZSim_SetLogSink");
    decltype(&QZSim_SetPublicKeyLocation) setPublicKeyLocation =
        find<decltype(QZSim_SetPublicKeyLocation)>("QZSim_SetPublicKeyLocation");
    decltype(&Unity_InitialiseGameCenterLocalPlayer) initialiseLocalPlayer =
        find<decltype(Unity_InitialiseGameCenterLocalPlayer)>("Unity_InitialiseGameCenterLocalPlayer");
    decltype(&Unity_RegisterAuthenticateHandler) registerAuthenticateHandler =
        find<decltype(Unity_RegisterAuthenticateHandler)>("Unity_RegisterAuthenticateHandler");
    decltype(&QZIsLoggedIn) isLoggedIn = find<decltype(QZIsLoggedIn)>("QZIsLoggedIn");
    decltype(&QZLoginInitialise) loginInitialise = find<decltype(QZLoginInitialise)>("QZLoginInitialise");
    decltype(&QZIsLoginBusy) isLoginBusy = find<decltype(QZIsLoginBusy)>("QZIsLoginBusy");
    decltype(&QZGetAuthenticationData) authenticationData =
        find<decltype(QZGetAuthenticationData)>("QZGetAuthenticationData");
    decltype(&QZGetAccountId) accountId = find<decltype(QZGetAccountId)>("QZGetAccountId");
    decltype(&QZFree) release = find<decltype(QZFree)>("QZFree");

    // A heap text the plug-in handed over, taken and freed.
    std::optional<std::string> take(char* text) {
        if (text == nullptr) return std::nullopt;
        std::string copy = text;
        release(text);
        return copy;
    }

    nlohmann::json world() {
        const std::optional<std::string> text = take(snapshot());
        return text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
    }
};

std::string member(const nlohmann::json& object, const char* first, const char* second) {
    if (!object.is_object() || !object.contains(first) || !object[first].is_object()) return {};
    const nlohmann::json& inner = object[first];
    return inner.contains(second) && inner[second].is_string() ? inner[second].get<std::string>() : "";
}

// Whether a version "major.minor[.patch]" is older than the one given.
bool olderThan(const std::string& version, int major, int minor, int patch) {
    int parts[3] = {0, 0, 0};
    std::istringstream in(version);
    for (int& part : parts) {
        if (!(in >> part)) break;
        if (in.peek() == '.') in.get();
    }
    if (parts[0] != major) return parts[0] < major;
    if (parts[1] != minor) return parts[1] < minor;
    return parts[2] < patch;
}

bool writeText(const std::string& path, const std::string& text) {
#ifdef _WIN32
    FILE* file = _wfopen(widen(path).c_str(), L"wb");
#else
    FILE* file = std::fopen(path.c_str(), "wb");
#endif
    if (file == nullptr) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

std::string shellQuoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

}  // namespace

int identityRequest(const std::vector<std::string>& arguments, const std::string& defaultLibrary) {
    std::string keys, baseURL, world, out, library = defaultLibrary;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        std::string* value = option == "--keys"       ? &keys
                             : option == "--base-url" ? &baseURL
                             : option == "--world"    ? &world
                             : option == "--out"      ? &out
                             : option == "--library"  ? &library
                                                      : nullptr;
        if (value == nullptr) return usage("unknown option " + option);
        if (i + 1 == arguments.size()) return usage(option + " needs a value");
        *value = arguments[++i];
    }
    // Without a folder of its own the certificate would go with the process, and the request would name
    // a file nobody can read.
    if (keys.empty()) return usage("--keys FOLDER is required: the certificate and test authority go there");

    Library lib;
    std::string error;
    if (!lib.open(library, error)) return usage(error);
    Plugin plugin(lib);
    if (!plugin.missing.empty()) return usage(library + " lacks " + plugin.missing);

    // The outcome is said once, in this command's words: the platform's own lines would repeat it.
    plugin.setLogSink(&ignoreLine);
    if (!world.empty()) {
        std::string text;
        if (!readFile(world, text)) return usage("cannot read the world file " + world);
        if (!plugin.loadWorld(text.c_str())) return usage(world + ": " + plugin.lastError());
    }
    if (!plugin.setPublicKeyLocation(keys.c_str(), baseURL.empty() ? nullptr : baseURL.c_str()))
        return usage(plugin.lastError());

    // Sign-in as a game starts it; a sign-in that waits for the player's view is completed as the
    // player would.
    plugin.initialiseLocalPlayer(&ignoreEvent, "|");
    plugin.registerAuthenticateHandler();
    plugin.pump();
    if (!plugin.isLoggedIn()) {
        const nlohmann::json state = plugin.world();
        const bool waiting =
            state.is_object() && state.contains("localPlayer") && state["localPlayer"].is_object() &&
            state["localPlayer"].contains("signInPending") && state["localPlayer"]["signInPending"] == true;
        if (waiting) {
            plugin.act(R"({"action": "completeSignIn"})");
            plugin.pump();
        }
    }
    if (!plugin.isLoggedIn()) return failed("the world's local player did not sign in");

    plugin.loginInitialise(0, 0);
    plugin.pump();
    if (plugin.isLoginBusy()) return failed("the platform did not answer the identity-verification request");
    AuthenticationData* data = plugin.authenticationData();
    if (data == nullptr) return failed("the plug-in gave no identity-verification record");
    if (std::optional<std::string> description = plugin.take(data->errorDescription)) {
        data->errorDescription = nullptr;
        return failed("the platform answered with an error: " + *description);
    }
    const std::string url = plugin.take(data->publicKeyUrl).value_or("");
    data->publicKeyUrl = nullptr;
    if (data->signature == nullptr || data->signatureLength <= 0)
        return failed("the platform answered without a signature");
    bool signedForReal = false;
    for (int32_t i = 0; i < data->signatureLength; ++i)
        signedForReal = signedForReal || data->signature[i] != 0;
    if (!signedForReal)
        return failed("this build of the plug-in does not sign (no OpenSSL): its placeholder never verifies");

    // The player ID the signature covers: the team player ID the account ID is without useGamePlayerID,
    // or, for the older request before macOS 10.15.5, the legacy player ID.
    const nlohmann::json state = plugin.world();
    std::string playerID = plugin.take(plugin.accountId()).value_or("");
    const bool olderRequest = state.is_object() && state.contains("systemVersion") &&
                              state["systemVersion"].is_string() &&
                              olderThan(state["systemVersion"].get<std::string>(), 10, 15, 5);
    if (olderRequest) playerID = member(state, "localPlayer", "playerID");
    const std::string bundleID = member(state, "system", "bundleIdentifier");

    nlohmann::ordered_json request;
    request["playerID"] = playerID;
    if (!bundleID.empty()) request["bundleID"] = bundleID;
    request["publicKeyURL"] = url;
    request["signature"] =
        platform::base64Encode(data->signature, static_cast<size_t>(data->signatureLength));
    request["salt"] = platform::base64Encode(data->salt, static_cast<size_t>(data->saltLength));
    request["timestamp"] = data->timestamp;
    std::string text;
    try {
        text = request.dump(2) + "\n";
    } catch (const nlohmann::json::exception&) {
        return usage("the base URL is not UTF-8 text");
    }
    if (out.empty() || out == "-") {
        std::cout << text;
        std::cout.flush();
    } else if (!writeText(out, text)) {
        return usage("cannot write " + out);
    }

    // How a test server checks it: the world's clock, the authority written beside the certificate (a
    // world's own certificate comes with none), and the URL's origin allowed.
    std::string authority = keys + "/authority.pem", ignored;
    if (!readFile(authority, ignored)) authority = "YOUR-AUTHORITY.pem";
    std::string origin = "file://";
    if (url.rfind("file:", 0) != 0) {
        const size_t host = url.find("://");
        origin = host == std::string::npos ? url : url.substr(0, url.find('/', host + 3));
    }
    std::cerr << kName << "the request of " << playerID << (bundleID.empty() ? "" : " for " + bundleID)
              << ", signed at " << data->timestamp << " (the world's clock)"
              << (out.empty() || out == "-" ? "" : ", is in " + out)
              << "; a test server checks it with\n  qzverify"
              << " --bundle-id " << shellQuoted(bundleID.empty() ? "YOUR.BUNDLE.ID" : bundleID)
              << " --trust-roots " << shellQuoted(authority) << " --allow " << origin << " --now "
              << data->timestamp << " " << (out.empty() || out == "-" ? std::string("-") : shellQuoted(out))
              << "\n";
    return 0;
}

}  // namespace qzhost
