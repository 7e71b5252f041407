/*
 * Turns parsed JSON into the simulation's typed values, and property-list values back into JSON.
 * Each reader takes the value together with its path in the document, and the first mismatch
 * throws a ReadError naming that path, so nothing is returned for input that does not fit. Small
 * readers for text, numbers, dates and bytes are the base; readError and readFailure build on
 * them, checking first for an object and for unknown fields. Property-list values are read by
 * recursion with a depth limit.
 */
#include "platform/sim/Json.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/Base64.h"
#include "platform/ISO8601.h"

namespace platform::sim {

using json = nlohmann::ordered_json;

// Never returns. The readers rely on this: after a failed check they go on to use the value
// without a test or a return of their own. A message reads like "players[2].name: expected a
// string".
void fail(const std::string& path, const std::string& what) { throw ReadError{path + ": " + what}; }

// The root has an empty path, so its members are named without a leading dot: "players", then
// "players.name" one level down.
std::string memberPath(const std::string& path, const std::string& name) {
    return path.empty() ? name : path + "." + name;
}

std::string indexPath(const std::string& path, size_t index) { return path + "[" + std::to_string(index) + "]"; }

void expectObject(const json& value, const std::string& path) {
    if (!value.is_object()) fail(path, "expected an object");
}

void expectArray(const json& value, const std::string& path) {
    if (!value.is_array()) fail(path, "expected an array");
}

// Callers check for an object first, since key() works on object iterators only. Refusing unknown
// names turns a misspelt field into an error instead of silently ignoring it.
void allowOnly(const json& object, const std::string& path, std::initializer_list<const char*> names) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::string& key = it.key();
        // Names starting with an underscore pass whatever they hold. The emptiness test guards
        // key[0], and an empty name goes on to the lookup like any other.
        if (!key.empty() && key[0] == '_') continue;
        if (std::none_of(names.begin(), names.end(), [&](const char* name) { return key == name; })) {
            fail(memberPath(path, key), "unknown field");
        }
    }
}

std::string readText(const json& value, const std::string& path) {
    if (!value.is_string()) fail(path, "expected a string");
    return value.get<std::string>();
}

std::vector<std::string> readTextList(const json& value, const std::string& path) {
    expectArray(value, path);
    std::vector<std::string> out;
    for (size_t i = 0; i < value.size(); ++i) out.push_back(readText(value[i], indexPath(path, i)));
    return out;
}

int64_t readInteger(const json& value, const std::string& path) {
    if (!value.is_number_integer()) fail(path, "expected an integer");
    // The parser stores non-negative integers as unsigned, so a value can exceed the signed range.
    // Without this test 9223372036854775808 would come out as -9223372036854775808.
    if (value.is_number_unsigned() && value.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        fail(path, "expected an integer from -9223372036854775808 to 9223372036854775807");
    }
    return value.get<int64_t>();
}

// Depends on the parser marking non-negative integers as unsigned. A json value built in code from
// a signed int is refused even when it is positive. The two checks give -1 and 1.5 different
// messages.
uint64_t readUnsigned(const json& value, const std::string& path) {
    if (!value.is_number_integer()) fail(path, "expected an integer");
    if (!value.is_number_unsigned()) fail(path, "expected an integer that is not negative");
    return value.get<uint64_t>();
}

// Integers are accepted too and converted to double, so those beyond 2^53 may lose their last
// digits.
double readNumber(const json& value, const std::string& path) {
    if (!value.is_number()) fail(path, "expected a number");
    return value.get<double>();
}

bool readBool(const json& value, const std::string& path) {
    if (!value.is_boolean()) fail(path, "expected a boolean");
    return value.get<bool>();
}

Date readDate(const json& value, const std::string& path) {
    if (!value.is_string()) fail(path, "expected a date in RFC 3339 form, like 2024-03-06T12:00:00Z");
    auto date = parseRFC3339(value.get<std::string>());
    // Must come before the general message: it picks out dates whose form is right but whose year
    // falls outside the range, so that the error names the range instead of blaming the form.
    if (!date && isRFC3339OutsideYears(value.get<std::string>()))
        fail(path, "expected a date from 0000-01-01T00:00:00Z to 9999-12-31T23:59:59.999Z (in UTC)");
    if (!date) fail(path, "expected a date in RFC 3339 form, like 2024-03-06T12:00:00Z");
    return *date;
}

Bytes readBase64(const json& value, const std::string& path) {
    const std::string text = readText(value, path);
    auto bytes = base64Decode(text);
    if (!bytes) fail(path, "expected base64 text (RFC 4648, with padding)");
    return *bytes;
}

// Distinguishes three cases: an absent member leaves target as it was, null clears it, and a
// string replaces it. A caller can thus preset a default that the document may keep, remove or
// change.
void readOptionalText(const json& object, const std::string& path, const char* name, std::optional<std::string>& target) {
    auto member = object.find(name);
    if (member == object.end()) return;
    if (member->is_null()) {
        target.reset();
        return;
    }
    if (!member->is_string()) fail(memberPath(path, name), "expected a string or null");
    target = member->get<std::string>();
}

// An absent member keeps the caller's default. Null is an error here, as a bool has no empty state
// to stand for it.
void readOptionalBool(const json& object, const std::string& path, const char* name, bool& target) {
    auto member = object.find(name);
    if (member == object.end()) return;
    target = readBool(*member, memberPath(path, name));
}

namespace {

// Property lists have no depth limit of their own; a value nested deeper than this is refused, so
// that reading it (and naming its path) cannot exhaust the stack.
constexpr int kMaxPropertyListDepth = 64;

// The outermost value has depth 0 and each array or object adds one, so depth 64 is still read and
// 65 is refused. Null matches none of the branches and ends at the final fail.
Value readPropertyListValueAt(const json& value, const std::string& path, int depth) {
    if (depth > kMaxPropertyListDepth) fail(path, "nested more than 64 levels deep");
    if (value.is_string()) return Value(value.get<std::string>());
    if (value.is_boolean()) return Value(value.get<bool>());
    // Goes through readInteger so that an integer beyond the signed range is refused with its path
    // rather than wrapped.
    if (value.is_number_integer()) return Value(readInteger(value, path));
    if (value.is_number_float()) return Value(value.get<double>());
    if (value.is_array()) {
        Value::Array items;
        for (size_t i = 0; i < value.size(); ++i) {
            items.push_back(readPropertyListValueAt(value[i], indexPath(path, i), depth + 1));
        }
        return Value(std::move(items));
    }
    if (value.is_object()) {
        Value::Dictionary pairs;
        // ordered_json keeps members in document order, and appending them as pairs carries that
        // order into the dictionary.
        for (const auto& [key, item] : value.items()) {
            pairs.emplace_back(key, readPropertyListValueAt(item, memberPath(path, key), depth + 1));
        }
        return Value(std::move(pairs));
    }
    fail(path, "expected a string, number, boolean, array or object");
}

}  // namespace

Value readPropertyListValue(const json& value, const std::string& path) {
    return readPropertyListValueAt(value, path, 0);
}

// Only "code" is required: without "domain" the error belongs to kGKErrorDomain, and the texts
// stay unset whether they are absent or null.
ErrorPtr readError(const json& value, const std::string& path) {
    expectObject(value, path);
    allowOnly(value, path, {"domain", "code", "description", "recoverySuggestion", "failureReason", "userInfo"});
    std::string domain = kGKErrorDomain;
    if (auto member = value.find("domain"); member != value.end()) domain = readText(*member, memberPath(path, "domain"));
    auto code = value.find("code");
    if (code == value.end()) fail(memberPath(path, "code"), "missing");
    const int64_t number = readInteger(*code, memberPath(path, "code"));
    std::optional<std::string> description, recovery, reason;
    readOptionalText(value, path, "description", description);
    readOptionalText(value, path, "recoverySuggestion", recovery);
    readOptionalText(value, path, "failureReason", reason);
    Value::Dictionary extra;
    if (auto info = value.find("userInfo"); info != value.end()) {
        Value converted = readPropertyListValue(*info, memberPath(path, "userInfo"));
        // The reader accepts any property-list value, so the kind is tested afterwards;
        // asDictionary may only be used once it is known to be a dictionary.
        if (!converted.isDictionary()) fail(memberPath(path, "userInfo"), "expected an object");
        extra = converted.asDictionary();
    }
    return makeWorldError(domain, number, description, recovery, reason, extra);
}

InjectedFailure readFailure(const json& value, const std::string& path) {
    expectObject(value, path);
    allowOnly(value, path, {"operation", "error"});
    auto operation = value.find("operation");
    if (operation == value.end()) fail(memberPath(path, "operation"), "missing");
    InjectedFailure failure;
    failure.operation = readText(*operation, memberPath(path, "operation"));
    // An operation name that nothing knows would otherwise be accepted and never take effect, so
    // it is reported while reading.
    if (!isKnownOperation(failure.operation)) {
        fail(memberPath(path, "operation"), "unknown operation \"" + failure.operation + "\"");
    }
    auto error = value.find("error");
    // Only an absent "error" gets the default. An explicit null goes to readError and is refused
    // there, since it is not an object.
    if (error == value.end()) {
        // Creations are refused without an error; the others fail as the network would.
        failure.error = makeWorldError(kGKErrorDomain, kGKErrorCommunicationsFailure,
                                       "The requested operation could not be completed due to an error communicating "
                                       "with the server.");
    } else {
        failure.error = readError(*error, memberPath(path, "error"));
    }
    return failure;
}

// Converts by the value's kind, recursing into arrays and dictionaries without a depth limit of
// its own. A kind that none of the branches handle becomes null.
nlohmann::ordered_json toJson(const Value& value) {
    if (value.isBool()) return value.asBool();
    if (value.isInteger()) return value.asInteger();
    if (value.isReal()) {
        // JSON has no way to write NaN or infinity, so they are turned into null here.
        if (!std::isfinite(value.asReal())) return nullptr;
        return value.asReal();
    }
    if (value.isString()) return value.asString();
    if (value.isArray()) {
        auto out = nlohmann::ordered_json::array();
        for (const auto& item : value.asArray()) out.push_back(toJson(item));
        return out;
    }
    if (value.isDictionary()) {
        auto out = nlohmann::ordered_json::object();
        // Assignment by key means that if a dictionary holds a key twice, the later value wins and
        // stands in the first one's place.
        for (const auto& [key, item] : value.asDictionary()) out[key] = toJson(item);
        return out;
    }
    return nullptr;
}

}  // namespace platform::sim
