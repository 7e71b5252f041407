// Written for this project's compile check of platform/apple on Linux (make apple-check); not Apple's
// header. CoreFoundation as the backend uses it: the main bundle's version number and the types of
// property-list numbers.
#pragma once

#include <objc/QZDeclarations.h>

typedef const void* CFTypeRef;
typedef unsigned long CFTypeID;
typedef const struct __CFBundle* CFBundleRef;
typedef const struct __CFBoolean* CFBooleanRef;
typedef const struct __CFNumber* CFNumberRef;

extern "C" {
CFBundleRef _Null_unspecified CFBundleGetMainBundle(void);
UInt32 CFBundleGetVersionNumber(CFBundleRef _Null_unspecified bundle);
CFTypeID CFGetTypeID(CFTypeRef _Nonnull cf);
CFTypeID CFBooleanGetTypeID(void);
Boolean CFNumberIsFloatType(CFNumberRef _Nonnull number);
}
