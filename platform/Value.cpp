/*
 * Looks up dictionary keys and renders a Value as log text. describe starts one string and
 * describeInto appends to it, calling itself for contained values with nested set, which is what
 * sends strings through quoted.
 */
#include "platform/Value.h"

#include "platform/Numbers.h"

namespace platform {

// A linear scan, so the first of duplicate keys wins. The pointer leads into the dictionary itself
// and holds only while that entry stays in place.
const Value* find(const Value::Dictionary& dictionary, const std::string& key) {
    for (const auto& [k, v] : dictionary) {
        if (k == key) return &v;
    }
    return nullptr;
}

namespace {

// A string needs quotes in the platform's description unless it is a plain word.
bool needsQuotes(const std::string& s) {
    if (s.empty()) return true;
    // Unsigned so that non-ASCII bytes reach the c >= 0x80 test and count as plain. A space or
    // hyphen does not, so a-b gets quotes.
    for (unsigned char c : s) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                     c == '.' || c == '$' || c == '/' || c == ':' || c >= 0x80;
        if (!plain) return true;
    }
    return false;
}

std::string quoted(const std::string& s) {
    if (!needsQuotes(s)) return s;
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out.push_back('\\');
        // Keeps a line break from splitting the log line; other control characters are copied as
        // they are, inside the quotes.
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

void describeInto(const Value& value, std::string& out, bool nested) {
    if (value.isNull()) {
        out += "<null>";
    } else if (value.isBool()) {
        out += value.asBool() ? "1" : "0";
    } else if (value.isInteger()) {
        out += std::to_string(value.asInteger());
    } else if (value.isReal()) {
        // Shortest text that reads back as the same double, with a point whatever the host's locale.
        appendShortest(out, value.asReal());
    } else if (value.isString()) {
        // At the top level the text a b stays bare; inside an array it becomes ( "a b" ), so its
        // bounds stay visible.
        out += nested ? quoted(value.asString()) : value.asString();
    } else if (value.isArray()) {
        out += "(";
        bool first = true;
        for (const auto& element : value.asArray()) {
            out += first ? " " : ", ";
            first = false;
            describeInto(element, out, true);
        }
        // The closing space belongs to the last element: 1 and 2 give ( 1, 2 ), while an empty
        // array gives ().
        out += value.asArray().empty() ? ")" : " )";
    } else {
        out += "{";
        for (const auto& [key, element] : value.asDictionary()) {
            out += " ";
            // Keys are quoted by the same rule at any depth, even in a top-level dictionary.
            out += quoted(key);
            out += " = ";
            describeInto(element, out, true);
            out += ";";
        }
        out += value.asDictionary().empty() ? "}" : " }";
    }
}

}  // namespace

std::string describe(const Value& value) {
    std::string out;
    describeInto(value, out, false);
    return out;
}

}  // namespace platform
