/*
 * Plays a JSON script against the loaded plug-in and prints what happens as a timeline, in plain
 * text or as JSON. run() hands the steps in order to runStep(), which checks a step's shape and
 * then calls a library function, pumps completions, waits, loads a world or prints a table. The
 * plug-in answers through plain C callbacks, which reach the runner through g_runner; they print
 * their line, fill the variables named in "capture", meet a pending wait and record failed
 * requests. Captured and saved variables feed the arguments of later steps through substitute(),
 * and recorded failures are explained once the step is over. The order is construct, attach(),
 * then run(), since attach() is what connects the log and the error callback.
 */
#include "Runner.h"

#include "System.h"
#include "platform/Base64.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>

namespace qzhost {

// Markdown text. documentedActions() reads the names of the actions out of its table, so the
// layout of that section matters to the suggestions made here.
extern const char kWorldFormatDoc[];

namespace {

// Changes A to Z and leaves other bytes alone, so UTF-8 sequences pass through whole and the
// length stays the same.
std::string lowerAscii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// Edits between two texts (insertions, deletions, substitutions and swaps of neighbours).
size_t editDistance(const std::string& a, const std::string& b) {
    // d[i][j] is the number of edits between the first i characters of a and the first j of b. The
    // answer is therefore in the last cell, and each cell needs just its neighbours above and to
    // the left, which the loops have filled by then.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    // Against an empty text the distance is the length of the other one: that many deletions, or
    // insertions in the row below.
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            // The last two characters are each other's swap: count one edit on top of what came
            // before both. "atc" against "act" is 1 this way, where substitutions alone would make
            // it 2. The i and j tests keep the indexes from going below zero.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

}  // namespace

// Returns the candidate nearest to the name, or an empty text when none is near enough. The
// allowance is a third of the name's length and at least one edit: "signn" has 5 letters, so the
// limit starts at 1 + 2 = 3 and a candidate one edit away (distance 2) passes, while one two edits
// away (distance 3) does not.
std::string closestName(const std::string& name, const std::vector<std::string>& candidates) {
    const std::string lowered = lowerAscii(name);
    std::string best;
    // Distances count one more than the edits, so that a difference of case alone (0) comes first.
    size_t bestDistance = std::max<size_t>(1, name.size() / 3) + 2;
    for (const std::string& candidate : candidates) {
        // Lists may hold the very name that was refused: "@log" given where an event callback
        // belongs is itself in kChannelNames. Offering it back would help nobody.
        if (candidate == name) continue;
        // A difference of letter case alone is the likeliest slip.
        const std::string other = lowerAscii(candidate);
        const size_t distance = other == lowered ? 0 : 1 + editDistance(lowered, other);
        // Strictly smaller, so of two candidates equally near the earlier one wins. Callers put
        // the likelier names first in their lists for this reason.
        if (distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

// The result starts with a space and is empty when nothing is near, so callers append it to a
// message without a test of their own.
std::string didYouMean(const std::string& name, const std::vector<std::string>& candidates) {
    const std::string closest = closestName(name, candidates);
    return closest.empty() ? std::string() : " (did you mean \"" + closest + "\"?)";
}

// Lays a value out over several lines by calling itself for the members. Objects with members, and
// arrays holding an object or array, are spread out; the rest stays on one line, so {"a":[1,2]}
// becomes three lines with "a": [1,2] in the middle. The caller has already placed the cursor:
// indent applies to the lines after the first.
void writePretty(std::string& out, const nlohmann::json& value, size_t indent) {
    auto compact = [](const nlohmann::json& v) {
        // The replace handler turns invalid UTF-8 into the replacement character. With the default
        // handler dump() would throw on a payload that is not valid text.
        return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    const bool laidOut = value.is_object() ? !value.empty()
                                           : value.is_array() && std::any_of(value.begin(), value.end(),
                                                                             [](const nlohmann::json& element) {
                                                                                 return element.is_structured();
                                                                             });
    if (!laidOut) {
        out += compact(value);
        return;
    }
    const std::string inner(indent + 2, ' ');
    out += value.is_object() ? "{\n" : "[\n";
    size_t n = 0;
    for (auto it = value.begin(); it != value.end(); ++it, ++n) {
        out += inner;
        // The key goes through a JSON value of its own, so that quotes and control characters in
        // it come out escaped.
        if (value.is_object()) out += compact(nlohmann::json(it.key())) + ": ";
        writePretty(out, it.value(), indent + 2);
        out += n + 1 < value.size() ? ",\n" : "\n";
    }
    out += std::string(indent, ' ') + (value.is_object() ? "}" : "]");
}

// Reads the names once, on first use, and keeps them for the life of the process. Without the
// heading the list is empty and a refused action simply gets no suggestion.
const std::vector<std::string>& documentedActions() {
    static const std::vector<std::string> actions = [] {
        // The rows of the table under "## Actions" start with the action's name: "| `signIn` |".
        std::vector<std::string> names;
        const std::string doc = kWorldFormatDoc;
        size_t at = doc.find("\n## Actions\n");
        // The section ends at the next heading of the same level; "###" does not match because of
        // the space. When there is no such heading, end is npos, every position is below it, and
        // rows are read to the end of the text.
        const size_t end = at == std::string::npos ? at : doc.find("\n## ", at + 1);
        while (at != std::string::npos && (at = doc.find("\n| `", at + 1)) != std::string::npos && at < end) {
            // The row's start pattern is four characters long (newline, bar, space, backtick), so
            // the name begins four after the match and runs to the next backtick.
            const size_t start = at + 4;
            const size_t close = doc.find('`', start);
            if (close == std::string::npos) break;
            names.push_back(doc.substr(start, close - start));
        }
        return names;
    }();
    return actions;
}

namespace {

// The plug-in's callbacks carry no context pointer, so the plain functions below find the runner
// here. The constructor sets it, which has to happen before any of these functions is handed to
// the library.
Runner* g_runner = nullptr;

// An event callback receives a name and a payload but not the module it came from. Each channel
// therefore has a function of its own that adds the channel's name; onEvent() does the rest for
// all of them.
void leaderboardEvent(const char* name, const char* payload) { g_runner->onEvent("leaderboard", name, payload); }
void localPlayerEvent(const char* name, const char* payload) { g_runner->onEvent("localPlayer", name, payload); }
void cloudMessage(const char* object, const char* method, const char* message) {
    g_runner->onMessage("cloud", object, method, message);
    // The cloud channel hands its object name and message over as heap copies.
    g_runner->release(const_cast<char*>(object));
    // Freed after onMessage() has read them, and through the library, because the memory came from
    // its allocator. The method name is not released.
    g_runner->release(const_cast<char*>(message));
}
// Unlike the cloud channel, this one releases nothing: its strings are read during the call and
// left alone.
void accountMessage(const char* object, const char* method, const char* message) {
    g_runner->onMessage("account", object, method, message);
}
void logSink(const char* line) { g_runner->onLog(line); }
void requestError(int32_t hashCode, const char* request, const char* domain, int64_t code, const char* description) {
    g_runner->onRequestError(hashCode, request, domain, code, description);
}
// The two arrays run in parallel: playerJoins[i] belongs to entryJoins[i], and count is the length
// of both.
void entryBatch(const char* eventName, uint32_t count, const char* const* entryJoins, const char* const* playerJoins) {
    g_runner->onEntryBatch(eventName, count, entryJoins, playerJoins);
}
void savedGamesEvent(const char* name, const char* payload) { g_runner->onEvent("savedGames", name, payload); }
void savedGameData(int32_t hashCode, const char* join, const uint8_t* data, int64_t length) {
    g_runner->onSavedGameData(hashCode, join, data, length);
}
void matchesEvent(const char* name, const char* payload) { g_runner->onEvent("matches", name, payload); }
void matchData(const char* playerID, const uint8_t* data, int64_t length) { g_runner->onMatchData(playerID, data, length); }

// A null pointer becomes the bare word null, while the text "null" comes out in quotes, so a
// timeline tells the two apart. Escaping also keeps a text with line breaks on one line.
std::string quote(const std::optional<std::string>& text) {
    if (!text) return "null";
    return nlohmann::json(*text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// For a person reading the timeline: long texts (image payloads) shortened, with their length.
std::string display(const char* text) {
    if (text == nullptr) return "null";
    std::string t(text);
    if (t.size() <= 160) return quote(t);
    // The cut is by bytes and may fall inside a multi-byte character; quote() then shows a
    // replacement character for the broken part. A text of 200 bytes appears as its first 60
    // followed by "... (200 characters)".
    return quote(t.substr(0, 60)) + "... (" + std::to_string(t.size()) + " characters)";
}

std::string completions(int64_t n) { return std::to_string(n) + (n == 1 ? " completion ran" : " completions ran"); }

// Set by the Runner's constructor and read by textJson(), which is a free function and has no
// runner to ask.
bool g_shortTexts = false;

// Whether the bytes are UTF-8 text a timeline can show as it is (no NUL).
bool platformIsUTF8(const std::string& bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // The lead byte gives the length of the sequence: 0x41 is 1, 0xC3 is 2 (its top three bits
        // are 110), 0xE2 is 3, 0xF0 is 4. A continuation byte in lead position, such as 0x80, fits
        // none of these and gives 0, which is refused below.
        size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        // The length test comes before the continuation bytes are read, so a sequence cut off at
        // the end is refused instead of being read past the end.
        if (n == 0 || c == 0 || i + n > bytes.size()) return false;
        for (size_t k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(bytes[i + k]) >> 6) != 0x2) return false;
        }
        i += n;
    }
    return true;
}

// FNV-1a, 64 bits: enough to tell two long payloads apart in a checked-in timeline.
std::string digest(const std::string& text) {
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : text) {
        // The order is what makes it FNV-1a: first the byte is mixed in, then the product is
        // taken, wrapping at 64 bits. Swapping the two lines would change every digest already
        // recorded in a timeline.
        hash ^= c;
        hash *= 1099511628211ull;
    }
    // Sixteen hex digits and the terminating NUL. The zero padding keeps digests the same width
    // even when the leading digits are zero.
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(hash));
    return buffer;
}

// A public-key URL the simulated platform made names a temporary folder or a port of this run: the
// record shows its scheme and file name only, so timelines are the same on every machine.
nlohmann::json publicKeyUrlJson(const char* url) {
    if (url == nullptr) return nullptr;
    const std::string text = url;
    // rfind() with position 0 can match at the very start alone, so these are prefix tests.
    const bool local = text.rfind("file:", 0) == 0 || text.rfind("http://127.0.0.1", 0) == 0 ||
                       text.rfind("http://localhost", 0) == 0;
    if (!local) return text;
    return text.substr(0, text.find(':')) + "://.../" + text.substr(text.rfind('/') + 1);
}

// A C string for the JSON timeline. A null pointer becomes JSON null, distinct from an empty text.
// With short texts on, more than 256 bytes are replaced by length and digest, which still shows
// whether two runs sent the same payload; exactly 256 bytes are kept.
nlohmann::json textJson(const char* text) {
    if (text == nullptr) return nullptr;
    std::string t(text);
    if (g_shortTexts && t.size() > 256) {
        return "<" + std::to_string(t.size()) + " characters, fnv1a64 " + digest(t) + ">";
    }
    return nlohmann::json(t);
}

// For display: %g keeps six significant digits, so 10.0 is shown as 10 and 1234567 as 1.23457e+06.
// NaN and the infinities are spelled out here because printf's own spelling differs between
// platforms.
std::string shortNumber(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%g", d);
    return buffer;
}

// JSON has no NaN or infinity, and the JSON library would write null for them. They become
// strings, in the same spelling convertArgument() accepts for a Float, so a value can be copied
// from a timeline back into a script.
nlohmann::json numberJson(double d) {
    if (std::isfinite(d)) return d;
    return shortNumber(d);
}

// The names a script gives in place of a callback. convertArgument() picks them by position, so
// the order is part of the contract: add new names at the end, and change the indexes there if
// anything moves.
const char* kChannelNames[] = {"@leaderboard", "@localPlayer",  "@cloud",      "@account",   "@log",
                               "@requestError", "@entryBatch", "@savedGames", "@savedGameData",
                               "@matches",      "@matchData"};

}  // namespace

// Makes this runner the receiver of all callbacks and sets the short-text switch for the whole
// process. Constructing another runner takes both over.
Runner::Runner(Library& library, bool jsonOutput, bool shortTexts) : m_library(library), m_json(jsonOutput) {
    g_runner = this;
    g_shortTexts = shortTexts;
}

// Connects the host to the library, before any script runs. The log sink is required: a library
// without QZSim_SetLogSink fails here. The error callback is optional, and listenForFailures()
// passes silently over a library that lacks it.
bool Runner::attach(std::string& error) {
    Value sink;
    sink.kind = Kind::LogSink;
    sink.pointer = reinterpret_cast<void*>(&logSink);
    Value ignored;
    if (!simCall("QZSim_SetLogSink", {sink}, ignored, error)) return false;
    listenForFailures();
    return true;
}

// The host hears every failed request, to explain it; a registered callback changes nothing else the
// plug-in does. A library without the error callback gets no explanations. Again after a reset of
// the plug-in, which forgets every callback (the script's too: its err lines end there).
void Runner::listenForFailures() {
    // Failures are heard from here on but print no "err" lines until the script registers the
    // error callback itself; callStep() turns the lines on then.
    m_showRequestErrors = false;
    if (m_library.symbol("QZRegisterRequestErrorCallback") == nullptr) return;
    Value callback;
    callback.kind = Kind::ErrorCallback;
    callback.pointer = reinterpret_cast<void*>(&requestError);
    Value ignored;
    std::string ignoredError;
    simCall("QZRegisterRequestErrorCallback", {callback}, ignored, ignoredError);
}

// Calls a function by name for the host's own needs. Nothing goes into the timeline and no counter
// moves, unlike a script's call. A name that is not in the table of known functions returns false
// and leaves error as it was.
bool Runner::simCall(const char* name, const std::vector<Value>& arguments, Value& result, std::string& error) {
    const FunctionInfo* f = findFunction(name);
    return f != nullptr && m_library.call(*f, arguments, result, error);
}

// The one place where timeline lines are written. Callers pass both forms, and the output mode
// picks one.
void Runner::emit(const nlohmann::json& line, const std::string& text) {
    if (m_json) {
        nlohmann::json out = line;
        // Step numbers start at 1; zero means outside the steps, as for the script's own world and
        // the summary, whose lines carry no "step".
        if (m_step > 0) out["step"] = m_step;
        if (m_pretty) {
            std::string text;
            writePretty(text, out);
            std::cout << text << "\n";
        } else {
            std::cout << out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
        }
    } else {
        std::cout << text << "\n";
    }
    // Flushed after each line, so what led up to a call is already out if that call brings the
    // process down, and a program reading the output through a pipe sees it as it happens.
    std::cout.flush();
}

// Takes an event of any channel: it counts it, captures the payload, prints the line and then
// tells a pending wait. The strings are used during the call only; what is kept is copied.
void Runner::onEvent(const char* channel, const char* name, const char* payload) {
    ++m_events;
    std::string n = name ? name : "";
    // A completion event that says "false" is a failed request. "Completed" is 9 characters long,
    // and the size test asks for more than that, so there must be something before it and the
    // compare below never starts at a negative position.
    if (payload != nullptr && std::string(payload) == "false" && n.size() > 9 &&
        n.compare(n.size() - 9, 9, "Completed") == 0) {
        ++m_failures;
    }
    // A null payload is printed but not captured, since variables hold texts and have no way to
    // say null.
    if (auto c = m_captures.find(n); c != m_captures.end() && payload != nullptr) {
        m_variables[c->second].push_back(payload);
    }
    const std::string from(channel);
    std::string tag = from == "leaderboard" ? "lb" : from == "savedGames" ? "sg" : from == "matches" ? "mt" : "lp";
    emit({{"type", "event"}, {"channel", channel}, {"name", textJson(name)}, {"payload", textJson(payload)}},
         "      " + tag + "  " + n + " " + display(payload));
    // After the line is printed, so that the event stands above the "(met)" it causes.
    checkWait(n, payload, false, nullptr);
    // In echo mode the callback just sets flags; echoOpponent() looks at them between pumps and
    // makes the calls that follow from them.
    if (m_echo && from == "matches") {
        const std::string p = payload ? payload : "";
        // "PLAYER|STATE|EXPECTED": 1 connected, 2 disconnected.
        if (n == "MatchPlayerStateChanged" && p.find("|1|") != std::string::npos) m_opponentCame = true;
        // The bars on both sides single out the middle field: "P2|2|1" matches, while in "P2|0|2"
        // the last 2 has no bar after it and does not. A failed match counts as the opponent being
        // gone, so the echo loop ends for it as well.
        if ((n == "MatchPlayerStateChanged" && p.find("|2|") != std::string::npos) || n == "MatchDidFail") m_opponentLeft = true;
        if (n == "InvitationAccepted") m_invited = true;
    }
}

// A load's entries in one call: one line for the call, then each entry's join and its player's. Captures
// of the entry event take the joins as they would take the events'.
void Runner::onEntryBatch(const char* eventName, uint32_t count, const char* const* entryJoins,
                          const char* const* playerJoins) {
    std::string n = eventName ? eventName : "";
    // Looked up once for the whole batch. The entries' joins are captured and the players' joins
    // are only shown. A batch does not meet a "waitFor" and does not add to the event count.
    auto capture = m_captures.find(n);
    nlohmann::json entries = nlohmann::json::array();
    std::string lines = "      batch  " + n + " " + std::to_string(count) + (count == 1 ? " entry" : " entries");
    for (uint32_t i = 0; i < count; ++i) {
        // Either array may be null; its elements then show as null while the other array is still
        // listed.
        const char* join = entryJoins != nullptr ? entryJoins[i] : nullptr;
        const char* player = playerJoins != nullptr ? playerJoins[i] : nullptr;
        if (capture != m_captures.end() && join != nullptr) m_variables[capture->second].push_back(join);
        entries.push_back({{"join", textJson(join)}, {"player", textJson(player)}});
        lines += "\n        " + display(join) + " -> " + display(player);
    }
    emit({{"type", "entryBatch"}, {"name", textJson(eventName)}, {"entries", entries}}, lines);
}

namespace {

// Bytes lent to a callback for the call, as a timeline shows them: their length and digest, the text
// itself when it is short UTF-8, and a null pointer said so.
void describeLentBytes(const uint8_t* data, int64_t length, nlohmann::json& line, std::string& text) {
    // An own copy, as the bytes belong to the caller and are gone after the callback. A null
    // pointer or a length of zero or less gives no bytes, but the length is still reported below
    // just as it came.
    const std::string bytes = data != nullptr && length > 0
                                  ? std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(length))
                                  : std::string();
    line["length"] = length;
    line["fnv1a64"] = digest(bytes);
    text += " " + std::to_string(length) + (length == 1 ? " byte" : " bytes");
    // Null is marked in addition to the rest: a null pointer with length 0 reads 0 bytes at null
    // "", which differs from an empty buffer at a real address.
    if (data == nullptr) {
        line["pointer"] = nullptr;
        text += " at null";
    }
    // The text form shows either the content or the digest. The JSON form has the digest in both
    // cases, so lines can be compared without looking at the content.
    if (bytes.size() <= 160 && platformIsUTF8(bytes)) {
        line["text"] = bytes;
        text += " " + quote(bytes);
    } else {
        text += " fnv1a64 " + digest(bytes);
    }
}

}  // namespace

// A saved game's bytes, lent for the call: shown without holding megabytes in the timeline.
void Runner::onSavedGameData(int32_t hashCode, const char* join, const uint8_t* data, int64_t length) {
    nlohmann::json line = {{"type", "savedGameData"}, {"hashCode", hashCode}, {"join", textJson(join)}};
    std::string text = "      data " + std::to_string(hashCode) + " " + display(join);
    describeLentBytes(data, length, line, text);
    emit(line, text);
}

// A match's message, lent for the call: shown as the saved games' bytes are.
void Runner::onMatchData(const char* playerID, const uint8_t* data, int64_t length) {
    nlohmann::json line = {{"type", "matchData"}, {"player", textJson(playerID)}};
    std::string text = "      mt  data from " + display(playerID);
    describeLentBytes(data, length, line, text);
    emit(line, text);
    // checkWait() compares whole messages as texts, and std::string holds any bytes, including
    // NUL, so a binary message is compared at its full length.
    const std::string bytes = data != nullptr && length > 0 ? std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(length)) : std::string();
    checkWait(bytes, nullptr, true, playerID);
    if (m_echo) {
        // Back to everyone in the match (one other player), reliably: the callback does not say how
        // the message came.
        using Send = uint8_t (*)(const uint8_t*, int64_t, uint8_t, const char* const*, int32_t);
        // Asked of the library by name, as this happens outside a script step. A library without
        // the function just does not echo. The bytes are sent back before this callback returns,
        // while they are still lent.
        if (auto send = reinterpret_cast<Send>(m_library.symbol("Unity_SendMatchData"))) {
            const uint8_t sent = send(data, length, 1, nullptr, 0);
            emit({{"type", "echo"}, {"length", length}, {"sent", sent != 0}},
                 "      mt  echoed " + std::to_string(length) + (length == 1 ? " byte" : " bytes") + (sent ? "" : " (not sent)"));
        }
    }
}

// Marks the current wait as met when what arrived fits it. For an event, name is the event's name;
// for match data (data is true), name holds the bytes of the message and player its sender.
void Runner::checkWait(const std::string& name, const char* payload, bool data, const char* player) {
    // Arrivals count only while a waitFor step is running. One that is already met stays met, and
    // an event cannot meet a wait for data or the other way round.
    if (!m_wait || m_wait->met || m_wait->data != data) return;
    if (data) {
        // An absent expectation accepts anything: "matchData": null with "player": "P2" is met by
        // the first message from P2, whatever it holds.
        if (m_wait->payload && *m_wait->payload != name) return;
        if (m_wait->player && (player == nullptr || *m_wait->player != player)) return;
    } else {
        if (m_wait->event != name) return;
        if (m_wait->payload && (payload == nullptr || *m_wait->payload != payload)) return;
    }
    m_wait->met = true;
}

// Pumps (a millisecond apart) until the event or message arrives, or the timeout passes: a game's
// frames while it waits for another game on the machine. Not met in time, the step fails.
bool Runner::waitStep(const nlohmann::json& step, const std::string& where, std::string& error) {
    const nlohmann::json& goal = step["waitFor"];
    Wait wait;
    // Reads an optional text member of the goal. Absent or null leaves the target empty, which
    // checkWait() takes as "anything"; false means the wrong type, with the error already set.
    auto text = [&](const char* name, std::optional<std::string>& into) {
        if (!goal.contains(name) || goal[name].is_null()) return true;
        if (!goal[name].is_string()) {
            error = where + ": waitFor." + name + ": expected a string";
            return false;
        }
        into = goal[name].get<std::string>();
        return true;
    };
    // Equal answers mean both members or neither are there, and exactly one is wanted, because it
    // decides whether the step waits for an event or for data.
    if (!goal.is_object() || goal.contains("event") == goal.contains("matchData")) {
        error = where + ": waitFor: expected an object with \"event\" (and \"payload\") or \"matchData\" (and \"player\")";
        return false;
    }
    for (auto it = goal.begin(); it != goal.end(); ++it) {
        // The members allowed depend on the kind of wait: "player" beside "event" is refused
        // instead of being ignored, so a script cannot believe in a condition that is not tested.
        const std::vector<std::string> allowed = goal.contains("event") ? std::vector<std::string>{"event", "payload"}
                                                                        : std::vector<std::string>{"matchData", "player"};
        if (std::find(allowed.begin(), allowed.end(), it.key()) == allowed.end()) {
            error = where + ": waitFor: unknown member \"" + it.key() + "\"" + didYouMean(it.key(), allowed);
            return false;
        }
    }
    if (goal.contains("event")) {
        if (!goal["event"].is_string()) {
            error = where + ": waitFor.event: expected an event name";
            return false;
        }
        wait.event = goal["event"].get<std::string>();
        if (!text("payload", wait.payload)) return false;
    } else {
        wait.data = true;
        if (!text("matchData", wait.payload) || !text("player", wait.player)) return false;
    }
    double timeout = 10;
    if (step.contains("timeout")) {
        // Written as "not greater than 0" so that anything failing the comparison is refused
        // together with zero and negative values.
        if (!step["timeout"].is_number() || !(step["timeout"].get<double>() > 0) || step["timeout"].get<double>() > 3600) {
            error = where + ": timeout: expected seconds, more than 0 and at most 3600";
            return false;
        }
        timeout = step["timeout"].get<double>();
    }
    emit({{"type", "waitFor"}, {"waitFor", goal}}, "> wait for " + goal.dump());
    // The wait begins here, after all checks. An event that came during an earlier step does not
    // count, so a script has to start waiting before the event is delivered.
    m_wait = wait;
    // The steady clock does not jump when the system time is set, so the timeout keeps its length.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    Value ran;
    while (!m_wait->met && std::chrono::steady_clock::now() < end) {
        if (!simCall("QZSim_Pump", {}, ran, error)) return false;
        // No sleep once the wait is met: the next step starts right away.
        if (!m_wait->met) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const bool met = m_wait->met;
    m_wait.reset();
    emit({{"type", "waited"}, {"met", met}}, met ? "    (met)" : "    (not met within " + shortNumber(timeout) + " s)");
    // A missed wait is a failure of the step and not an error of the script: it is counted and its
    // step remembered, and the run goes on, so the return value below is true either way.
    if (!met) {
        ++m_failures;
        m_failedSteps.push_back(m_step);
    }
    return true;
}

// Plays the other side of a match: joins one and sends each message back until the opponent
// leaves. Returns 0 when the opponent has gone or the match failed, 1 when nobody came within
// waitSeconds, and 2 on an error, with error saying what it was. The set-up goes through run(), so
// its calls appear in the timeline like those of a script.
int Runner::echoOpponent(bool invited, double waitSeconds, std::string& error) {
    // The "|" handed over here is the separator that onEvent() looks for in the players' states;
    // the two have to stay the same.
    nlohmann::json steps = nlohmann::json::array(
        {{{"call", "SetDevelopmentBuild"}, {"args", {true}}},
         {{"call", "Unity_InitialiseGameCenterMatches"}, {"args", {"@matches", "@matchData", "|"}}}});
    // An invited player does not look for a match: the loop below waits for the accepted
    // invitation and asks for its match then.
    if (!invited) steps.push_back({{"call", "Unity_FindMatch"}, {"args", {1, 2, 2, 0, 0, nullptr, nullptr, nullptr}}});
    if (!run(steps, error)) return 2;
    // From here on onEvent() sets the flags and onMatchData() sends messages back; nothing that
    // arrives during the set-up calls does either.
    m_echo = true;
    const auto start = std::chrono::steady_clock::now();
    bool asked = false;
    Value ran;
    while (!m_opponentLeft) {
        if (!simCall("QZSim_Pump", {}, ran, error)) return 2;
        // Asked once, and from the loop between two pumps instead of inside the invitation's
        // callback.
        if (invited && m_invited && !asked) {
            asked = true;
            if (!run(nlohmann::json::array({{{"call", "Unity_MatchForInvite"}, {"args", {2}}}}), error)) return 2;
        }
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The limit covers just the time until an opponent connects; after that a match may last
        // as long as it likes. With waitSeconds at zero or below there is no limit at all.
        if (!m_opponentCame && waitSeconds > 0 && waited > waitSeconds) {
            emit({{"type", "note"}, {"text", "no match within " + shortNumber(waitSeconds) + " s"}},
                 "    host: no match within " + shortNumber(waitSeconds) + " s");
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    m_echo = false;
    return 0;
}

void Runner::onRequestError(int32_t hashCode, const char* request, const char* domain, int64_t code,
                            const char* description) {
    // Kept for explainFailures() even when "err" lines are off. The texts are copied because the
    // explanation is written after the step, when the callback's strings may be gone. Null texts
    // become empty ones here, while the line below still shows them as null.
    m_failedRequests.push_back({hashCode, request ? request : "", domain ? domain : "", code,
                                description ? description : ""});
    if (!m_showRequestErrors) return;
    emit({{"type", "requestError"},
          {"hashCode", hashCode},
          {"request", textJson(request)},
          {"domain", textJson(domain)},
          {"code", code},
          {"description", textJson(description)}},
         "      err " + std::to_string(hashCode) + " " + (request ? request : "(null)") + " " +
             (domain ? domain : "(null)") + " " + std::to_string(code) + " " + display(description));
}

// Counts, captures and prints a message. Captures go by the method name, as they go by the event
// name for events. Messages are not offered to a pending wait.
void Runner::onMessage(const char* channel, const char* object, const char* method, const char* message) {
    ++m_messages;
    std::string m = method ? method : "";
    if (auto c = m_captures.find(m); c != m_captures.end() && message != nullptr) {
        m_variables[c->second].push_back(message);
    }
    emit({{"type", "message"},
          {"channel", channel},
          {"object", textJson(object)},
          {"method", textJson(method)},
          {"message", textJson(message)}},
         std::string("      ") + channel + "  " + (object ? object : "(null)") + "." + m + " " + display(message));
}

void Runner::onLog(const char* line) {
    ++m_logLines;
    emit({{"type", "log"}, {"line", textJson(line)}}, std::string("      log  ") + (line ? line : ""));
}

// Takes the path as it stands, relative to the current folder; a path inside a script is resolved
// against the script's folder instead.
bool Runner::loadWorldFile(const std::string& path, std::string& error) {
    return loadWorld(path, path, error);
}

// Reads a world and hands its text to the simulated platform. path is the name as given and goes
// into the timeline, so that line does not depend on the machine; resolved is the file that is
// opened, and error messages name it because that is where to look.
bool Runner::loadWorld(const std::string& path, const std::string& resolved, std::string& error) {
    std::string text;
    if (!readFile(resolved, text)) {
        error = "cannot read the world file " + path + (resolved != path ? " (tried " + resolved + ")" : "");
        return false;
    }
    Value json;
    json.kind = Kind::Text;
    json.text = std::move(text);
    Value result;
    if (!simCall("QZSim_LoadWorld", {json}, result, error)) return false;
    // The call itself worked but the world was turned down. The reason is fetched at once, before
    // another call could replace it.
    if (result.integer == 0) {
        Value why;
        simCall("QZSim_LastError", {}, why, error);
        error = "the world file " + resolved + " was refused: " + why.text.value_or("");
        return false;
    }
    emit({{"type", "world"}, {"file", path}, {"result", true}}, "> world " + path + " loaded");
    return true;
}

// Runs a script, which is either an array of steps or an object with "steps" and optionally
// "world" and "description". It stops at the first step that returns false, which means a
// malformed script, a refused world or a call that could not be made. Failed requests, refused
// actions and missed waits do not stop it.
bool Runner::run(const nlohmann::json& script, std::string& error) {
    const nlohmann::json* steps = &script;
    if (script.is_object()) {
        for (auto it = script.begin(); it != script.end(); ++it) {
            if (it.key() != "steps" && it.key() != "world" && it.key() != "description") {
                error = "script: unknown member \"" + it.key() + "\"" +
                        didYouMean(it.key(), {"steps", "world", "description"});
                return false;
            }
        }
        if (script.contains("world")) {
            nlohmann::json worldStep = {{"world", script["world"]}};
            // The script's own world is loaded through the same code as a world step, ahead of the
            // first step; the special index makes errors say "world" instead of a step number.
            if (!runStep(worldStep, kScriptWorld, error)) return false;
        }
        if (!script.contains("steps")) {
            error = "script: expected a member \"steps\"";
            return false;
        }
        steps = &script["steps"];
    }
    if (!steps->is_array()) {
        error = "script: expected an array of steps";
        return false;
    }
    for (size_t i = 0; i < steps->size(); ++i) {
        m_step = i + 1;
        if (!runStep((*steps)[i], i, error)) return false;
        // After each step, so that the explanations carry the step's number and stand right below
        // what the step printed.
        explainFailures();
    }
    m_step = 0;
    return true;
}

// Checks the whole step, then does it. What can be told from the member names is refused before
// anything is called, so a misspelt member never leaves a step half done.
bool Runner::runStep(const nlohmann::json& step, size_t index, std::string& error) {
    // Steps are counted from 1, as the JSON lines' "step" counts them; the script's own world is "world".
    const std::string where = index == kScriptWorld ? std::string("world") : "step " + std::to_string(index + 1);
    if (!step.is_object()) {
        error = where + ": expected an object";
        return false;
    }
    // Events named in "capture" are collected into variables while this step runs.
    m_captures.clear();
    if (step.contains("capture")) {
        const auto& capture = step["capture"];
        if (!capture.is_object()) {
            error = where + ": capture: expected an object of variable: event name";
            return false;
        }
        for (auto it = capture.begin(); it != capture.end(); ++it) {
            if (!it.value().is_string()) {
                error = where + ": capture." + it.key() + ": expected an event name";
                return false;
            }
            // Stored the other way round, from event to variable, because the callbacks know the
            // event's name and look up where to put it. An event thus feeds one variable: if two
            // name the same event, the later in key order gets it.
            m_captures[it.value().get<std::string>()] = it.key();
            // Emptied at the start, so a variable holds what this step brings and not what an
            // earlier step left in it. If the event never comes, the variable exists with no
            // values.
            m_variables[it.key()].clear();
        }
    }
    static const std::vector<std::string> kKinds = {"say", "call", "pump", "runPending", "act", "world",
                                                    "snapshot", "reset", "table", "waitFor"};
    std::string kind;
    for (const auto& k : kKinds) {
        // "pump" beside "call" asks for a pump after the call.
        if (k == "pump" && step.contains("call")) continue;
        if (step.contains(k)) {
            // Two kinds in one step would leave their order open, as JSON objects are not ordered,
            // so the script has to write two steps.
            if (!kind.empty()) {
                error = where + ": a step does one thing, found both \"" + kind + "\" and \"" + k + "\"";
                return false;
            }
            kind = k;
        }
    }
    for (auto it = step.begin(); it != step.end(); ++it) {
        const std::string& key = it.key();
        // Members are accepted only beside the kind they belong to: "args", "save" and "pump" with
        // a call, "timeout" with a waitFor. The rest is reported, since a misspelt "svae" would
        // otherwise lose a result without a word.
        bool known = key == kind || key == "capture" || (kind == "call" && (key == "args" || key == "save")) ||
                     (kind == "call" && key == "pump") || (kind == "waitFor" && key == "timeout");
        if (!known) {
            // A call's own members first: of two as near, the one this step can have.
            std::vector<std::string> members;
            if (kind == "call") members = {"args", "save", "pump"};
            members.insert(members.end(), kKinds.begin(), kKinds.end());
            members.push_back("capture");
            error = where + ": unknown member \"" + key + "\"" + didYouMean(key, members);
            return false;
        }
    }
    if (kind.empty()) {
        error = where + ": expected one of say, call, pump, runPending, act, world, snapshot, reset, table, waitFor";
        return false;
    }

    if (kind == "say") {
        if (!step["say"].is_string()) {
            error = where + ": say: expected a string";
            return false;
        }
        emit({{"type", "say"}, {"text", step["say"]}}, "\n== " + step["say"].get<std::string>() + " ==");
        return true;
    }
    if (kind == "call") return callStep(step, where, error);
    if (kind == "waitFor") return waitStep(step, where, error);
    if (kind == "table") return tableStep(step, where, error);
    if (kind == "pump") {
        if (!step["pump"].is_boolean()) {
            error = where + ": pump: expected true";
            return false;
        }
        Value ran;
        // Printed before the pump runs, so that the events it delivers appear below it and the
        // count of completions after them.
        emit({{"type", "pump"}}, "> pump");
        if (!simCall("QZSim_Pump", {}, ran, error)) return false;
        emit({{"type", "pumped"}, {"ran", ran.integer}}, "    (" + completions(ran.integer) + ")");
        return true;
    }
    if (kind == "runPending") {
        if (!step["runPending"].is_number_integer()) {
            error = where + ": runPending: expected an integer index";
            return false;
        }
        Value index;
        index.kind = Kind::Int32;
        index.integer = step["runPending"].get<int64_t>();
        Value result;
        emit({{"type", "runPending"}, {"index", index.integer}}, "> run pending completion " + std::to_string(index.integer));
        if (!simCall("QZSim_RunPending", {index}, result, error)) return false;
        // A result of zero is shown as "none" and is not counted as a failure.
        emit({{"type", "ran"}, {"result", result.integer != 0}}, std::string("    (") + (result.integer ? "ran" : "none") + ")");
        return true;
    }
    // Both hand a JSON text to the simulated platform and ask it for the reason when refused. A
    // world can be a file name, an object written in the script, or null; an action has to be an
    // object.
    if (kind == "act" || kind == "world") {
        const auto& given = step[kind];
        std::string text;
        if (kind == "world" && given.is_string()) {
            // A script names its world files relative to its own folder, so it runs from anywhere.
            const std::string path = given.get<std::string>();
            if (!loadWorld(path, resolvePath(m_scriptFolder, path), error)) {
                error = (index == kScriptWorld ? where : where + ": world") + ": " + error;
                return false;
            }
            return true;
        }
        if (kind == "world" && given.is_null()) {
            text.clear();
        } else if (!given.is_object()) {
            error = where + ": " + kind + ": expected an object";
            return false;
        } else {
            text = given.dump();
        }
        Value json;
        json.kind = Kind::Text;
        // For a null world the text stays absent, so the library gets a null pointer and not the
        // word "null".
        if (!(kind == "world" && given.is_null())) json.text = text;
        // What the action causes comes after its line, like a call's.
        if (kind == "act") emit({{"type", "act"}, {"action", given}}, "> act " + text);
        Value result;
        if (!simCall(kind == "act" ? "QZSim_Act" : "QZSim_LoadWorld", {json}, result, error)) return false;
        nlohmann::json line = {{"type", kind == "act" ? "acted" : "world"}, {"result", result.integer != 0}};
        std::string shown = kind == "act" ? "    =" : "> world loaded";
        if (result.integer == 0) {
            Value why;
            simCall("QZSim_LastError", {}, why, error);
            if (kind == "world") {
                // A world is input like the script itself: a refused one stops the run.
                error = (index == kScriptWorld ? where : where + ": world") +
                        ": refused: " + why.text.value_or("");
                return false;
            }
            // A refused action can be what a script wants to show, so it is counted and noted and
            // the steps after it still run.
            ++m_failures;
            m_failedSteps.push_back(m_step);
            line["error"] = why.text.value_or("");
            std::string suggestion;
            // A mistyped action name ("signin") gets the documented one it most likely meant.
            if (kind == "act" && given.contains("action") && given["action"].is_string() &&
                why.text.value_or("").find("unknown action") != std::string::npos) {
                // The platform says only that the action is unknown; the nearest name comes from
                // the format's own documentation. The JSON line gets it as a member of its own, so
                // a program need not take the sentence apart.
                const std::string meant =
                    closestName(given["action"].get<std::string>(), documentedActions());
                if (!meant.empty()) {
                    line["didYouMean"] = meant;
                    suggestion = "; did you mean \"" + meant + "\"?";
                }
            }
            shown += " false (" + why.text.value_or("") + suggestion + ")";
        } else {
            shown += kind == "act" ? " true" : "";
        }
        emit(line, shown);
        return true;
    }
    if (kind == "snapshot") {
        Value snapshot;
        if (!simCall("QZSim_Snapshot", {}, snapshot, error)) return false;
        // With exceptions off, a text that does not parse gives a discarded value in place of a
        // throw that would end the run.
        nlohmann::json parsed = nlohmann::json::parse(snapshot.text.value_or("null"), nullptr, false);
        emit({{"type", "snapshot"}, {"world", parsed}}, "> snapshot\n" + parsed.dump(2));
        return true;
    }
    // reset
    Value ignored;
    emit({{"type", "reset"}}, "> reset the plug-in's modules");
    if (!simCall("QZSim_ResetPlugin", {}, ignored, error)) return false;
    listenForFailures();
    return true;
}

// Replaces ${name} with the first value of a variable and ${name[2]} with the one at index 2. With
// boards holding "a" and "b", "id=${boards[1]}" becomes "id=b". The inserted value is not searched
// again, so a payload that happens to contain "${" stays as it is.
bool Runner::substitute(const std::string& text, const std::string& where, std::string& out, std::string& error) {
    out.clear();
    size_t i = 0;
    while (i < text.size()) {
        size_t start = text.find("${", i);
        if (start == std::string::npos) {
            out.append(text, i, std::string::npos);
            break;
        }
        out.append(text, i, start - i);
        size_t end = text.find('}', start);
        if (end == std::string::npos) {
            error = where + ": unterminated ${ in \"" + text + "\"";
            return false;
        }
        std::string name = text.substr(start + 2, end - start - 2);
        size_t element = 0;
        if (size_t bracket = name.find('['); bracket != std::string::npos && name.back() == ']') {
            // strtoull() stops at the closing bracket, so "boards[1]" gives 1; the name is then
            // cut back to "boards" for the lookup.
            element = std::strtoull(name.c_str() + bracket + 1, nullptr, 10);
            name.resize(bracket);
        }
        auto found = m_variables.find(name);
        if (found == m_variables.end()) {
            error = where + ": unknown variable ${" + name + "}";
            // Tells callStep() that the failure is a missing value and not a mistake in the
            // script's syntax, which is what allows a call to be skipped. The unterminated case
            // above leaves it empty for that reason.
            m_missingVariable = name;
            return false;
        }
        // Covers a variable that was captured but stayed empty: even element 0 is missing then,
        // and the message says it holds 0 values.
        if (element >= found->second.size()) {
            m_missingVariable = name;
            error = where + ": ${" + name + "} holds " + std::to_string(found->second.size()) +
                    (found->second.size() == 1 ? " value" : " values") + ", element " + std::to_string(element) +
                    " asked";
            return false;
        }
        out += found->second[element];
        i = end + 1;
    }
    return true;
}

// Turns one script argument into a Value of the kind the signature asks for, or fails with a
// message that starts at the argument's place. JSON null is accepted for texts, callbacks, data
// and lists, and becomes a null pointer; numbers and Bool refuse it.
bool Runner::convertArgument(const nlohmann::json& given, Kind kind, const std::string& where, Value& value,
                             std::string& error) {
    value = Value{};
    value.kind = kind;
    auto fail = [&] {
        error = where + ": expected " + std::string(kindName(kind));
        return false;
    };
    switch (kind) {
        case Kind::Text:
        case Kind::OwnedText:
        case Kind::BorrowedText: {
            if (given.is_null()) return true;
            if (!given.is_string()) return fail();
            std::string text;
            if (!substitute(given.get<std::string>(), where, text, error)) return false;
            value.text = text;
            return true;
        }
        case Kind::Bool:
            if (given.is_boolean()) {
                value.integer = given.get<bool>() ? 1 : 0;
                return true;
            }
            // Any byte: non-zero counts as true on the plug-in's side.
            if (given.is_number_integer() && given.get<int64_t>() >= 0 && given.get<int64_t>() <= 255) {
                // Passed on as given, so a script can send a byte such as 2 and see how the
                // plug-in treats it; callStep() then shows the number and not "true".
                value.integer = given.get<int64_t>();
                return true;
            }
            return fail();
        case Kind::Int32:
            // The separate test for unsigned numbers is needed because a value above the signed
            // 64-bit range turns negative when read as int64_t: 18446744073709551615 would read as
            // -1 and pass both range tests.
            if (!given.is_number_integer() || given.get<int64_t>() < std::numeric_limits<int32_t>::min() ||
                given.get<int64_t>() > std::numeric_limits<int32_t>::max() ||
                (given.is_number_unsigned() && given.get<uint64_t>() > INT32_MAX)) {
                return fail();
            }
            value.integer = given.get<int64_t>();
            return true;
        case Kind::Int64:
        case Kind::IntPtr:
            // The same trap as for Int32: an unsigned number above INT64_MAX would turn negative
            // without this test.
            if (!given.is_number_integer() || (given.is_number_unsigned() && given.get<uint64_t>() > INT64_MAX)) {
                return fail();
            }
            value.integer = given.get<int64_t>();
            return true;
        case Kind::UInt64:
            // Non-negative numbers may be stored as signed or unsigned, so the sign is looked at
            // just for the signed ones. Values above INT64_MAX are fine here.
            if (!given.is_number_integer() || (!given.is_number_unsigned() && given.get<int64_t>() < 0)) return fail();
            value.unsignedInteger = given.get<uint64_t>();
            return true;
        case Kind::Float:
            if (given.is_number()) {
                value.real = given.get<double>();
                return true;
            }
            // JSON has no way to write these values as numbers, so the script gives them as
            // strings, in the spelling numberJson() prints.
            if (given == "NaN") {
                value.real = std::numeric_limits<double>::quiet_NaN();
                return true;
            }
            if (given == "Infinity" || given == "-Infinity") {
                value.real = given == "Infinity" ? INFINITY : -INFINITY;
                return true;
            }
            return fail();
        case Kind::EventCallback:
        case Kind::MessageCallback:
        case Kind::LogSink:
        case Kind::ErrorCallback:
        case Kind::BatchCallback: {
            if (given.is_null()) return true;
            if (!given.is_string()) return fail();
            std::string name = given.get<std::string>();
            // The kind is tested with the name because these pointers are passed without a type: a
            // function of another signature under the right name would be called with the wrong
            // arguments. The indexes are positions in kChannelNames.
            if (kind == Kind::EventCallback && name == kChannelNames[0]) {
                value.pointer = reinterpret_cast<void*>(&leaderboardEvent);
            } else if (kind == Kind::EventCallback && name == kChannelNames[1]) {
                value.pointer = reinterpret_cast<void*>(&localPlayerEvent);
            } else if (kind == Kind::EventCallback && name == kChannelNames[7]) {
                value.pointer = reinterpret_cast<void*>(&savedGamesEvent);
            } else if (kind == Kind::EventCallback && name == kChannelNames[9]) {
                value.pointer = reinterpret_cast<void*>(&matchesEvent);
            } else if (kind == Kind::MessageCallback && name == kChannelNames[2]) {
                value.pointer = reinterpret_cast<void*>(&cloudMessage);
            } else if (kind == Kind::MessageCallback && name == kChannelNames[3]) {
                value.pointer = reinterpret_cast<void*>(&accountMessage);
            } else if (kind == Kind::LogSink && name == kChannelNames[4]) {
                value.pointer = reinterpret_cast<void*>(&logSink);
            } else if (kind == Kind::ErrorCallback && name == kChannelNames[5]) {
                value.pointer = reinterpret_cast<void*>(&requestError);
            } else if (kind == Kind::BatchCallback && name == kChannelNames[6]) {
                value.pointer = reinterpret_cast<void*>(&entryBatch);
            } else {
                fail();
                // Appended to the message fail() has just set; the false it returns is given
                // below.
                error += didYouMean(
                    name, std::vector<std::string>(std::begin(kChannelNames), std::end(kChannelNames)));
                return false;
            }
            return true;
        }
        case Kind::DataCallback:
            if (given.is_null()) return true;
            if (given != kChannelNames[8]) return fail();
            value.pointer = reinterpret_cast<void*>(&savedGameData);
            return true;
        case Kind::MatchDataCallback:
            if (given.is_null()) return true;
            if (given != kChannelNames[10]) return fail();
            value.pointer = reinterpret_cast<void*>(&matchData);
            return true;
        case Kind::Data: {
            if (given.is_null()) return true;
            // Exactly one of "text", "size" and "base64". Two at once would leave open which one
            // counts.
            if (!given.is_object() || given.size() != 1) return fail();
            if (given.contains("text") && given["text"].is_string()) {
                std::string text;
                if (!substitute(given["text"].get<std::string>(), where, text, error)) return false;
                value.bytes = std::vector<uint8_t>(text.begin(), text.end());
                return true;
            }
            // At most 1 GiB, tested as uint64_t before the buffer is made. Negative sizes are not
            // unsigned numbers and fall through to the failure at the end.
            if (given.contains("size") && given["size"].is_number_unsigned() && given["size"].get<uint64_t>() <= (1u << 30)) {
                // A fixed pattern: the same bytes in every run, so timelines can hold their digest.
                value.bytes = std::vector<uint8_t>(given["size"].get<size_t>());
                // Each byte is the low 8 bits of i * 31 + 7: 7, 38, 69 and so on; i = 8 gives 255
                // and i = 9 gives 286, which wraps to 30.
                for (size_t i = 0; i < value.bytes->size(); ++i) (*value.bytes)[i] = static_cast<uint8_t>(i * 31 + 7);
                return true;
            }
            if (given.contains("base64") && given["base64"].is_string()) {
                auto decoded = platform::base64Decode(given["base64"].get<std::string>());
                if (!decoded) return fail();
                value.bytes = std::move(*decoded);
                return true;
            }
            return fail();
        }
        case Kind::TextList: {
            if (given.is_null()) {
                // A null list and an empty one differ at the boundary: null passes no array at
                // all, while [] passes a list of zero texts.
                value.nullList = true;
                return true;
            }
            if (!given.is_array()) return fail();
            for (size_t i = 0; i < given.size(); ++i) {
                const auto& item = given[i];
                const std::string at = where + "[" + std::to_string(i) + "]";
                if (item.is_null()) {
                    // Adds an absent text, which stands for a null pointer inside the list; it
                    // keeps its place, so the count still matches the script.
                    value.texts.emplace_back();
                    continue;
                }
                if (!item.is_string()) {
                    error = at + ": expected a string or null";
                    return false;
                }
                // "${name[*]}" stands for every value the variable holds.
                const std::string text = item.get<std::string>();
                // "${" and "[*]}" are 6 characters together, so a longer text has a name between
                // them: "${friends[*]}" has 13, and the 7 from position 2 are "friends". The form
                // has to be the whole element.
                if (text.size() > 6 && text.rfind("${", 0) == 0 && text.compare(text.size() - 4, 4, "[*]}") == 0) {
                    const auto found = m_variables.find(text.substr(2, text.size() - 6));
                    if (found == m_variables.end()) {
                        error = at + ": unknown variable " + text;
                        m_missingVariable = text.substr(2, text.size() - 6);
                        return false;
                    }
                    // A variable that exists but holds nothing adds nothing, so the list may come
                    // out empty; an unknown variable is an error.
                    for (const std::string& each : found->second) value.texts.emplace_back(each);
                    continue;
                }
                std::string out;
                if (!substitute(text, at, out, error)) return false;
                value.texts.emplace_back(out);
            }
            return true;
        }
        // Kinds for results alone; a signature asking for one of them as an argument cannot be
        // served from a script.
        case Kind::Void:
        case Kind::Record: return fail();
    }
    return fail();
}

// Fills json with the record's fields and returns the same content as text for the plain timeline.
// The record is only read here.
std::string Runner::describeRecord(void* record, nlohmann::json& json) {
    const auto* data = static_cast<const AuthenticationData*>(record);
    if (data == nullptr) {
        json = nullptr;
        return "null";
    }
    // The signature and salt are shown by length only: they are the player's verification secret.
    json = {{"publicKeyUrl", publicKeyUrlJson(data->publicKeyUrl)},
            {"signatureLength", data->signatureLength},
            {"signature", data->signature ? "present" : "null"},
            {"saltLength", data->saltLength},
            {"salt", data->salt ? "present" : "null"},
            {"timestamp", data->timestamp},
            {"errorDescription", textJson(data->errorDescription)}};
    return json.dump();
}

// Makes one call of the script. The arguments are converted first and anything wrong with them
// ends the step before the library is touched. Then the host notes what it needs to explain a
// failure, prints the call, makes it, prints the result, saves it and pumps if asked.
bool Runner::callStep(const nlohmann::json& step, const std::string& where, std::string& error) {
    if (!step["call"].is_string()) {
        error = where + ": call: expected a function name";
        return false;
    }
    const std::string name = step["call"].get<std::string>();
    const FunctionInfo* f = findFunction(name);
    if (f == nullptr) {
        std::vector<std::string> names;
        for (const auto& known : knownFunctions()) names.push_back(known.name);
        error = where + ": call: unknown function \"" + name + "\"" + didYouMean(name, names);
        return false;
    }
    nlohmann::json args = step.contains("args") ? step["args"] : nlohmann::json::array();
    if (!args.is_array()) {
        error = where + ": args: expected an array";
        return false;
    }
    // Counted in script arguments: a Data or a TextList is one here, though it becomes a pointer
    // and a length in C.
    if (args.size() != f->arguments.size()) {
        error = where + ": args: " + name + " takes " + std::to_string(f->arguments.size()) + " arguments, " +
                std::to_string(args.size()) + " given";
        return false;
    }
    if (step.contains("save") && !step["save"].is_string()) {
        error = where + ": save: expected a variable name";
        return false;
    }
    if (step.contains("pump") && !step["pump"].is_boolean()) {
        error = where + ": pump: expected true or false";
        return false;
    }
    std::vector<Value> values(args.size());
    nlohmann::json shownArgs = nlohmann::json::array();
    std::string shown = "> " + name + "(";
    for (size_t i = 0; i < args.size(); ++i) {
        // Cleared for each argument, so that a name found after a failure belongs to this
        // argument.
        m_missingVariable.clear();
        if (!convertArgument(args[i], f->arguments[i], where + ": args[" + std::to_string(i) + "]", values[i], error)) {
            // With skipping on, a call whose variable is missing is noted and passed over, and the
            // rest of the script goes on. Other mistakes in an argument still stop the run.
            if (m_skipMissing && !m_missingVariable.empty()) {
                const auto reason = m_skipReasons.find(m_missingVariable);
                const std::string note =
                    reason != m_skipReasons.end() ? reason->second : std::string("the world did not give it");
                // Drops the place from the message. For "step 3: args[0]: unknown variable ${x}"
                // the search starts at 8, behind "step 3: ", finds the next ": " at 15, and the
                // text from 17 on remains.
                const std::string why = error.substr(error.find(": ", where.size() + 2) + 2);
                emit({{"type", "skipped"}, {"function", name}, {"text", note + " (" + why + ")"}},
                     "> " + name + ": skipped: " + note + " (" + why + ")");
                // The step counts as done, so no message may be left over for the caller.
                error.clear();
                return true;
            }
            return false;
        }
        if (i > 0) shown += ", ";
        const Value& v = values[i];
        switch (v.kind) {
            case Kind::Text:
                shown += quote(v.text);
                shownArgs.push_back(v.text ? nlohmann::json(*v.text) : nlohmann::json(nullptr));
                break;
            case Kind::Float:
                shown += shortNumber(v.real);
                shownArgs.push_back(numberJson(v.real));
                break;
            case Kind::UInt64:
                shown += std::to_string(v.unsignedInteger);
                shownArgs.push_back(v.unsignedInteger);
                break;
            case Kind::EventCallback:
            case Kind::MessageCallback:
            case Kind::LogSink:
            case Kind::ErrorCallback:
            case Kind::BatchCallback:
                // The channel's name as the script gave it. The address would differ from run to
                // run and make timelines impossible to compare.
                shown += args[i].is_null() ? "null" : args[i].get<std::string>();
                shownArgs.push_back(args[i]);
                break;
            case Kind::DataCallback:
            case Kind::MatchDataCallback:
                shown += args[i].is_null() ? "null" : args[i].get<std::string>();
                shownArgs.push_back(args[i]);
                break;
            case Kind::Data:
                if (!v.bytes) {
                    shown += "null";
                    shownArgs.push_back(nullptr);
                } else {
                    const std::string bytes(v.bytes->begin(), v.bytes->end());
                    shown += std::to_string(bytes.size()) + (bytes.size() == 1 ? " byte" : " bytes");
                    if (bytes.size() <= 160 && platformIsUTF8(bytes)) shown += " " + quote(bytes);
                    // The JSON line holds length and digest and never the bytes, so a call with a
                    // large buffer still gives a short line.
                    shownArgs.push_back({{"length", bytes.size()}, {"fnv1a64", digest(bytes)}});
                }
                break;
            case Kind::TextList: {
                if (v.nullList) {
                    shown += "null";
                    shownArgs.push_back(nullptr);
                    break;
                }
                nlohmann::json list = nlohmann::json::array();
                shown += "[";
                for (size_t k = 0; k < v.texts.size(); ++k) {
                    if (k > 0) shown += ", ";
                    shown += quote(v.texts[k]);
                    list.push_back(v.texts[k] ? nlohmann::json(*v.texts[k]) : nlohmann::json(nullptr));
                }
                shown += "]";
                shownArgs.push_back(list);
                break;
            }
            case Kind::Bool:
                // A Bool given as true or false is shown that way; one given as a number goes on
                // to the default case and keeps its digits.
                if (args[i].is_boolean()) {
                    shown += v.integer ? "true" : "false";
                    shownArgs.push_back(v.integer != 0);
                    break;
                }
                [[fallthrough]];
            default:
                shown += std::to_string(v.integer);
                shownArgs.push_back(v.integer);
        }
    }
    shown += ")";
    ++m_calls;
    // The achievement loads and the reset take nothing but their hash code.
    const bool hashOnly = f->arguments.size() == 1 && (name.rfind("Unity_Load", 0) == 0 || name == "Unity_ResetAchievements");
    // Counts asynchronous requests by the shape of the signature: a Unity_ function with no result
    // whose first argument is an Int32. A lone Int32 could be something other than a hash code, so
    // with a single argument hashOnly decides.
    if (!f->arguments.empty() && f->arguments[0] == Kind::Int32 && name.rfind("Unity_", 0) == 0 &&
        f->result == Kind::Void && (f->arguments.size() >= 2 || hashOnly)) {
        ++m_requests;  // every asynchronous request takes the game's hash code first
    }

    // What the host needs to explain a failure of this call later.
    if (name == "QZRegisterRequestErrorCallback") {
        // The script decides whether "err" lines show; the host keeps hearing failures either way.
        m_showRequestErrors = values[0].pointer != nullptr;
        // Also when the script gave null: unregistering would cut the host off from failures too.
        // The printed arguments were built before this, so the call line shows what the script
        // wrote.
        values[0].pointer = reinterpret_cast<void*>(&requestError);
    } else if (name == "Unity_InitialiseGameCenterLeaderboards") {
        // Remembered because joins can be taken apart only with the separator the module was
        // started with. explain() uses it to tell a join from a bare ID and to split a list of
        // leaderboards.
        m_leaderboardSeparator = values[1].text.value_or("");
    } else if (name == "Unity_InitialiseGameCenterLocalPlayer") {
        m_localPlayerSeparator = values[1].text.value_or("");
    } else if (name == "QZReportAchievement") {
        // This function takes no hash code, so its failure arrives with 0 and cannot be looked up
        // in m_requestTexts; explain() takes the latest identifier from this list.
        m_achievementReports.push_back(values[0].text.value_or(""));
    } else if (!values.empty() && values[0].kind == Kind::Int32 && name.rfind("Unity_", 0) == 0) {
        std::vector<std::string> texts;
        for (const Value& v : values) {
            if (v.kind == Kind::Text) texts.push_back(v.text.value_or(""));
        }
        // Filed under the hash code, by which a failure names its request. It is stored before the
        // call, since the failure may be reported during it. A hash code used again replaces the
        // earlier texts.
        m_requestTexts[static_cast<int32_t>(values[0].integer)] = texts;
    }

    // The call line comes first; what the call causes follows it, indented, then its result.
    emit({{"type", "call"}, {"function", name}, {"args", shownArgs}}, shown);
    Value result;
    if (!m_library.call(*f, values, result, error)) return false;
    // A script may reset by calling the function itself; the host then has to register again just
    // as after a "reset" step.
    if (name == "QZSim_ResetPlugin") listenForFailures();
    if (f->result != Kind::Void) {
        nlohmann::json resultJson;
        std::string resultText;
        switch (f->result) {
            case Kind::OwnedText:
            case Kind::BorrowedText:
                resultJson = result.text ? nlohmann::json(*result.text) : nlohmann::json(nullptr);
                resultText = quote(result.text);
                break;
            case Kind::Bool:
                resultJson = result.integer != 0;
                resultText = result.integer ? "true" : "false";
                break;
            case Kind::Float:
                resultJson = numberJson(result.real);
                resultText = shortNumber(result.real);
                break;
            case Kind::Record: resultText = describeRecord(result.pointer, resultJson); break;
            default:
                resultJson = result.integer;
                resultText = std::to_string(result.integer);
        }
        emit({{"type", "result"}, {"function", name}, {"value", resultJson}}, "    = " + resultText);
        if (step.contains("save")) {
            // A variable can be saved to as well as captured into; later steps read both the same
            // way.
            auto& saved = m_variables[step["save"].get<std::string>()];
            if (m_skipMissing && (f->result == Kind::OwnedText || f->result == Kind::BorrowedText) && !result.text) {
                saved.clear();  // nothing to hand back: the steps that need it are skipped
            } else {
                // Replaces what the variable held with one value: the text itself, or for other
                // kinds the result as printed, such as "true" or "12". A null text is saved as the
                // word null, as it was shown.
                saved = {result.text.value_or(resultText)};
            }
        }
    }
    // After the result is printed and saved, so the completions of this call appear below its
    // result. Captures of the step are still active and collect them.
    if (step.contains("pump") && step["pump"].get<bool>()) {
        Value ran;
        if (!simCall("QZSim_Pump", {}, ran, error)) return false;
        emit({{"type", "pumped"}, {"ran", ran.integer}}, "    (pump: " + completions(ran.integer) + ")");
    }
    return true;
}

// The world as it is now, without a line in the timeline. The result is null when the call fails
// and discarded when the text does not parse, so a caller has to test the type before using it.
nlohmann::json Runner::worldSnapshot() {
    Value snapshot;
    std::string ignored;
    if (!simCall("QZSim_Snapshot", {}, snapshot, ignored)) return nullptr;
    return nlohmann::json::parse(snapshot.text.value_or("null"), nullptr, false);
}

namespace {

// An achievement join's fields: a '\' takes the character after it as it is, the separator ends a field.
std::vector<std::string> splitEscaped(const std::string& join, const std::string& separator) {
    // Starts with one empty field, so an empty join gives one empty field and not none. With "|"
    // as separator, "a\|b|c" gives "a|b" and "c".
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < join.size();) {
        // Tested before the separator, which is what keeps an escaped separator inside its field.
        // A backslash at the very end has nothing to escape and is kept as a character.
        if (join[i] == '\\' && i + 1 < join.size()) {
            fields.back() += join[i + 1];
            i += 2;
        } else if (!separator.empty() && join.compare(i, separator.size(), separator) == 0) {
            fields.emplace_back();
            i += separator.size();
        } else {
            fields.back() += join[i++];
        }
    }
    return fields;
}

// One line of a table: each cell padded to its column's width, newlines shown as spaces.
std::string tableLine(const std::vector<std::string>& cells, const std::vector<size_t>& widths) {
    std::string line = "   ";
    for (size_t i = 0; i < cells.size(); ++i) {
        std::string cell = cells[i];
        std::replace(cell.begin(), cell.end(), '\n', ' ');
        line += " " + cell;
        // The last column is not padded, which avoids trailing spaces. The comparison keeps the
        // unsigned subtraction from wrapping when a cell is wider than its column.
        if (i + 1 < cells.size()) line += std::string(widths[i] > cell.size() ? widths[i] - cell.size() : 0, ' ');
    }
    return line;
}

}  // namespace

// {"table": "achievements"}: the descriptions captured in ${descriptions} with the progress captured in
// ${progress}, both read with the local-player module's separator.
bool Runner::tableStep(const nlohmann::json& step, const std::string& where, std::string& error) {
    if (step["table"] != "achievements") {
        error = where + ": table: expected \"achievements\"";
        return false;
    }
    // Percentages by achievement, built first so that each description finds its own. If an
    // achievement was captured more than once, the last progress counts. Without a captured
    // "progress" the loop has nothing to do and the table shows "-".
    std::map<std::string, std::string> percent;
    for (const std::string& join : m_variables["progress"]) {
        const std::vector<std::string> fields = splitEscaped(join, m_localPlayerSeparator);
        if (fields.size() >= 2) percent[fields[0]] = fields[1];
    }
    const std::vector<std::string> header = {"achievement", "title", "points", "hidden", "progress"};
    std::vector<std::vector<std::string>> rows;
    nlohmann::json rowsJson = nlohmann::json::array();
    for (const std::string& join : m_variables["descriptions"]) {
        const std::vector<std::string> fields = splitEscaped(join, m_localPlayerSeparator);
        // The columns below read fields up to index 6: 0 is the identifier, 2 the title, 5 the
        // points and 6 whether it is hidden. A shorter join is left out of the table; joins read
        // with the wrong separator end up here.
        if (fields.size() < 7) continue;
        auto found = percent.find(fields[0]);
        const std::string progress = found == percent.end() ? "-" : found->second + "%";
        rows.push_back({fields[0], fields[2], fields[5], fields[6] == "true" ? "yes" : "no", progress});
        rowsJson.push_back({{"achievement", fields[0]},
                            {"title", fields[2]},
                            {"points", fields[5]},
                            {"hidden", fields[6] == "true"},
                            {"progress", found == percent.end() ? nlohmann::json(nullptr) : nlohmann::json(found->second)}});
    }
    std::vector<size_t> widths;
    // Two more than the longest text of the column, the heading included, so columns stay apart.
    for (const std::string& h : header) widths.push_back(h.size() + 2);
    for (const auto& row : rows) {
        for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size() + 2);
    }
    std::string text = "> table of achievements\n" + tableLine(header, widths);
    for (const auto& row : rows) text += "\n" + tableLine(row, widths);
    if (rows.empty()) text += "\n    (no descriptions captured in ${descriptions})";
    emit({{"type", "table"}, {"rows", rowsJson}}, text);
    return true;
}

// As worldSnapshot(), but members keep the order in which the library wrote them; the plain JSON
// type sorts them by name.
nlohmann::ordered_json Runner::orderedWorldSnapshot() {
    Value snapshot;
    std::string ignored;
    if (!simCall("QZSim_Snapshot", {}, snapshot, ignored)) return nullptr;
    return nlohmann::ordered_json::parse(snapshot.text.value_or("null"), nullptr, false);
}

void Runner::explainFailures() {
    std::vector<FailedRequest> failed;
    // Takes the list over before going through it: explain() calls into the library, and a failure
    // reported meanwhile goes into the now empty member and waits for the next round instead of
    // changing the list under the loop.
    failed.swap(m_failedRequests);
    for (const FailedRequest& f : failed) {
        const std::string text = explain(f);
        emit({{"type", "note"}, {"text", text}}, "    host: " + text);
    }
}

namespace {

// The IDs the world knows, from its snapshot: "leaderboards" (objects with "id") or "achievements".
std::vector<std::string> worldIDs(const nlohmann::json& snapshot, const char* member) {
    std::vector<std::string> ids;
    // A failed or unreadable snapshot gives no IDs instead of an exception.
    if (!snapshot.is_object() || !snapshot.contains(member) || !snapshot[member].is_array()) return ids;
    for (const auto& item : snapshot[member]) {
        if (item.is_string()) ids.push_back(item.get<std::string>());
        if (item.is_object() && item.contains("id") && item["id"].is_string()) ids.push_back(item["id"].get<std::string>());
    }
    return ids;
}

std::string listed(const std::vector<std::string>& ids) {
    if (ids.empty()) return "none";
    std::string out;
    for (const auto& id : ids) out += (out.empty() ? "" : ", ") + quote(id);
    return out;
}

// Splits at the separator without regard to escapes, for lists of IDs. Empty parts are kept, so
// "a||b" gives "a", "" and "b"; with an empty separator the text is one part.
std::vector<std::string> split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    if (separator.empty()) return {text};
    size_t start = 0;
    for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + separator.size()) {
        parts.push_back(text.substr(start, at - start));
    }
    parts.push_back(text.substr(start));
    return parts;
}

// What Game Center's "invalid parameter" can mean for a request, by what the request is about.
std::string refusedParameters(const std::string& request) {
    auto any = [&](std::initializer_list<const char*> names) {
        // request is a std::string, so this compares the characters and not the pointers.
        return std::any_of(names.begin(), names.end(), [&](const char* name) { return request == name; });
    };
    if (any({"LoadLeaderboards", "LoadEntriesForPlayerScope", "LoadEntriesForPlayers", "LoadPreviousOccurrence",
             "LoadImage", "SubmitScoreToLeaderboard", "SubmitScoreToLeaderboards"})) {
        return "of the leaderboard request (an unknown leaderboard or player, a range not starting at rank 1 or "
               "longer than 100, a scope out of range)";
    }
    if (any({"ReportAchievement", "LoadAchievements", "LoadAchievementDescriptions",
             "LoadAchievementDescriptionImage", "ResetAchievements"})) {
        return "of the achievement request (an unknown achievement)";
    }
    if (any({"FetchSavedGames", "SaveGameData", "LoadSavedGameData", "DeleteSavedGames", "HasConflictingSavedGames",
             "ResolveConflictingSavedGames"})) {
        return "of the saved-game request (a save without a name, versions to resolve that are not all of one "
               "name or not of this world)";
    }
    if (request == "LoadPhotoForSize") return "of the photo request (a photo size other than 0 (small) or 1 (normal))";
    if (any({"LoadFriends", "LoadFriendsWithIdentifiers", "LoadFriendsAuthorizationStatus", "LoadRecentPlayers",
             "LoadChallengableFriends"})) {
        return "of the friends request (an identifier of no player)";
    }
    if (any({"FindMatch", "ShowMatchmaker", "MatchForInvite", "AddPlayersToMatch", "ChooseBestHostingPlayer",
             "Rematch", "QueryMatchActivity"})) {
        return "of the match request (player counts out of range, a recipient of no player)";
    }
    return "of the request";
}

}  // namespace

// Turns a failed request into a sentence: what failed, with which code, and what to do about it
// where that is known. Domain and code choose the advice, and the request's name and remembered
// texts make it more exact. Unknown codes and domains get the plain first part, so there is always
// a line. A hash code of 0 is left out, as it stands for a call without one.
std::string Runner::explain(const FailedRequest& f) {
    const std::string text = (f.hashCode != 0 ? "request " + std::to_string(f.hashCode) + " (" + f.request + ")"
                                              : f.request) +
                             " failed (" + f.domain + " " + std::to_string(f.code) + ", " + quote(f.description) + ")";
    auto world = [&] { return worldSnapshot(); };
    // Names those of the asked IDs that the world does not have, next to the ones it has. It
    // returns an empty text when all are known, and the caller then falls back to the general
    // advice. The snapshot is taken now, after the step, so it shows the world as the step left
    // it.
    auto unknownOf = [&](const std::vector<std::string>& asked, const char* member, const char* what) {
        const std::vector<std::string> known = worldIDs(world(), member);
        std::vector<std::string> unknown;
        for (const auto& id : asked) {
            if (std::find(known.begin(), known.end(), id) == known.end()) unknown.push_back(id);
        }
        if (unknown.empty()) return std::string();
        return std::string(": not in the world: ") + what + " " + listed(unknown) + " (the world's " + what +
               "s: " + listed(known) + ")";
    };
    const auto texts = m_requestTexts.find(f.hashCode);
    if (f.domain == "QZMacCoreErrorDomain") {
        switch (f.code) {
            case 1: return text + ": the module the request needs is not initialised: initialise it first";
            case 2: return text + ": the local player is not signed in: Unity_RegisterAuthenticateHandler, then pump";
            case 3: return text + ": a text the request needs is null";
            case 4: {
                // Code 4 covers several things not found, and the description tells them apart.
                // This text has to match the start of the plug-in's message exactly; otherwise the
                // case falls through to the advice about players.
                static const std::string kLeaderboard = "Leaderboard not found with propertiesJoinToIdentifyLeaderboard:";
                if (f.description.rfind(kLeaderboard, 0) == 0) {
                    std::string named = f.description.substr(kLeaderboard.size());
                    // The message ends with a full stop behind the join. One is removed, so a stop
                    // belonging to the join itself stays.
                    if (!named.empty() && named.back() == '.') named.pop_back();
                    // A join has several fields and so contains the separator; a text without it
                    // was most likely an ID typed by hand. Without a known separator the same
                    // advice is given.
                    if (m_leaderboardSeparator.empty() || named.find(m_leaderboardSeparator) == std::string::npos) {
                        return text + ": a bare ID is not a leaderboard: name it by its join from an earlier load, "
                                      "the payload of a LoadLeaderboard event of Unity_LoadLeaderboards (capture it, "
                                      "then pass \"${boards[0]}\")";
                    }
                    return text + ": no leaderboard loaded now has this join: load the leaderboards first "
                                  "(Unity_LoadLeaderboards) and hand the join back as it came";
                }
                if (f.request == "LoadAchievementDescriptionImage") {
                    return text + ": no description of the last description load has this identifier: load them "
                                  "first (Unity_LoadAchievementDescriptions, again after a deinitialise)";
                }
                return text + ": no player is registered under this join or ID: name a player by a join the "
                              "plug-in sent (an entry's join from a load) or by the local player's ID";
            }
            case 5: return text + ": not available on this version of macOS";
            default: return text;
        }
    }
    if (f.domain == "GKErrorDomain") {
        switch (f.code) {
            case 3: return text + ": Game Center could not reach its server (a network failure; on the simulated platform, an injected one)";
            case 6: return text + ": Game Center: the local player is not signed in";
            case 15: return text + ": Game Center does not recognise this game";
            case 17: {
                std::string specific;
                if (f.request == "SubmitScoreToLeaderboards" && texts != m_requestTexts.end() && !texts->second.empty()) {
                    // The last text of the request is the list of leaderboards, joined with the
                    // separator given when that module was initialised. It is split here to check
                    // each ID by itself.
                    specific = unknownOf(split(texts->second.back(), m_leaderboardSeparator), "leaderboards", "leaderboard");
                } else if (f.request == "ReportAchievement") {
                    std::vector<std::string> asked;
                    // With a hash code the identifier is the first text of that very request.
                    // Without one, the latest QZReportAchievement is taken.
                    if (f.hashCode != 0 && texts != m_requestTexts.end() && !texts->second.empty()) {
                        asked.push_back(texts->second.front());
                    } else if (f.hashCode == 0 && !m_achievementReports.empty()) {
                        asked.push_back(m_achievementReports.back());
                    }
                    specific = unknownOf(asked, "achievements", "achievement");
                }
                // An ID missing from the world explains the refusal best; otherwise the general
                // list of causes for this kind of request is given.
                if (!specific.empty()) return text + specific;
                return text + ": Game Center refused a parameter " + refusedParameters(f.request);
            }
            default: return text;
        }
    }
    return text;
}

void Runner::printSummary() {
    // Back to no step, so the JSON summary carries no step number. Entry batches, saved-game data
    // and match data have lines of their own in the timeline but are not part of the events
    // counted here.
    m_step = 0;
    emit({{"type", "summary"},
          {"calls", m_calls},
          {"requests", m_requests},
          {"events", m_events},
          {"messages", m_messages},
          {"logLines", m_logLines},
          {"failures", m_failures}},
         "\n== Summary ==\n  calls: " + std::to_string(m_calls) + " (asynchronous requests: " +
             std::to_string(m_requests) + ")\n  events: " + std::to_string(m_events) +
             "\n  messages: " + std::to_string(m_messages) + "\n  log lines: " + std::to_string(m_logLines) +
             "\n  failures: " + std::to_string(m_failures) + " (completion events with \"false\" and refused actions)");
}

}  // namespace qzhost
