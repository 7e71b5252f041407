#pragma once
// A property-list value: what the key-value store holds, what error user information and
// notification user information carry, and what the JSON writer writes.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

class Value {
public:
    using Array = std::vector<Value>;
    // Keeps insertion order, like the platform's dictionaries keep an order of their own.
    using Dictionary = std::vector<std::pair<std::string, Value>>;
    using Storage = std::variant<std::monostate, bool, int64_t, double, std::string, Array, Dictionary>;

    Value() = default;
    Value(bool b) : m_storage(b) {}
    Value(int32_t i) : m_storage(int64_t{i}) {}
    Value(int64_t i) : m_storage(i) {}
    Value(double d) : m_storage(d) {}
    Value(std::string s) : m_storage(std::move(s)) {}
    Value(const char* s) : m_storage(std::string(s)) {}
    Value(Array a) : m_storage(std::move(a)) {}
    Value(Dictionary d) : m_storage(std::move(d)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(m_storage); }
    bool isBool() const { return std::holds_alternative<bool>(m_storage); }
    bool isInteger() const { return std::holds_alternative<int64_t>(m_storage); }
    bool isReal() const { return std::holds_alternative<double>(m_storage); }
    bool isNumber() const { return isBool() || isInteger() || isReal(); }
    bool isString() const { return std::holds_alternative<std::string>(m_storage); }
    bool isArray() const { return std::holds_alternative<Array>(m_storage); }
    bool isDictionary() const { return std::holds_alternative<Dictionary>(m_storage); }

    bool asBool() const { return std::get<bool>(m_storage); }
    int64_t asInteger() const { return std::get<int64_t>(m_storage); }
    double asReal() const { return std::get<double>(m_storage); }
    const std::string& asString() const { return std::get<std::string>(m_storage); }
    const Array& asArray() const { return std::get<Array>(m_storage); }
    const Dictionary& asDictionary() const { return std::get<Dictionary>(m_storage); }

    const Storage& storage() const { return m_storage; }

    friend bool operator==(const Value&, const Value&) = default;

private:
    Storage m_storage;
};

// Looks a key up in a dictionary; null when it is not there.
const Value* find(const Value::Dictionary& dictionary, const std::string& key);

// The platform's text form of a value, as "%@" writes it in log lines: a string stands for itself,
// numbers in decimal, booleans as 1 and 0, arrays as ( a, b ), dictionaries as { key = value; }.
std::string describe(const Value& value);

}  // namespace platform
