// Written for this project's compile check of platform/apple on Linux (make apple-check); not Apple's
// header. The Objective-C runtime as the backend uses it: objects kept alive by another object.
#pragma once

#include <objc/QZDeclarations.h>

typedef uintptr_t objc_AssociationPolicy;
enum : objc_AssociationPolicy { OBJC_ASSOCIATION_RETAIN_NONATOMIC = 1 };

extern "C" void objc_setAssociatedObject(id _Nonnull object, const void* _Nonnull key, id _Nullable value,
                                         objc_AssociationPolicy policy);
