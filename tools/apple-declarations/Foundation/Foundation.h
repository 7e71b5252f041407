// Written for this project's compile check of platform/apple on Linux (make apple-check); not Apple's
// header. Foundation as the backend uses it: the root class, strings, numbers, collections, data,
// dates, errors, URLs, the process, the bundle, the locale, threads, the notification centre,
// key-value observing, the file manager and the iCloud key-value store.
#pragma once

#include <CoreFoundation/CoreFoundation.h>
#include <dispatch/dispatch.h>
#include <objc/QZDeclarations.h>

// Gives the compiler signatures, nullability and system versions to check Objective-C++ callers
// against; no method here has a body. A pointer counts as nonnull unless marked nullable, so those
// marks show where a caller has to handle nil. Values cross between C++ and the frameworks as
// boxed strings, numbers and data held in arrays and dictionaries, and whatever is typed id has to
// be tested for its class before use. Changes arrive through a notification block or the key-value
// observing method, and each registration is paired with a remove call.
QZ_ASSUME_NONNULL_BEGIN

@class NSString;
@class Protocol;

// Shares its name with the root class, which adopts it; protocols and classes have separate
// namespaces. It lets an id<NSObject>, such as the token addObserverForName: returns, still answer
// isKindOfClass:.
@protocol NSObject
- (BOOL)isKindOfClass:(Class)aClass;
- (BOOL)conformsToProtocol:(Protocol*)aProtocol;
@property(readonly, copy) NSString* description;
@end

@protocol NSCopying
@end

QZ_ROOT_CLASS
@interface NSObject <NSObject>
+ (instancetype)alloc;
+ (instancetype)new;
+ (Class)class;
- (instancetype)init;
@end

// ---- Strings, numbers, data, dates, URLs -----------------------------------------------------

typedef NSUInteger NSStringEncoding;
// The value is compiled into callers as a constant, so it has to equal the real framework's.
enum : NSStringEncoding { NSUTF8StringEncoding = 4 };

// Needed ahead of its interface because NSString's dataUsingEncoding: returns one.
@class NSData;

// The initialiser's length counts bytes and the property counts UTF-16 units: an emoji outside the
// basic plane is 4 bytes in UTF-8 but has length 2. The initialiser gives nil when the bytes are
// not valid in the encoding.
@interface NSString : NSObject <NSCopying>
- (nullable instancetype)initWithBytes:(const void*)bytes
                                length:(NSUInteger)len
                              encoding:(NSStringEncoding)encoding;
// The length in UTF-16 code units.
@property(readonly) NSUInteger length;
- (nullable NSData*)dataUsingEncoding:(NSStringEncoding)encoding allowLossyConversion:(BOOL)lossy;
@end

@interface NSNumber : NSObject <NSCopying>
+ (NSNumber*)numberWithLongLong:(long long)value;
+ (NSNumber*)numberWithDouble:(double)value;
+ (NSNumber*)numberWithBool:(BOOL)value;
// Converts rather than fails: a number holding 2.5 reads as 2.
@property(readonly) long long longLongValue;
// The way to read values above 9223372036854775807 intact; a stored -1 reads here as
// 18446744073709551615.
@property(readonly) unsigned long long unsignedLongLongValue;
// Integers beyond 2^53 may be rounded: 9007199254740993 reads as 9007199254740992.
@property(readonly) double doubleValue;
@property(readonly) BOOL boolValue;
// The type encoding as a C string, such as "d" for a double. It cannot be relied on to tell a
// boolean from a char; comparing CFGetTypeID with CFBooleanGetTypeID can. The pointer is good only
// while the number lives.
@property(readonly) const char* objCType QZ_INNER_POINTER;
@end

@interface NSData : NSObject <NSCopying>
@property(readonly) const void* bytes QZ_INNER_POINTER;
// In bytes. When it is 0, the bytes pointer may be null.
@property(readonly) NSUInteger length;
// The data reads the bytes in place; the deallocator runs when the data goes (macOS 10.9 on).
- (instancetype)initWithBytesNoCopy:(void*)bytes
                             length:(NSUInteger)length
                        deallocator:(void (^_Nullable)(void* bytes, NSUInteger length))deallocator;
@end

@interface NSDate : NSObject <NSCopying>
+ (instancetype)dateWithTimeIntervalSinceReferenceDate:(NSTimeInterval)ti;
// Seconds since 1 January 2001 UTC, negative before it; add 978307200 for Unix time.
@property(readonly) NSTimeInterval timeIntervalSinceReferenceDate;
@end

@interface NSURL : NSObject <NSCopying>
@property(nullable, readonly, copy) NSString* absoluteString;
@end

@interface NSNull : NSObject <NSCopying>
+ (NSNull*)null;
@end

// ---- Collections ---------------------------------------------------------------------------

@interface NSArray<__covariant ObjectType> : NSObject <NSCopying>
@property(readonly) NSUInteger count;
- (ObjectType)objectAtIndex:(NSUInteger)index;
@end

@interface NSMutableArray<ObjectType> : NSArray<ObjectType>
+ (instancetype)arrayWithCapacity:(NSUInteger)numItems;
- (void)addObject:(ObjectType)anObject;
@end

@interface NSDictionary<__covariant KeyType, __covariant ObjectType> : NSObject <NSCopying>
+ (instancetype)dictionary;
@property(readonly) NSUInteger count;
// In no defined order. With objectForKey: this is how a dictionary is walked, as no fast
// enumeration is declared here.
@property(readonly, copy) NSArray<KeyType>* allKeys;
- (nullable ObjectType)objectForKey:(KeyType)aKey;
@end

@interface NSMutableDictionary<KeyType, ObjectType> : NSDictionary<KeyType, ObjectType>
+ (instancetype)dictionaryWithCapacity:(NSUInteger)numItems;
- (void)setObject:(ObjectType)anObject forKey:(KeyType<NSCopying>)aKey;
@end

// ---- Errors --------------------------------------------------------------------------------

typedef NSString* NSErrorDomain;
typedef NSString* NSErrorUserInfoKey;

QZ_EXTERN NSErrorUserInfoKey const NSLocalizedDescriptionKey;
QZ_EXTERN NSErrorUserInfoKey const NSLocalizedRecoverySuggestionErrorKey;
QZ_EXTERN NSErrorUserInfoKey const NSLocalizedFailureReasonErrorKey;

@interface NSError : NSObject <NSCopying>
@property(readonly, copy) NSErrorDomain domain;
// Means something only together with the domain: 3 is GKErrorCommunicationsFailure in
// GKErrorDomain and may be anything in another.
@property(readonly) NSInteger code;
@property(readonly, copy) NSDictionary<NSErrorUserInfoKey, id>* userInfo;
// Always has text, unlike the two properties below, which are nil when the error carries none.
@property(readonly, copy) NSString* localizedDescription;
@property(nullable, readonly, copy) NSString* localizedFailureReason;
@property(nullable, readonly, copy) NSString* localizedRecoverySuggestion;
@end

// ---- Exceptions ----------------------------------------------------------------------------

typedef NSString* NSExceptionName;

// What the frameworks raise for a programmer's error. Its class is the type @catch matches, which
// Foundation exports (its exception type as well as its class).
QZ_EXCEPTION_CLASS
@interface NSException : NSObject <NSCopying>
@property(readonly, copy) NSExceptionName name;
@property(nullable, readonly, copy) NSString* reason;
@end

// ---- The process, the bundle, the locale, threads --------------------------------------------

typedef struct {
    NSInteger majorVersion;
    NSInteger minorVersion;
    NSInteger patchVersion;
} NSOperatingSystemVersion;

// The version test compares major, then minor, then patch, so 11.0.0 satisfies a request for
// 10.15.4.
@interface NSProcessInfo : NSObject
@property(class, readonly, strong) NSProcessInfo* processInfo;
- (BOOL)isOperatingSystemAtLeastVersion:(NSOperatingSystemVersion)version QZ_MACOS(10.10);
@end

extern "C" void NSLog(NSString* format, ...) __attribute__((format(__NSString__, 1, 2)));

@interface NSBundle : NSObject
@property(class, readonly, strong) NSBundle* mainBundle;
// Comes from the bundle's Info.plist, so it is nil for a bare executable without one.
@property(nullable, readonly, copy) NSString* bundleIdentifier;
@end

typedef NSString* NSLocaleKey;
QZ_EXTERN NSLocaleKey const NSLocaleIdentifier;
// Looking this up gives nil for a locale without a region, such as plain "en".
QZ_EXTERN NSLocaleKey const NSLocaleCountryCode;

@interface NSLocale : NSObject <NSCopying>
@property(class, readonly, copy) NSLocale* currentLocale;
// Language tags in the user's order of preference, first choice first.
@property(class, readonly, copy) NSArray<NSString*>* preferredLanguages;
- (nullable id)objectForKey:(NSLocaleKey)key;
@end

@interface NSThread : NSObject
@property(class, readonly) BOOL isMainThread;
@end

// ---- Notifications ---------------------------------------------------------------------------

typedef NSString* NSNotificationName;

// Only pointers to it are passed, so no interface is needed. A nil queue runs the observer block
// synchronously on the thread that posts the notification.
@class NSOperationQueue;

@interface NSNotification : NSObject <NSCopying>
@property(readonly, copy) NSNotificationName name;
@property(nullable, readonly, retain) id object;
@property(nullable, readonly, copy) NSDictionary* userInfo;
@end

@interface NSNotificationCenter : NSObject
@property(class, readonly, strong) NSNotificationCenter* defaultCenter;
- (id<NSObject>)addObserverForName:(nullable NSNotificationName)name
                            object:(nullable id)obj
                             queue:(nullable NSOperationQueue*)queue
                        usingBlock:(void (^)(NSNotification* note))block QZ_MACOS(10.6);
- (void)removeObserver:(id)observer name:(nullable NSNotificationName)aName object:(nullable id)anObject;
- (void)postNotificationName:(NSNotificationName)aName
                      object:(nullable id)anObject
                    userInfo:(nullable NSDictionary*)aUserInfo;
@end

// ---- Key-value observing ---------------------------------------------------------------------

typedef NSString* NSKeyValueChangeKey;
// In the change dictionary only if NSKeyValueObservingOptionNew was asked for; a property that
// became nil shows up as NSNull.
QZ_EXTERN NSKeyValueChangeKey const NSKeyValueChangeNewKey;

QZ_ENUM(NSUInteger, NSKeyValueObservingOptions){
    NSKeyValueObservingOptionNew = 0x01,
};

// The observer is not retained; it must be removed before it goes.
@interface NSObject (NSKeyValueObserverRegistration)
- (void)addObserver:(NSObject*)observer
         forKeyPath:(NSString*)keyPath
            options:(NSKeyValueObservingOptions)options
            context:(nullable void*)context;
- (void)removeObserver:(NSObject*)observer forKeyPath:(NSString*)keyPath context:(nullable void*)context QZ_MACOS(10.7);
@end

// Called on the thread that made the change.
@interface NSObject (NSKeyValueObserving)
- (void)observeValueForKeyPath:(nullable NSString*)keyPath
                      ofObject:(nullable id)object
                        change:(nullable NSDictionary<NSKeyValueChangeKey, id>*)change
                       context:(nullable void*)context;
@end

// ---- Files and iCloud ------------------------------------------------------------------------

@interface NSFileManager : NSObject
@property(class, readonly, strong) NSFileManager* defaultManager;
- (nullable NSURL*)URLForUbiquityContainerIdentifier:(nullable NSString*)containerIdentifier QZ_MACOS(10.7);
@end

QZ_EXTERN NSNotificationName const NSUbiquitousKeyValueStoreDidChangeExternallyNotification QZ_MACOS(10.7);
QZ_EXTERN NSString* const NSUbiquitousKeyValueStoreChangeReasonKey QZ_MACOS(10.7);
// Its userInfo value is an array of the key names that changed; the reason key's value is an
// NSNumber.
QZ_EXTERN NSString* const NSUbiquitousKeyValueStoreChangedKeysKey QZ_MACOS(10.7);

// The number getters return 0 and boolForKey: returns NO for an absent key, so they cannot tell
// absent from zero; dictionaryRepresentation can.
QZ_MACOS(10.7)
@interface NSUbiquitousKeyValueStore : NSObject
@property(class, readonly, strong) NSUbiquitousKeyValueStore* defaultStore;
- (void)removeObjectForKey:(NSString*)aKey;
- (nullable NSString*)stringForKey:(NSString*)aKey;
- (long long)longLongForKey:(NSString*)aKey;
- (double)doubleForKey:(NSString*)aKey;
- (BOOL)boolForKey:(NSString*)aKey;
- (void)setString:(nullable NSString*)aString forKey:(NSString*)aKey;
- (void)setLongLong:(long long)value forKey:(NSString*)aKey;
- (void)setDouble:(double)value forKey:(NSString*)aKey;
- (void)setBool:(BOOL)value forKey:(NSString*)aKey;
// Values are typed id and may have been written by another device, so test the class before
// reading one.
@property(readonly, copy) NSDictionary<NSString*, id>* dictionaryRepresentation;
- (BOOL)synchronize;
@end

QZ_ASSUME_NONNULL_END
