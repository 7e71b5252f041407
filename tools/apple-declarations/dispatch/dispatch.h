// Written for this project's compile check of platform/apple on Linux (make apple-check); not Apple's
// header. Grand Central Dispatch as the backend uses it: work handed to the main queue.
#pragma once

#include <objc/QZDeclarations.h>

// On a Mac the queue is an Objective-C object; the backend only passes it on, so an opaque pointer
// checks the same calls.
typedef struct dispatch_queue_s* dispatch_queue_t;
typedef void (^dispatch_block_t)(void);

extern "C" {
extern struct dispatch_queue_s _dispatch_main_q;
void dispatch_async(dispatch_queue_t _Nonnull queue, dispatch_block_t _Nonnull block);
void dispatch_sync(dispatch_queue_t _Nonnull queue, __attribute__((noescape)) dispatch_block_t _Nonnull block);
}

static inline dispatch_queue_t _Nonnull dispatch_get_main_queue(void) { return &_dispatch_main_q; }
