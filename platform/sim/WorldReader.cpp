// Reads world files (docs/world-format.md). Every field is optional; what a world leaves out takes
// the default of a plausible signed-in world. A refusal names the field: `leaderboards[0].entries[2].score:
// expected an integer`.

#include <algorithm>
#include <initializer_list>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ISO8601.h"
#include "platform/sim/Friends.h"
#include "platform/sim/Identity.h"
#include "platform/sim/Json.h"
#include "platform/sim/KeyValueStore.h"
#include "platform/sim/Objects.h"
#include "platform/sim/Sim.h"
#include "platform/sim/Version.h"

namespace platform::sim {

using json = nlohmann::ordered_json;

namespace {

// Inclusive upper bound for either side of an image. The refusal text in readImageSize spells out
// 4096 as well, so the two change together.
constexpr int64_t kMaxImageSide = 4096;
// In seconds, 604800: the length a recurring leaderboard gets when its duration is left out.
constexpr double kWeek = 7 * 24 * 3600;

// The local player of a world that names none: Ann, as the examples know her.
constexpr const char* kDefaultPlayerName = "ann";
constexpr const char* kDefaultPublicKeyURL = "https://static.gc.apple.com/public-key/gc-prod-10.cer";
// World dates count seconds from the start of 2001. Adding these 11323 days of 86400 seconds moves
// such a date to the 1970 epoch.
constexpr double kSecondsFrom1970To2001 = 978307200;

// The members each object of a world file may have: the reader takes only these, and the suite checks
// docs/world-format.md against them (worldFileMembers), so a new field shows where the document lacks it.
const std::initializer_list<const char*> kRootMembers = {
    "now", "system", "localPlayer", "players", "friends", "leaderboards", "achievements", "cloud", "accessPoint",
    "failures", "friendsAuthorization", "recentPlayers", "challengeableFriends", "iCloud", "savedGames",
    "matchmaking"};
// These names go through allowOnly before the members are read, so a new member needs both an
// entry here and code in readMachine. With the code alone, a world file that uses the member would
// be refused.
const std::initializer_list<const char*> kSystemMembers = {
    "version", "bundleIdentifier", "bundleVersion", "localeIdentifier", "countryCode", "preferredLanguages",
    "mainWindow", "ubiquityContainer", "keyValueStoreEntitlement", "keyValueStoreKeyLimit",
    "friendListUsageDescription"};
const std::initializer_list<const char*> kMainWindowMembers = {"frame", "contentViewController"};
const std::initializer_list<const char*> kLocalPlayerMembers = {
    "gamePlayerID", "teamPlayerID", "playerID", "alias", "displayName", "photo", "authenticated", "signIn",
    "signInError", "underage", "multiplayerGamingRestricted", "personalizedCommunicationRestricted",
    "identityVerification"};
// readIdentity checks against the whole list but reads only the first five. The signingKey,
// certificate and shareKeyPairs members are taken by readLocalPlayer, which turns them into the
// world's signer.
const std::initializer_list<const char*> kIdentityMembers = {"publicKeyURL", "signature", "salt", "timestamp",
                                                             "error", "signingKey", "certificate",
                                                             "shareKeyPairs"};
const std::initializer_list<const char*> kPlayerMembers = {"gamePlayerID", "teamPlayerID", "playerID",
                                                           "alias", "displayName", "photo"};
// startDate, nextStartDate and entries describe the current occurrence; the earlier ones carry the
// same three names inside previousOccurrences.
const std::initializer_list<const char*> kLeaderboardMembers = {
    "id", "title", "type", "groupIdentifier", "startDate", "nextStartDate", "duration", "image", "entries",
    "previousOccurrences"};
const std::initializer_list<const char*> kEntryMembers = {"player", "score", "context", "date", "formattedScore"};
const std::initializer_list<const char*> kOccurrenceMembers = {"startDate", "nextStartDate", "entries"};
const std::initializer_list<const char*> kAccessPointMembers = {"frame", "active", "location", "showHighlights"};
const std::initializer_list<const char*> kSizeMembers = {"width", "height"};

// A null pointer counts as an object without members, which lets the local player code run
// unchanged when the world has no localPlayer. A member that is present but null still counts as
// there, and the defaults rely on that to tell "left out" from "none".
bool has(const json* object, const char* name) { return object && object->contains(name); }

// ASCII only, whatever locale the host has set.
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
char asciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char asciiLowerChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string asciiLower(std::string text) {
    for (char& c : text) c = asciiLowerChar(c);
    return text;
}

// Searching backwards from position 0 can only match at the very start, so a prefix further inside
// the text is left alone: "A:_bob" without "A:_" is "bob", while "xA:_bob" stays whole.
std::string withoutPrefix(const std::string& text, std::string_view prefix) {
    return text.rfind(prefix, 0) == 0 ? text.substr(prefix.size()) : text;
}

// A URL path segment: unreserved characters as they are, every other byte percent-encoded.
std::string pathSegment(std::string_view text) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        // A char may be signed, and a byte from 0x80 up would then give a negative index into
        // kHex. Through unsigned char, the two UTF-8 bytes of "é" come out as %C3%A9. A slash
        // becomes %2F, so a name cannot add a path segment of its own.
        const auto byte = static_cast<unsigned char>(c);
        if (isAsciiLetter(c) || isAsciiDigit(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out;
}

// The locale identifier without its keywords ("en_GB@calendar=japanese" -> "en_GB"), split in parts.
std::vector<std::string> localeParts(const std::string& identifier) {
    std::vector<std::string> parts;
    std::string part;
    // Without an "@", find gives npos and substr keeps the whole identifier.
    for (char c : identifier.substr(0, identifier.find('@'))) {
        if (c == '_' || c == '-') {
            parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    // The last part has no separator after it, so it is added here. The result therefore holds at
    // least one element: "en_GB" gives "en" and "GB", and an empty identifier gives one empty
    // part.
    parts.push_back(part);
    return parts;
}

// NSLocaleCountryCode of a locale: its region, two letters or three digits after the language ("fr_CA"
// -> "CA", "zh_Hans_TW" -> "TW", "es_419" -> "419"); none for a language alone ("en").
std::optional<std::string> regionOfLocale(const std::string& identifier) {
    const std::vector<std::string> parts = localeParts(identifier);
    // Starts after the language, because "en" alone would pass the two-letter test and be taken
    // for a region. A script such as "Hans" has four letters and is passed over. The first part
    // that fits wins.
    for (size_t i = 1; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        const bool letters = part.size() == 2 && isAsciiLetter(part[0]) && isAsciiLetter(part[1]);
        const bool digits = part.size() == 3 && std::all_of(part.begin(), part.end(), isAsciiDigit);
        if (letters || digits) {
            std::string region = part;
            // Lower-case input is accepted: "en_gb" gives "GB". Digits pass through asciiUpper
            // unchanged.
            for (char& c : region) c = asciiUpper(c);
            return region;
        }
    }
    return std::nullopt;
}

// The language tag of a locale, as the preferred languages list it ("en_GB" -> "en-GB").
std::string languageOfLocale(const std::string& identifier) {
    std::string tag;
    for (const std::string& part : localeParts(identifier)) {
        // Empty parts come from doubled or trailing separators. Skipping them keeps stray hyphens
        // out of the tag, and an empty identifier yields an empty tag, which readMachine then
        // leaves out of the languages.
        if (part.empty()) continue;
        if (!tag.empty()) tag += '-';
        tag += part;
    }
    return tag;
}

// The length is checked before the elements are read, so the four fixed indexes exist. The origin
// may be negative, while width and height may be zero but not less.
Rect readFrame(const json& value, const std::string& path) {
    if (!value.is_array() || value.size() != 4) fail(path, "expected an array of four numbers [x, y, width, height]");
    double parts[4];
    for (size_t i = 0; i < 4; ++i) parts[i] = readNumber(value[i], indexPath(path, i));
    if (parts[2] < 0 || parts[3] < 0) fail(path, "a width or height must not be negative");
    return {parts[0], parts[1], parts[2], parts[3]};
}

// Null means no image and gives an absent value. An object must carry both width and height, each
// from 1 to kMaxImageSide; neither has a default.
std::optional<ImageSize> readImageSize(const json& value, const std::string& path) {
    if (value.is_null()) return std::nullopt;
    expectObject(value, path);
    allowOnly(value, path, kSizeMembers);
    ImageSize size;
    // Each member name is paired with a pointer to the field it fills, so both go through the same
    // presence and range checks and a refusal names the right one.
    for (auto [name, target] : {std::pair{"width", &size.width}, std::pair{"height", &size.height}}) {
        const std::string at = memberPath(path, name);
        auto member = value.find(name);
        if (member == value.end()) fail(at, "missing");
        *target = readInteger(*member, at);
        if (*target < 1 || *target > kMaxImageSide) fail(at, "expected a size from 1 to 4096 pixels");
    }
    return size;
}

// Only members present in the file are written, so whatever the caller put in info beforehand acts
// as the default. The local player arrives with a 64 by 64 photo, which an explicit null removes;
// the other players arrive with none.
void readPlayerInfo(const json& value, const std::string& path, PlayerInfo& info) {
    readOptionalText(value, path, "gamePlayerID", info.gamePlayerID);
    readOptionalText(value, path, "teamPlayerID", info.teamPlayerID);
    readOptionalText(value, path, "playerID", info.playerID);
    readOptionalText(value, path, "alias", info.alias);
    readOptionalText(value, path, "displayName", info.displayName);
    if (auto photo = value.find("photo"); photo != value.end()) info.photo = readImageSize(*photo, memberPath(path, "photo"));
}

// Works on top of the defaults already in machine, so a member left out keeps its value. The
// exceptions are the country code and the languages, which are derived again at the end when the
// file gives a locale.
void readMachine(const json& value, const std::string& path, Machine& machine) {
    expectObject(value, path);
    allowOnly(value, path, kSystemMembers);
    if (auto version = value.find("version"); version != value.end()) {
        const std::string at = memberPath(path, "version");
        machine.versionText = readText(*version, at);
        // The text is kept as written next to its parsed form. The access point check later
        // compares the parsed version and quotes the text in its message.
        auto parsed = parseSystemVersion(machine.versionText);
        if (!parsed) fail(at, "expected a version like 14.4.0");
        machine.version = *parsed;
    }
    readOptionalText(value, path, "bundleIdentifier", machine.bundleIdentifier);
    readOptionalText(value, path, "bundleVersion", machine.bundleVersion);
    readOptionalText(value, path, "localeIdentifier", machine.localeIdentifier);
    readOptionalText(value, path, "countryCode", machine.countryCode);
    if (auto languages = value.find("preferredLanguages"); languages != value.end()) {
        machine.preferredLanguages = readTextList(*languages, memberPath(path, "preferredLanguages"));
    }
    if (auto window = value.find("mainWindow"); window != value.end()) {
        const std::string at = memberPath(path, "mainWindow");
        // Null says the game has no main window. An object, even an empty one, says there is one,
        // with the default frame and content view controller unless it names others.
        if (window->is_null()) {
            machine.hasMainWindow = false;
        } else {
            expectObject(*window, at);
            allowOnly(*window, at, kMainWindowMembers);
            machine.hasMainWindow = true;
            if (auto frame = window->find("frame"); frame != window->end()) {
                machine.mainWindowFrame = readFrame(*frame, memberPath(at, "frame"));
            }
            if (auto content = window->find("contentViewController"); content != window->end()) {
                machine.hasContentViewController = readBool(*content, memberPath(at, "contentViewController"));
            }
        }
    }
    readOptionalText(value, path, "ubiquityContainer", machine.ubiquityContainer);
    readOptionalBool(value, path, "keyValueStoreEntitlement", machine.keyValueStoreEntitlement);
    readOptionalText(value, path, "friendListUsageDescription", machine.friendListUsageDescription);
    if (auto limit = value.find("keyValueStoreKeyLimit"); limit != value.end()) {
        const std::string at = memberPath(path, "keyValueStoreKeyLimit");
        // The name must match exactly. The limit chosen here decides which keys readCloud accepts,
        // so it has to be set before the cloud is read.
        const std::string name = readText(*limit, at);
        if (name == "128 UTF-16") {
            machine.keyValueStoreKeyLimit = KeyValueStoreKeyLimit::UTF16CodeUnits128;
        } else if (name == "64 UTF-8") {
            machine.keyValueStoreKeyLimit = KeyValueStoreKeyLimit::UTF8Bytes64;
        } else {
            fail(at, "expected \"128 UTF-16\" or \"64 UTF-8\"");
        }
    }

    // What the world leaves out of its locale follows from the locale it gives.
    if (has(&value, "localeIdentifier") && machine.localeIdentifier) {
        // Runs after the members have been read, so a value given in the file wins, an explicit
        // null included. A locale "fr_CA" alone gives country "CA" and languages "fr-CA". A locale
        // "en" gives no country at all, where the default "GB" would not belong to it.
        if (!has(&value, "countryCode")) machine.countryCode = regionOfLocale(*machine.localeIdentifier);
        if (!has(&value, "preferredLanguages")) {
            const std::string language = languageOfLocale(*machine.localeIdentifier);
            // The list still holds the default "en-GB" here; without the clear, the derived
            // language would only be added behind it.
            machine.preferredLanguages.clear();
            if (!language.empty()) machine.preferredLanguages.push_back(language);
        }
    }
}

// The default iCloud container as the file manager names it: the bundle's container
// (iCloud.<bundle identifier>, dots as tildes) in the user's Mobile Documents, the user's home folder
// named after the local player's alias. None without a bundle identifier: no container to be entitled to.
std::optional<std::string> defaultUbiquityContainer(const Machine& machine, const PlayerInfo& localPlayer) {
    if (!machine.bundleIdentifier || machine.bundleIdentifier->empty()) return std::nullopt;
    std::string container = "iCloud~" + *machine.bundleIdentifier;
    // The replacement runs over the joined name: "com.example.game" becomes
    // "iCloud~com~example~game". pathSegment leaves tildes as they are, so they survive into the
    // URL.
    std::replace(container.begin(), container.end(), '.', '~');
    // An alias that is absent or empty falls back to "user", since an empty one would leave a
    // doubled slash in the path. An alias "mary jane" gives the folder "mary%20jane".
    const std::string user = localPlayer.alias && !localPlayer.alias->empty() ? *localPlayer.alias : "user";
    return "file:///Users/" + pathSegment(user) + "/Library/Mobile%20Documents/" + pathSegment(container) + "/";
}

// The identity comes in by value, filled with the defaults made from the player's name, and goes
// back with the file's members laid over them. Only what the file names changes.
IdentityVerification readIdentity(const json& value, const std::string& path, IdentityVerification identity) {
    expectObject(value, path);
    allowOnly(value, path, kIdentityMembers);
    // Any one of these four makes the whole answer fixed, and the others then keep their defaults:
    // a world that gives just a salt answers with that salt and the default URL, signature and
    // timestamp. An error or a signing key alone does not set the flag.
    for (const char* member : {"publicKeyURL", "signature", "salt", "timestamp"}) {
        if (value.contains(member)) identity.fixed = true;
    }
    readOptionalText(value, path, "publicKeyURL", identity.publicKeyURL);
    if (auto signature = value.find("signature"); signature != value.end()) {
        identity.signature = readBase64(*signature, memberPath(path, "signature"));
    }
    if (auto salt = value.find("salt"); salt != value.end()) identity.salt = readBase64(*salt, memberPath(path, "salt"));
    if (auto timestamp = value.find("timestamp"); timestamp != value.end()) {
        identity.timestamp = readUnsigned(*timestamp, memberPath(path, "timestamp"));
    }
    if (auto error = value.find("error"); error != value.end()) {
        // A null error is the same as none: both requests answer normally.
        identity.error = error->is_null() ? nullptr : readError(*error, memberPath(path, "error"));
    }
    return identity;
}

SignInMode readSignInMode(const json& value, const std::string& path) {
    const std::string mode = readText(value, path);
    if (mode == "silent") return SignInMode::Silent;
    if (mode == "viewController") return SignInMode::ViewController;
    if (mode == "error") return SignInMode::Error;
    if (mode == "never") return SignInMode::Never;
    // No return follows, so this function depends on fail not coming back. Other readers do too,
    // such as those that dereference an iterator right after refusing its absence.
    fail(path, "expected \"silent\", \"viewController\", \"error\" or \"never\"");
}

// The name a local player's left-out ids and names are made from: the first given of its alias, its
// ids without their usual prefixes and its display name in lower case; Ann's when it gives none.
std::string localPlayerName(const json* value, const PlayerInfo& info) {
    const struct {
        const char* member;
        const std::optional<std::string>* field;
        const char* prefix;
    } sources[] = {{"alias", &info.alias, ""},
                   {"gamePlayerID", &info.gamePlayerID, "A:_"},
                   {"teamPlayerID", &info.teamPlayerID, "T:_"},
                   {"playerID", &info.playerID, "G:"}};
    // The order of the table is the order of preference. A source counts only when the file gives
    // it and it is not null. With "A:_bob" as the only id, the name is "bob", and the player
    // becomes alias "bob", team player ID "T:_bob", player ID "G:bob" and display name "Bob".
    for (const auto& source : sources) {
        if (has(value, source.member) && *source.field) return withoutPrefix(**source.field, source.prefix);
    }
    // Comes last because a display name is the least like an id: it is only put in lower case, and
    // its spaces stay.
    if (has(value, "displayName") && info.displayName) return asciiLower(*info.displayName);
    return kDefaultPlayerName;
}

std::string capitalised(std::string name) {
    if (!name.empty()) name[0] = asciiUpper(name[0]);
    return name;
}

// One byte per char of the text, with no terminating zero. It gives the default signature and salt
// a content that depends on the player's name.
Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Builds the local player in three steps: read what the file gives, derive what it leaves out from
// one name, then create the object and index it. It needs world.now for the timestamp, and it must
// run before anything that refers to players. A null value stands for a world without a
// localPlayer and gives the default one.
void readLocalPlayer(World& world, const json* value) {
    const std::string path = "localPlayer";
    PlayerInfo info;
    info.photo = ImageSize{64, 64};

    SignInMode mode = SignInMode::Silent;
    // Kept optional so that "left out" differs from false: only a missing value follows from the
    // sign-in mode. The same holds for personalized below, which follows from underage.
    std::optional<bool> authenticated;
    bool underage = false, multiplayer = false;
    std::optional<bool> personalized;
    ErrorPtr signInError;
    if (value) {
        expectObject(*value, path);
        allowOnly(*value, path, kLocalPlayerMembers);
        readPlayerInfo(*value, path, info);
        if (auto m = value->find("signIn"); m != value->end()) mode = readSignInMode(*m, memberPath(path, "signIn"));
        if (auto a = value->find("authenticated"); a != value->end()) {
            authenticated = readBool(*a, memberPath(path, "authenticated"));
        }
        readOptionalBool(*value, path, "underage", underage);
        readOptionalBool(*value, path, "multiplayerGamingRestricted", multiplayer);
        if (auto r = value->find("personalizedCommunicationRestricted"); r != value->end()) {
            personalized = readBool(*r, memberPath(path, "personalizedCommunicationRestricted"));
        }
        if (auto e = value->find("signInError"); e != value->end() && !e->is_null()) {
            signInError = readError(*e, memberPath(path, "signInError"));
        }
    }
    // Comparing the optional with false is true only when the file says false. A missing value
    // does not match, so an underage player without the member is accepted and becomes restricted
    // further down.
    if (underage && personalized == false) {
        fail(memberPath(path, "personalizedCommunicationRestricted"),
             "an underage player is always restricted from personalized communication "
             "(isPersonalizedCommunicationRestricted is true whenever isUnderage is)");
    }

    // What is left out follows from what is given, so a world's own player never shows Ann's facts.
    const std::string name = localPlayerName(value, info);
    // These test for the member in the file rather than for a value in info, so an explicit null
    // keeps an id or name absent while an omitted one is filled in.
    if (!has(value, "gamePlayerID")) info.gamePlayerID = "A:_" + name;
    if (!has(value, "teamPlayerID")) info.teamPlayerID = "T:_" + name;
    if (!has(value, "playerID")) info.playerID = "G:" + name;
    if (!has(value, "alias")) info.alias = name;
    if (!has(value, "displayName")) info.displayName = capitalised(name);
    IdentityVerification identity;
    identity.publicKeyURL = kDefaultPublicKeyURL;
    identity.signature = textBytes("signature of the local player " + name);
    identity.salt = textBytes("salt " + name);
    // Signed at the world's clock, in milliseconds since 1970.
    const double milliseconds = std::round((world.now + kSecondsFrom1970To2001) * 1000);
    // For the default clock, 2024-03-06T12:00:00Z, this is 1709726400000. A clock before 1970
    // gives a negative number, which has no defined conversion to an unsigned integer, so it
    // becomes 0.
    identity.timestamp = milliseconds > 0 ? static_cast<uint64_t>(milliseconds) : 0;
    // The plain signer is the starting point; the identityVerification member may replace it below
    // with one that shares key pairs or one built on the world's own key.
    world.identitySigner = std::make_shared<IdentitySigner>();
    if (value && value->contains("identityVerification")) {
        const json& given = value->at("identityVerification");
        const std::string at = memberPath(path, "identityVerification");
        identity = readIdentity(given, at, identity);
        // One without the other is refused whether or not this build can sign, so a world file
        // meets the same rule everywhere.
        if (given.contains("signingKey") != given.contains("certificate")) {
            fail(at, "signingKey and certificate come together: the PEM key and the certificate of its public key");
        }
        bool shareKeyPairs = false;
        readOptionalBool(given, at, "shareKeyPairs", shareKeyPairs);
        // Only a true shareKeyPairs conflicts with a given key; false next to a signingKey is
        // accepted.
        if (shareKeyPairs && given.contains("signingKey")) {
            fail(memberPath(at, "shareKeyPairs"),
                 "a world that gives its signingKey makes no key pairs to share");
        }
        if (shareKeyPairs) world.identitySigner = std::make_shared<IdentitySigner>(true);
        // Where signing is not available the pair is accepted without being parsed, and the signer
        // set above stays. Where it is, a key that cannot be used refuses the world with the
        // reason identityKeyFromPEM filled in.
        if (given.contains("signingKey") && signingAvailable()) {
            std::string reason;
            auto key = identityKeyFromPEM(readText(given.at("signingKey"), memberPath(at, "signingKey")),
                                          readText(given.at("certificate"), memberPath(at, "certificate")), reason);
            if (!key) fail(at, reason);
            world.identitySigner = std::make_shared<IdentitySigner>(std::move(key));
        }
    }

    // The world key is what friends and scores refer to the player by, so there has to be one even
    // when the file sets ids to null. It is the first id present, in this order, and a fixed text
    // when all three are absent.
    const std::string key = info.gamePlayerID   ? *info.gamePlayerID
                            : info.teamPlayerID ? *info.teamPlayerID
                            : info.playerID     ? *info.playerID
                                                : std::string("local-player");
    auto player = std::make_shared<SimLocalPlayer>(world.shared_from_this(), key, info);
    // Signed in unless the world says otherwise; a world whose sign-in takes a step starts signed out.
    player->authenticated = authenticated.value_or(mode == SignInMode::Silent);
    player->signIn = mode;
    player->signInError = signInError;
    player->underage = underage;
    player->multiplayerGamingRestricted = multiplayer;
    // Left out, the restriction follows the underage flag. Together with the refusal above, this
    // means an underage player always ends up restricted.
    player->personalizedCommunicationRestricted = personalized.value_or(underage);
    player->identity = identity;
    world.localPlayer = player;
    // The local player goes into the index before the others, so a clash between its ids and
    // another player's is found, and reported, at that other player in readPlayers.
    world.indexPlayer(player, key, info);
}

// A gamePlayerID is required here, because it becomes the world key. Nothing else is derived,
// unlike for the local player: an alias or photo left out stays absent.
void readPlayers(World& world, const json& value) {
    const std::string path = "players";
    expectArray(value, path);
    for (size_t i = 0; i < value.size(); ++i) {
        const std::string at = indexPath(path, i);
        const json& item = value[i];
        expectObject(item, at);
        allowOnly(item, at, kPlayerMembers);
        auto id = item.find("gamePlayerID");
        if (id == item.end()) fail(memberPath(at, "gamePlayerID"), "missing");
        const std::string key = readText(*id, memberPath(at, "gamePlayerID"));
        PlayerInfo info;
        readPlayerInfo(item, at, info);
        auto player = std::make_shared<SimPlayer>(world.shared_from_this(), key, info);
        std::string taken;
        // Covers all the ids of a player, not just the key, and the local player's as well. In a
        // world with the default local player, another player with the gamePlayerID "A:_ann" is
        // refused.
        if (!world.indexPlayer(player, key, info, &taken)) {
            fail(at, "the id \"" + taken + "\" is already used by another player");
        }
        world.players.push_back(player);
    }
}

// Accepts any id of any player, the local one included, and returns the world key, so that
// references written with different ids of one player compare equal once stored. The key is there
// to dereference because the player was just found in this same world.
std::string readPlayerReference(const World& world, const json& value, const std::string& path) {
    const std::string id = readText(value, path);
    PlayerPtr player = world.findPlayer(id);
    if (!player) fail(path, "no player has the id \"" + id + "\"");
    return *world.keyOfPlayer(player);
}

void readFriends(World& world, const json& value) {
    const std::string path = "friends";
    expectArray(value, path);
    for (size_t i = 0; i < value.size(); ++i) {
        const std::string at = indexPath(path, i);
        const std::string key = readPlayerReference(world, value[i], at);
        if (key == world.localPlayerKey()) fail(at, "the local player is not a friend of itself");
        // The set decides and the list keeps the file's order. A friend named twice, say once by
        // game player ID and once by team player ID, resolves to one key and is kept once without
        // a refusal.
        if (world.friendSet.insert(key).second) world.friends.push_back(key);
    }
}

// Reads the entries of the current occurrence and of earlier ones. A player may appear several
// times: every record is kept in file order, and choosing the best is left to ranking. The players
// and the clock must already be in the world.
std::vector<ScoreRecord> readEntries(const World& world, const json& value, const std::string& path) {
    expectArray(value, path);
    std::vector<ScoreRecord> scores;
    for (size_t i = 0; i < value.size(); ++i) {
        const std::string at = indexPath(path, i);
        const json& item = value[i];
        expectObject(item, at);
        allowOnly(item, at, kEntryMembers);
        ScoreRecord record;
        auto player = item.find("player");
        if (player == item.end()) fail(memberPath(at, "player"), "missing");
        record.player = readPlayerReference(world, *player, memberPath(at, "player"));
        auto score = item.find("score");
        if (score == item.end()) fail(memberPath(at, "score"), "missing");
        record.score = readInteger(*score, memberPath(at, "score"));
        if (auto context = item.find("context"); context != item.end()) {
            record.context = readUnsigned(*context, memberPath(at, "context"));
        }
        // Set first so that an entry without a date counts as made at the world's current time.
        record.date = world.now;
        if (auto date = item.find("date"); date != item.end()) record.date = readDate(*date, memberPath(at, "date"));
        // Left out: the score in decimal, as Game Center shows a leaderboard without a format; null: none.
        record.formattedScore = defaultFormattedScore(record.score);
        readOptionalText(item, at, "formattedScore", record.formattedScore);
        scores.push_back(std::move(record));
    }
    return scores;
}

// A date member: omitted keeps the default, null makes it absent.
void readDateMember(const json& object, const std::string& path, const char* name, OptionalDate& target,
                    bool& given) {
    given = false;
    auto member = object.find(name);
    // Returning before target is touched is what keeps the caller's default.
    if (member == object.end()) return;
    given = true;
    // Null still reports the member as given. The caller needs that, or it would put its default
    // back where the file asked for no date.
    target = member->is_null() ? OptionalDate{} : OptionalDate{readDate(*member, memberPath(path, name))};
}

// Builds each leaderboard completely and checks it before adding it to the world. The type decides
// the rest: a classic one must carry no dates, duration or earlier occurrences, while a recurring
// one gets defaults for whatever it leaves out.
void readLeaderboards(World& world, const json& value) {
    const std::string path = "leaderboards";
    expectArray(value, path);
    for (size_t i = 0; i < value.size(); ++i) {
        const std::string at = indexPath(path, i);
        const json& item = value[i];
        expectObject(item, at);
        allowOnly(item, at, kLeaderboardMembers);
        LeaderboardInfo info;
        auto id = item.find("id");
        if (id == item.end()) fail(memberPath(at, "id"), "missing");
        info.id = readText(*id, memberPath(at, "id"));
        if (world.leaderboardIndex.count(info.id)) fail(memberPath(at, "id"), "another leaderboard has the id \"" + info.id + "\"");
        readOptionalText(item, at, "title", info.title);
        if (auto type = item.find("type"); type != item.end()) {
            info.type = readInteger(*type, memberPath(at, "type"));
            if (info.type != kGKLeaderboardTypeClassic && info.type != kGKLeaderboardTypeRecurring) {
                fail(memberPath(at, "type"),
                     "unknown leaderboard type " + std::to_string(info.type) + " (0 classic, 1 recurring)");
            }
        }
        readOptionalText(item, at, "groupIdentifier", info.groupIdentifier);
        const bool recurring = info.type == kGKLeaderboardTypeRecurring;
        bool durationGiven = false;
        if (auto duration = item.find("duration"); duration != item.end()) {
            durationGiven = true;
            info.duration = readNumber(*duration, memberPath(at, "duration"));
            if (info.duration < 0) fail(memberPath(at, "duration"), "a duration must not be negative");
        }
        bool startGiven = false, nextGiven = false;
        readDateMember(item, at, "startDate", info.current.startDate, startGiven);
        readDateMember(item, at, "nextStartDate", info.current.nextStartDate, nextGiven);
        // The checks look at values, not at presence, so a classic leaderboard may still spell out
        // null dates, a duration of 0 or an empty list of previous occurrences.
        if (!recurring) {
            if (info.current.startDate) fail(memberPath(at, "startDate"), "a classic leaderboard has no start date");
            if (info.current.nextStartDate) {
                fail(memberPath(at, "nextStartDate"), "a classic leaderboard has no next start date");
            }
            if (info.duration != 0) fail(memberPath(at, "duration"), "a classic leaderboard has duration 0");
            if (item.contains("previousOccurrences") && !item["previousOccurrences"].empty()) {
                fail(memberPath(at, "previousOccurrences"), "a classic leaderboard has no previous occurrences");
            }
        } else {
            // With nothing given and the clock at noon on 6 March 2024, the occurrence starts
            // then, lasts 604800 seconds and is followed by the next at noon on 13 March. If
            // startDate is null there is nothing to add the duration to, so the next start stays
            // absent too unless the file gives it.
            if (!durationGiven) info.duration = kWeek;
            if (!startGiven) info.current.startDate = world.now;
            if (!nextGiven && info.current.startDate) info.current.nextStartDate = *info.current.startDate + info.duration;
        }
        if (auto image = item.find("image"); image != item.end()) info.image = readImageSize(*image, memberPath(at, "image"));
        // The counter belongs to the world, so serials differ across all leaderboards, not just
        // within one.
        info.current.serial = world.nextOccurrenceSerial++;
        if (auto entries = item.find("entries"); entries != item.end()) {
            info.current.scores = readEntries(world, *entries, memberPath(at, "entries"));
        }
        if (auto previous = item.find("previousOccurrences"); previous != item.end() && recurring) {
            const std::string listPath = memberPath(at, "previousOccurrences");
            expectArray(*previous, listPath);
            // Carries the start of the occurrence handled last, first the current one, back
            // through the list.
            OptionalDate laterStart = info.current.startDate;
            for (size_t k = 0; k < previous->size(); ++k) {
                const std::string occurrencePath = indexPath(listPath, k);
                const json& occurrenceValue = (*previous)[k];
                expectObject(occurrenceValue, occurrencePath);
                allowOnly(occurrenceValue, occurrencePath, kOccurrenceMembers);
                Occurrence occurrence;
                occurrence.serial = world.nextOccurrenceSerial++;
                // Listed most recent first: each one ends where the later one starts.
                occurrence.nextStartDate = laterStart;
                bool given = false;
                readDateMember(occurrenceValue, occurrencePath, "nextStartDate", occurrence.nextStartDate, nextGiven);
                readDateMember(occurrenceValue, occurrencePath, "startDate", occurrence.startDate, given);
                // Works backwards from the end. With a weekly leaderboard whose current occurrence
                // starts on 6 March 2024, an empty first entry runs from 28 February to 6 March
                // and an empty second one from 21 to 28 February. The end must therefore be
                // settled before this line.
                if (!given && occurrence.nextStartDate) occurrence.startDate = *occurrence.nextStartDate - info.duration;
                if (auto entries = occurrenceValue.find("entries"); entries != occurrenceValue.end()) {
                    occurrence.scores = readEntries(world, *entries, memberPath(occurrencePath, "entries"));
                }
                // Takes the start as it turned out, so a date given in the file shifts all older
                // defaults. A start that is absent ends the chain: the entry after it gets neither
                // date unless it brings its own.
                laterStart = occurrence.startDate;
                info.previous.push_back(std::move(occurrence));
            }
        }
        // The size before the push is the position the leaderboard is about to take. It also has
        // to come before the move, which may empty info.id. A position stays valid when the vector
        // grows, where a pointer would not.
        world.leaderboardIndex.emplace(info.id, world.leaderboards.size());
        world.leaderboards.push_back(std::move(info));
    }
}

// App Store Connect's limits: 100 points per achievement, 1000 for the game.
constexpr int64_t kMaxAchievementPoints = 100;
// The refusal texts in readAchievements repeat this limit and the one above in words, so changing
// a constant means changing its message.
constexpr int64_t kMaxGameAchievementPoints = 1000;

double readPercent(const json& value, const std::string& path) {
    const double percent = readNumber(value, path);
    // Written as a negated range so that NaN is refused as well, since both comparisons are false
    // for it. Both 0 and 100 are accepted.
    if (!(percent >= 0 && percent <= 100)) fail(path, "expected a percentage from 0 to 100");
    return percent;
}

// {"percentComplete", "lastReportedDate", "showsCompletionBanner"}: the local player's kept report.
void readAchievementProgress(World& world, const std::string& id, const json& value, const std::string& path) {
    // Null leaves no record at all, as if nothing was ever reported. An empty object does leave
    // one, at 0 percent and dated at the world's clock.
    if (value.is_null()) return;
    expectObject(value, path);
    allowOnly(value, path, {"percentComplete", "lastReportedDate", "showsCompletionBanner"});
    AchievementProgress progress;
    progress.identifier = id;
    progress.lastReportedDate = world.now;
    if (auto percent = value.find("percentComplete"); percent != value.end()) {
        progress.percentComplete = readPercent(*percent, memberPath(path, "percentComplete"));
    }
    if (auto date = value.find("lastReportedDate"); date != value.end()) {
        progress.lastReportedDate = readDate(*date, memberPath(path, "lastReportedDate"));
    }
    readOptionalBool(value, path, "showsCompletionBanner", progress.showsCompletionBanner);
    world.achievementProgress.push_back(std::move(progress));
}

// An identifier alone, or the achievement with its description, image and the player's progress.
void readAchievements(World& world, const json& value) {
    const std::string path = "achievements";
    expectArray(value, path);
    int64_t totalPoints = 0;
    for (size_t i = 0; i < value.size(); ++i) {
        const std::string at = indexPath(path, i);
        const json& item = value[i];
        AchievementInfo info;
        const json* progress = nullptr;
        // The short form gives only the id: no points, no texts, and no progress, since the
        // pointer stays null.
        if (item.is_string()) {
            info.id = readText(item, at);
        } else {
            expectObject(item, at);
            allowOnly(item, at,
                      {"id", "title", "achievedDescription", "unachievedDescription", "groupIdentifier",
                       "maximumPoints", "hidden", "replayable", "rarityPercent", "releaseState",
                       "activityIdentifier", "activityProperties", "image", "progress"});
            auto id = item.find("id");
            if (id == item.end()) fail(memberPath(at, "id"), "missing");
            info.id = readText(*id, memberPath(at, "id"));
            readOptionalText(item, at, "title", info.title);
            readOptionalText(item, at, "achievedDescription", info.achievedDescription);
            readOptionalText(item, at, "unachievedDescription", info.unachievedDescription);
            readOptionalText(item, at, "groupIdentifier", info.groupIdentifier);
            if (auto points = item.find("maximumPoints"); points != item.end()) {
                const std::string pointsPath = memberPath(at, "maximumPoints");
                info.maximumPoints = readInteger(*points, pointsPath);
                if (info.maximumPoints < 0 || info.maximumPoints > kMaxAchievementPoints) {
                    fail(pointsPath, "expected points from 0 to 100");
                }
            }
            readOptionalBool(item, at, "hidden", info.hidden);
            readOptionalBool(item, at, "replayable", info.replayable);
            // Null is treated like a missing member, so the rarity stays absent instead of
            // becoming 0.
            if (auto rarity = item.find("rarityPercent"); rarity != item.end() && !rarity->is_null()) {
                info.rarityPercent = readPercent(*rarity, memberPath(at, "rarityPercent"));
            }
            if (auto state = item.find("releaseState"); state != item.end()) {
                const std::string statePath = memberPath(at, "releaseState");
                info.releaseState = readInteger(*state, statePath);
                // Relies on the three release states being consecutive numbers, so two comparisons
                // cover them.
                if (info.releaseState < kGKReleaseStateUnknown || info.releaseState > kGKReleaseStatePrereleased) {
                    fail(statePath, "expected 0 (unknown), 1 (released) or 2 (prereleased)");
                }
            }
            readOptionalText(item, at, "activityIdentifier", info.activityIdentifier);
            if (auto properties = item.find("activityProperties"); properties != item.end()) {
                const std::string propertiesPath = memberPath(at, "activityProperties");
                expectObject(*properties, propertiesPath);
                // The ordered JSON type keeps members in the order of the file, and so the
                // properties reach the achievement in that order.
                for (const auto& [key, text] : properties->items()) {
                    info.activityProperties.emplace_back(key, readText(text, memberPath(propertiesPath, key)));
                }
            }
            if (auto image = item.find("image"); image != item.end()) {
                info.image = readImageSize(*image, memberPath(at, "image"));
            }
            // Only remembered here and read after the duplicate and points checks. The pointer
            // refers into the parsed document, which stays alive for the whole loop.
            if (auto found = item.find("progress"); found != item.end()) progress = &*found;
        }
        if (!world.achievementSet.insert(info.id).second) fail(at, "the achievement " + info.id + " is listed twice");
        // Checked as it grows, so the refusal points at the achievement that goes over: with
        // eleven of 100 points each, the tenth brings exactly 1000 and passes, and the eleventh
        // fails.
        totalPoints += info.maximumPoints;
        if (totalPoints > kMaxGameAchievementPoints) fail(at, "more than 1000 points for the game's achievements");
        world.achievements.push_back(info.id);
        // Must come before the next line, which moves info away together with the id passed here.
        // The id list and achievementInfos each get one element per pass, which keeps their
        // positions in step.
        if (progress) readAchievementProgress(world, info.id, *progress, memberPath(at, "progress"));
        world.achievementInfos.push_back(std::move(info));
    }
}

// Keys are checked one by one against the machine's key limit, then the store's own count and byte
// totals are checked once everything is in. A store over its limits exists only until the refusal,
// because a refused world is dropped whole. Reaching a maximum exactly is allowed.
void readCloud(World& world, const json& value) {
    expectObject(value, "cloud");
    for (const auto& [key, item] : value.items()) {
        const std::string at = memberPath("cloud", key);
        if (auto refused = keyRefused(key, world.machine.keyValueStoreKeyLimit)) fail(at, *refused);
        world.store->putExternal(key, readPropertyListValue(item, at));
    }
    // The store's starting content must be one the store could hold.
    if (world.store->count() > kKeyValueStoreMaxKeys) {
        fail("cloud", std::to_string(world.store->count()) + " keys, more than the store's " +
                          std::to_string(kKeyValueStoreMaxKeys));
    }
    if (world.store->bytes() > kKeyValueStoreMaxBytes) {
        fail("cloud", "values of " + std::to_string(world.store->bytes()) + " bytes, more than the store's " +
                          std::to_string(kKeyValueStoreMaxBytes) + " (1 MB)");
    }
}

// Changes the access point that fill already created. The system must have been read before,
// because null is accepted or refused by the machine's version.
void readAccessPoint(World& world, const json& value) {
    const std::string path = "accessPoint";
    if (value.is_null()) {
        if (hasAccessPointClass(world.machine.version)) {
            fail(path, "macOS 11 and later always have the shared access point (GKAccessPoint shared is never nil); "
                       "null is only for a machine before macOS 11, and system.version is " +
                           world.machine.versionText);
        }
        // Leaves the world without a shared access point. The return matters, since everything
        // below goes through this pointer.
        world.accessPoint.reset();
        return;
    }
    expectObject(value, path);
    allowOnly(value, path, kAccessPointMembers);
    if (auto frame = value.find("frame"); frame != value.end()) {
        world.accessPoint->setFrame(readFrame(*frame, memberPath(path, "frame")));
    }
    bool flag = false;
    // The setter runs only when the file has the member, so one left out keeps the state the
    // access point was created with.
    if (value.contains("active")) {
        readOptionalBool(value, path, "active", flag);
        world.accessPoint->setActive(flag);
    }
    if (auto location = value.find("location"); location != value.end()) {
        const int64_t code = readInteger(*location, memberPath(path, "location"));
        if (code < 0 || code > 3) fail(memberPath(path, "location"), "expected a location from 0 to 3");
        world.accessPoint->setLocation(code);
    }
    if (value.contains("showHighlights")) {
        readOptionalBool(value, path, "showHighlights", flag);
        world.accessPoint->setShowHighlights(flag);
    }
}

// Queued in file order, so several failures of one operation are met in the order they are
// written.
void readFailures(World& world, const json& value) {
    const std::string path = "failures";
    expectArray(value, path);
    for (size_t i = 0; i < value.size(); ++i) {
        world.failures.push_back(readFailure(value[i], indexPath(path, i)));
    }
}

// The order of the steps is part of the format. The clock and system come first because later
// defaults use them; the local player comes before the others; and all players come before
// friends, leaderboards and whatever else names them by id. A new section belongs after everything
// it refers to.
void fill(World& world, const json& root) {
    expectObject(root, "world");
    allowOnly(root, "", kRootMembers);
    world.now = parseRFC3339("2024-03-06T12:00:00Z").value_or(0);
    // Replaces the default before anything is dated. Leaderboard starts, score dates, progress
    // reports and the identity timestamp all fall back to this clock.
    if (auto now = root.find("now"); now != root.end()) world.now = readDate(*now, "now");
    if (auto system = root.find("system"); system != root.end()) readMachine(*system, "system", world.machine);

    // Works only because readWorld already holds the world in a shared_ptr; on a world owned any
    // other way shared_from_this throws. The objects made below take this reference.
    auto self = world.shared_from_this();
    world.store = std::make_shared<SimKeyValueStore>(self);
    world.mainWindow =
        std::make_shared<SimWindow>(self, world.machine.mainWindowFrame, world.machine.hasContentViewController);
    world.dialogController = std::make_shared<SimDialogController>(self);
    // Created with a default frame whatever the file says, so readAccessPoint has an object to
    // adjust or to remove.
    world.accessPoint = std::make_shared<SimAccessPoint>(self, Rect{20, 20, 48, 48});

    auto local = root.find("localPlayer");
    readLocalPlayer(world, local == root.end() ? nullptr : &*local);
    auto system = root.find("system");
    // Needs both the bundle identifier and the alias, hence its place after the local player.
    // Testing for the member keeps an explicit null, a game without a container, from being
    // overwritten. Calling contains is enough because readMachine has already refused a system
    // that is not an object.
    if (system == root.end() || !system->contains("ubiquityContainer")) {
        world.machine.ubiquityContainer = defaultUbiquityContainer(world.machine, world.localPlayer->info());
    }
    if (auto players = root.find("players"); players != root.end()) readPlayers(world, *players);
    if (auto friends = root.find("friends"); friends != root.end()) readFriends(world, *friends);
    // Gets the whole root and is called every time, unlike its neighbours, so it looks for its own
    // members. It follows the friends list and the players it can refer to.
    readFriendsFacts(world, root);
    if (auto leaderboards = root.find("leaderboards"); leaderboards != root.end()) readLeaderboards(world, *leaderboards);
    if (auto achievements = root.find("achievements"); achievements != root.end()) readAchievements(world, *achievements);
    if (auto cloud = root.find("cloud"); cloud != root.end()) readCloud(world, *cloud);
    if (auto accessPoint = root.find("accessPoint"); accessPoint != root.end()) readAccessPoint(world, *accessPoint);
    if (auto failures = root.find("failures"); failures != root.end()) readFailures(world, *failures);
    // The iCloud account before its saved games: their default device is this Mac's.
    if (auto iCloud = root.find("iCloud"); iCloud != root.end()) readICloud(world, *iCloud);
    if (auto savedGames = root.find("savedGames"); savedGames != root.end()) readSavedGames(world, *savedGames);
    if (auto matchmaking = root.find("matchmaking"); matchmaking != root.end()) readMatchmaking(world, *matchmaking);
    // A world whose clock is already past an occurrence's end finds that occurrence over.
    world.rollOccurrences();
}

}  // namespace

// The first of each pair is the path of the object in a world file, with "[]" for the elements of
// a list and an empty path for the root. "size" is not a path but the shape shared by photos and
// images. The lists are the very ones the readers check against, so the two cannot drift apart.
std::vector<std::pair<std::string, std::vector<std::string>>> worldFileMembers() {
    auto names = [](std::initializer_list<const char*> list) { return std::vector<std::string>(list.begin(), list.end()); };
    return {{"", names(kRootMembers)},
            {"system", names(kSystemMembers)},
            {"system.mainWindow", names(kMainWindowMembers)},
            {"localPlayer", names(kLocalPlayerMembers)},
            {"localPlayer.identityVerification", names(kIdentityMembers)},
            {"players[]", names(kPlayerMembers)},
            {"leaderboards[]", names(kLeaderboardMembers)},
            {"leaderboards[].entries[]", names(kEntryMembers)},
            {"leaderboards[].previousOccurrences[]", names(kOccurrenceMembers)},
            {"accessPoint", names(kAccessPointMembers)},
            {"size", names(kSizeMembers)}};
}

// Returns the finished world, or null with the reason in error; on success error is left as it
// was. No half-read world gets out, since any refusal in fill discards the whole object.
std::shared_ptr<World> readWorld(const std::string& text, std::string& error) {
    json root;
    try {
        root = json::parse(text);
    } catch (const json::exception& e) {
        // Not only syntax: a number too large for a double is refused too (out_of_range).
        error = std::string("not valid JSON: ") + e.what();
        return nullptr;
    }
    // Has to be owned by a shared_ptr before fill runs, because fill calls shared_from_this.
    auto world = std::make_shared<World>();
    try {
        fill(*world, root);
    } catch (const ReadError& e) {
        error = e.message;
        // The objects fill created hold a shared reference to the world, and the world holds them.
        // Letting go of the pointer alone would leave that cycle alive, so the world drops its
        // side first.
        world->teardown();
        return nullptr;
    }
    return world;
}

}  // namespace platform::sim
