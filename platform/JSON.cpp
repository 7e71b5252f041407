/*
 * Turns a Value tree into JSON text by recursion: writeJSON starts one string, writeValue appends
 * to it and calls itself for array elements and dictionary members, and writeString serves both
 * string values and keys. Failure passes up as false through each level, leaving partial text
 * behind, which writeJSON drops, so its caller gets a whole document or nothing.
 */
#include "platform/JSON.h"

#include <cmath>
#include <cstdio>

#include "platform/Numbers.h"
#include "platform/UTF8.h"

namespace platform {

namespace {

bool writeString(const std::string& text, std::string& out) {
    // Checked before the opening quote, so the loop can copy bytes from 0x80 up without looking at
    // sequences.
    if (!isValidUTF8(text)) return false;
    out.push_back('"');
    // Unsigned matters: as negative chars, non-ASCII bytes would pass the c < 0x20 test and be
    // escaped one by one.
    for (unsigned char c : text) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char escape[8];
                    std::snprintf(escape, sizeof escape, "\\u%04x", c);
                    out += escape;
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
    }
    out.push_back('"');
    return true;
}

bool writeValue(const Value& value, std::string& out) {
    if (value.isNull()) {
        out += "null";
    } else if (value.isBool()) {
        out += value.asBool() ? "true" : "false";
    } else if (value.isInteger()) {
        out += std::to_string(value.asInteger());
    } else if (value.isReal()) {
        double d = value.asReal();
        // appendShortest would write nan or inf, which JSON has no form for. A whole real loses
        // its point: 3.0 is written as 3, like an integer.
        if (!std::isfinite(d)) return false;
        // Shortest text that reads back as the same double, with a point whatever the host's locale.
        appendShortest(out, d);
    } else if (value.isString()) {
        return writeString(value.asString(), out);
    } else if (value.isArray()) {
        out.push_back('[');
        bool first = true;
        for (const auto& element : value.asArray()) {
            if (!first) out.push_back(',');
            first = false;
            if (!writeValue(element, out)) return false;
        }
        out.push_back(']');
    } else {
        out.push_back('{');
        bool first = true;
        // Members go out in stored order, and a key stored twice is written twice.
        for (const auto& [key, element] : value.asDictionary()) {
            if (!first) out.push_back(',');
            first = false;
            if (!writeString(key, out)) return false;
            out.push_back(':');
            if (!writeValue(element, out)) return false;
        }
        out.push_back('}');
    }
    return true;
}

}  // namespace

std::optional<std::string> writeJSON(const Value& value) {
    std::string out;
    if (!writeValue(value, out)) return std::nullopt;
    return out;
}

}  // namespace platform
