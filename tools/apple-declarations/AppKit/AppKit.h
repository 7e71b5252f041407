// Written for this project's compile check of platform/apple on Linux (make apple-check); not Apple's
// header. AppKit as the backend uses it: the application's main window, view controllers and their
// modal presentation, images and their bitmap representations.
#pragma once

#include <Foundation/Foundation.h>

QZ_ASSUME_NONNULL_BEGIN

typedef struct CGPoint {
    CGFloat x;
    CGFloat y;
} CGPoint;
typedef struct CGSize {
    CGFloat width;
    CGFloat height;
} CGSize;
typedef struct CGRect {
    CGPoint origin;
    CGSize size;
} CGRect;
typedef CGRect NSRect;

static inline NSRect NSMakeRect(CGFloat x, CGFloat y, CGFloat w, CGFloat h) {
    NSRect r;
    r.origin.x = x;
    r.origin.y = y;
    r.size.width = w;
    r.size.height = h;
    return r;
}

@interface NSResponder : NSObject
@end

@class NSWindow;

@interface NSViewController : NSResponder
- (void)presentViewControllerAsModalWindow:(NSViewController*)viewController QZ_MACOS(10.10);
@end

@interface NSWindow : NSResponder
@property(nullable, strong) NSViewController* contentViewController QZ_MACOS(10.10);
- (NSRect)convertRectToScreen:(NSRect)rect QZ_MACOS(10.7);
@end

@interface NSApplication : NSResponder
@property(class, readonly, strong) NSApplication* sharedApplication;
@property(nullable, readonly, weak) NSWindow* mainWindow;
@end

@interface NSImageRep : NSObject <NSCopying>
@property NSInteger pixelsWide;
@property NSInteger pixelsHigh;
@end

typedef NSString* NSBitmapImageRepPropertyKey;

// The PNG member only (TIFF 0, BMP, GIF, JPEG come before it); NSPNGFileType is its deprecated name.
QZ_ENUM(NSUInteger, NSBitmapImageFileType){
    NSBitmapImageFileTypePNG = 4,
};

@interface NSBitmapImageRep : NSImageRep
+ (nullable instancetype)imageRepWithData:(NSData*)data;
- (nullable NSData*)representationUsingType:(NSBitmapImageFileType)storageType
                                 properties:(NSDictionary<NSBitmapImageRepPropertyKey, id>*)properties;
@end

@interface NSImage : NSObject <NSCopying>
@property(readonly, copy) NSArray<NSImageRep*>* representations;
@property(nullable, readonly, strong) NSData* TIFFRepresentation;
@end

QZ_ASSUME_NONNULL_END
