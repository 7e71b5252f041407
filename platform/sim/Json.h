#pragma once
// Reading world files and actions: typed access to JSON members that names the member on refusal,
// as in `leaderboards[0].entries[2].score: expected an integer`.

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/World.h"

namespace platform::sim {

struct ReadError {
    std::string message;
};

[[noreturn]] void fail(const std::string& path, const std::string& what);
std::string memberPath(const std::string& path, const std::string& name);
std::string indexPath(const std::string& path, size_t index);

void expectObject(const nlohmann::ordered_json& value, const std::string& path);
void expectArray(const nlohmann::ordered_json& value, const std::string& path);
// Refuses members not in the list; members whose names start with "_" are comments and are skipped.
void allowOnly(const nlohmann::ordered_json& object, const std::string& path, std::initializer_list<const char*> names);

std::string readText(const nlohmann::ordered_json& value, const std::string& path);
std::vector<std::string> readTextList(const nlohmann::ordered_json& value, const std::string& path);
int64_t readInteger(const nlohmann::ordered_json& value, const std::string& path);
uint64_t readUnsigned(const nlohmann::ordered_json& value, const std::string& path);
double readNumber(const nlohmann::ordered_json& value, const std::string& path);
bool readBool(const nlohmann::ordered_json& value, const std::string& path);
Date readDate(const nlohmann::ordered_json& value, const std::string& path);
Bytes readBase64(const nlohmann::ordered_json& value, const std::string& path);
// {"domain", "code", "description", "recoverySuggestion", "failureReason", "userInfo"}
ErrorPtr readError(const nlohmann::ordered_json& value, const std::string& path);
// {"operation", "error"}
InjectedFailure readFailure(const nlohmann::ordered_json& value, const std::string& path);
// A property-list value: text, number, boolean, array or object (no null).
Value readPropertyListValue(const nlohmann::ordered_json& value, const std::string& path);

// Optional members: an omitted member leaves the target as it is; for texts, null makes it absent.
void readOptionalText(const nlohmann::ordered_json& object, const std::string& path, const char* name,
                      std::optional<std::string>& target);
void readOptionalBool(const nlohmann::ordered_json& object, const std::string& path, const char* name, bool& target);

// JSON of a value, for the snapshot.
nlohmann::ordered_json toJson(const Value& value);

}  // namespace platform::sim
