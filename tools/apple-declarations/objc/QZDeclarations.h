// Written for this project's compile check of platform/apple on Linux (make apple-check); these are
// not Apple's headers and no Mac build reads them. They declare, in our own words, only what the
// backend uses, with Apple's selectors, types, nullability and availability.
//
// The common ground of every framework declaration: Objective-C's basic types and the annotations
// the declarations carry.
#pragma once

#if !__has_feature(objc_arc)
#error "The Apple backend is built with ARC."
#endif

#include <stdint.h>

#if defined(__x86_64__)
typedef signed char BOOL;
#else
typedef bool BOOL;  // Apple silicon
#endif
#define YES ((BOOL)1)
#define NO ((BOOL)0)
#define nil nullptr

typedef long NSInteger;
typedef unsigned long NSUInteger;
typedef double NSTimeInterval;
typedef double CGFloat;
typedef uint32_t UInt32;
typedef unsigned char Boolean;

#define QZ_ASSUME_NONNULL_BEGIN _Pragma("clang assume_nonnull begin")
#define QZ_ASSUME_NONNULL_END _Pragma("clang assume_nonnull end")

// Availability on macOS: introduced, and introduced then deprecated.
#define QZ_MACOS(since) __attribute__((availability(macos, introduced = since)))
#define QZ_MACOS_DEPRECATED(since, until, text) \
    __attribute__((availability(macos, introduced = since, deprecated = until, message = text)))
// Symbols of a framework that may be missing at run time (GameKit's constants).
#define QZ_WEAK_IMPORT extern __attribute__((weak_import))
#define QZ_EXTERN extern

#define QZ_ENUM(type, name) \
    typedef enum name : type name; \
    enum name : type

#define QZ_ROOT_CLASS __attribute__((objc_root_class))
// A class whose exception type (the type information @catch matches) its framework exports.
#define QZ_EXCEPTION_CLASS __attribute__((objc_exception))
#define QZ_INNER_POINTER __attribute__((objc_returns_inner_pointer))
