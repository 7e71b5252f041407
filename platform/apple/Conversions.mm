#import "platform/apple/Conversions.h"

#include <cstring>
#include <limits>

#include "platform/apple/Guard.h"

namespace platform::apple {

// ---- Texts ------------------------------------------------------------------------------------

NSString* toNSString(const std::string& text) {
    NSString* string = [[NSString alloc] initWithBytes:text.data() length:text.size() encoding:NSUTF8StringEncoding];
    return string ? string : [[NSString alloc] init];
}

NSString* toNSString(const std::optional<std::string>& text) { return text ? toNSString(*text) : nil; }

std::optional<std::string> toString(NSString* text) {
    if (![text isKindOfClass:[NSString class]]) return std::nullopt;
    // Lossy only for lone UTF-16 surrogates, which UTF-8 cannot carry.
    NSData* bytes = [text dataUsingEncoding:NSUTF8StringEncoding allowLossyConversion:YES];
    if (!bytes) return std::string();
    return std::string(static_cast<const char*>(bytes.bytes), bytes.length);
}

std::vector<std::string> toStrings(NSArray* texts) {
    std::vector<std::string> strings;
    if (![texts isKindOfClass:[NSArray class]]) return strings;
    strings.reserve(texts.count);
    for (NSUInteger i = 0; i < texts.count; ++i) {
        if (auto text = toString([texts objectAtIndex:i])) strings.push_back(std::move(*text));
    }
    return strings;
}

NSArray<NSString*>* toNSStrings(const std::vector<std::string>& texts) {
    NSMutableArray<NSString*>* strings = [NSMutableArray arrayWithCapacity:texts.size()];
    for (const std::string& text : texts) {
        NSString* string = toNSString(text);
        guarded("[NSMutableArray addObject:]", ^{
            [strings addObject:string];
        });
    }
    return strings;
}

// ---- Dates and bytes ---------------------------------------------------------------------------

OptionalDate toDate(NSDate* date) {
    if (![date isKindOfClass:[NSDate class]]) return std::nullopt;
    return date.timeIntervalSinceReferenceDate;
}

NSDate* toNSDate(Date date) { return [NSDate dateWithTimeIntervalSinceReferenceDate:date]; }

std::optional<Bytes> toBytes(NSData* data) {
    if (![data isKindOfClass:[NSData class]]) return std::nullopt;
    const auto* first = static_cast<const uint8_t*>(data.bytes);
    if (!first || data.length == 0) return Bytes();
    return Bytes(first, first + data.length);
}

// ---- Property-list values ------------------------------------------------------------------------

namespace {

Value numberValue(NSNumber* number) {
    CFTypeRef reference = (__bridge CFTypeRef)number;
    // A boolean is CoreFoundation's boolean object; 1 and 0 stored as integers are not.
    if (CFGetTypeID(reference) == CFBooleanGetTypeID()) return Value(number.boolValue != NO);
    if (CFNumberIsFloatType((__bridge CFNumberRef)number)) return Value(number.doubleValue);
    // An unsigned value past the signed range keeps its magnitude as a real.
    const char* type = number.objCType;
    if (type && std::strcmp(type, "Q") == 0 &&
        number.unsignedLongLongValue > static_cast<unsigned long long>(std::numeric_limits<int64_t>::max())) {
        return Value(static_cast<double>(number.unsignedLongLongValue));
    }
    return Value(static_cast<int64_t>(number.longLongValue));
}

}  // namespace

Value toValue(id object) {
    if (!object || [object isKindOfClass:[NSNull class]]) return Value();
    if ([object isKindOfClass:[NSString class]]) return Value(*toString(object));
    if ([object isKindOfClass:[NSNumber class]]) return numberValue(object);
    if ([object isKindOfClass:[NSArray class]]) {
        NSArray* array = object;
        Value::Array values;
        values.reserve(array.count);
        for (NSUInteger i = 0; i < array.count; ++i) values.push_back(toValue([array objectAtIndex:i]));
        return Value(std::move(values));
    }
    if ([object isKindOfClass:[NSDictionary class]]) return Value(toDictionary(object));
    return Value(*toString([(id<NSObject>)object description]));
}

Value::Dictionary toDictionary(NSDictionary* dictionary) {
    Value::Dictionary pairs;
    if (![dictionary isKindOfClass:[NSDictionary class]]) return pairs;
    NSArray* keys = dictionary.allKeys;
    pairs.reserve(keys.count);
    for (NSUInteger i = 0; i < keys.count; ++i) {
        id key = [keys objectAtIndex:i];
        // Property lists key by text; another key is shown by its description.
        std::optional<std::string> name = toString(key);
        if (!name) name = toString([(id<NSObject>)key description]);
        pairs.emplace_back(name.value_or(std::string()), toValue([dictionary objectForKey:key]));
    }
    return pairs;
}

id toObject(const Value& value) {
    if (value.isBool()) return [NSNumber numberWithBool:value.asBool() ? YES : NO];
    if (value.isInteger()) return [NSNumber numberWithLongLong:value.asInteger()];
    if (value.isReal()) return [NSNumber numberWithDouble:value.asReal()];
    if (value.isString()) return toNSString(value.asString());
    if (value.isArray()) {
        NSMutableArray* array = [NSMutableArray arrayWithCapacity:value.asArray().size()];
        for (const Value& element : value.asArray()) {
            id object = toObject(element);
            guarded("[NSMutableArray addObject:]", ^{
                [array addObject:object];
            });
        }
        return array;
    }
    if (value.isDictionary()) return toNSDictionary(value.asDictionary());
    return [NSNull null];
}

NSDictionary<NSString*, id>* toNSDictionary(const Value::Dictionary& dictionary) {
    NSMutableDictionary<NSString*, id>* objects = [NSMutableDictionary dictionaryWithCapacity:dictionary.size()];
    for (const auto& [key, value] : dictionary) {
        id object = toObject(value);
        NSString* name = toNSString(key);
        guarded("[NSMutableDictionary setObject:forKey:]", ^{
            [objects setObject:object forKey:name];
        });
    }
    return objects;
}

// ---- Errors -------------------------------------------------------------------------------------

namespace {

// A text the error derives elsewhere than from its dictionary (a domain's provider) is added under its
// key; one the dictionary holds stays as it is, so the error's text form reads as Apple writes it.
void addText(Value::Dictionary& userInfo, const char* key, const std::optional<std::string>& text) {
    if (!text || find(userInfo, key)) return;
    userInfo.emplace_back(key, Value(*text));
}

// Apple's key constants under the interface's names, should their values ever differ.
void renameKey(Value::Dictionary& userInfo, NSString* appleKey, const char* key) {
    const std::optional<std::string> name = toString(appleKey);
    if (!name || *name == key) return;
    for (auto& pair : userInfo) {
        if (pair.first == *name) pair.first = key;
    }
}

}  // namespace

ErrorPtr toError(NSError* error) {
    if (![error isKindOfClass:[NSError class]]) return nullptr;
    std::string domain = toString(error.domain).value_or(std::string());
    const auto code = static_cast<int64_t>(error.code);
    Value::Dictionary userInfo = toDictionary(error.userInfo);
    renameKey(userInfo, NSLocalizedDescriptionKey, kLocalizedDescriptionKey);
    renameKey(userInfo, NSLocalizedRecoverySuggestionErrorKey, kLocalizedRecoverySuggestionKey);
    renameKey(userInfo, NSLocalizedFailureReasonErrorKey, kLocalizedFailureReasonKey);
    // The generic sentence is what the platform error writes by itself.
    std::optional<std::string> description = toString(error.localizedDescription);
    if (description && *description == Error(domain, code).localizedDescription()) description.reset();
    addText(userInfo, kLocalizedDescriptionKey, description);
    addText(userInfo, kLocalizedRecoverySuggestionKey, toString(error.localizedRecoverySuggestion));
    addText(userInfo, kLocalizedFailureReasonKey, toString(error.localizedFailureReason));
    return makeError(std::move(domain), code, std::move(userInfo));
}

// ---- Geometry -----------------------------------------------------------------------------------

Rect toRect(NSRect rect) { return {rect.origin.x, rect.origin.y, rect.size.width, rect.size.height}; }

NSRect toNSRect(const Rect& rect) { return NSMakeRect(rect.x, rect.y, rect.width, rect.height); }

}  // namespace platform::apple
