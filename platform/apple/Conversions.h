#pragma once
// Between Apple's objects and the platform interfaces' values, in one place: texts, dates, errors,
// property-list values, rectangles and player lists. Absent on one side is nil on the other. A member
// a collection being built refuses with an exception is left out, with the guard's line (Guard.h).

#import <AppKit/AppKit.h>
#import <Foundation/Foundation.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/AppKit.h"
#include "platform/Error.h"
#include "platform/Foundation.h"
#include "platform/Value.h"

namespace platform::apple {

// ---- Texts ------------------------------------------------------------------------------------

// Never nil: text that is not UTF-8 becomes the empty text, as it does everywhere in the plug-in.
NSString* _Nonnull toNSString(const std::string& text);
// nil when absent.
NSString* _Nullable toNSString(const std::optional<std::string>& text);
// Absent for nil (and for an object that turns out not to be a string).
std::optional<std::string> toString(NSString* _Nullable text);
// A string array's texts; other elements are left out. Empty for nil.
std::vector<std::string> toStrings(NSArray* _Nullable texts);
NSArray<NSString*>* _Nonnull toNSStrings(const std::vector<std::string>& texts);

// ---- Dates and bytes ---------------------------------------------------------------------------

OptionalDate toDate(NSDate* _Nullable date);
NSDate* _Nonnull toNSDate(Date date);
std::optional<Bytes> toBytes(NSData* _Nullable data);

// ---- Property-list values ------------------------------------------------------------------------

// NSNumber keeps its own type: a boolean stays a boolean and an integer an integer, whatever its
// value. NSNull is null. Objects without a Value kind of their own (data, dates, URLs, errors) become
// their description, which is what the plug-in's log lines show of them.
Value toValue(id _Nullable object);
Value::Dictionary toDictionary(NSDictionary* _Nullable dictionary);
// Null becomes NSNull, so that arrays and dictionaries keep their places.
id _Nonnull toObject(const Value& value);
NSDictionary<NSString*, id>* _Nonnull toNSDictionary(const Value::Dictionary& dictionary);

// ---- Errors -------------------------------------------------------------------------------------

// Domain, code and user information, with the localized texts the error gives (which may come from
// its domain rather than its dictionary) written into the user information under their keys.
ErrorPtr toError(NSError* _Nullable error);

// ---- Geometry -----------------------------------------------------------------------------------

Rect toRect(NSRect rect);
NSRect toNSRect(const Rect& rect);

}  // namespace platform::apple
