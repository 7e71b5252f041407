#include "AllocationCounter.h"

#include <malloc.h>

#include <cstdlib>
#include <new>

namespace {

qzbench::Allocations s_allocations;

void* recorded(void* memory) {
    if (memory == nullptr) throw std::bad_alloc();
    const std::size_t taken = malloc_usable_size(memory);
    ++s_allocations.count;
    s_allocations.bytes += taken;
    s_allocations.liveBytes += static_cast<int64_t>(taken);
    return memory;
}

void* counted(std::size_t size) {
    return recorded(std::malloc(size == 0 ? 1 : size));
}

void* countedAligned(std::size_t size, std::align_val_t alignment) {
    const std::size_t align = static_cast<std::size_t>(alignment);
    return recorded(std::aligned_alloc(align, (size + align - 1) / align * align));
}

void released(void* memory) noexcept {
    if (memory == nullptr) return;
    s_allocations.liveBytes -= static_cast<int64_t>(malloc_usable_size(memory));
    std::free(memory);
}

}  // namespace

namespace qzbench {

Allocations allocationsSoFar() {
    return s_allocations;
}

}  // namespace qzbench

void* operator new(std::size_t size) {
    return counted(size);
}
void* operator new[](std::size_t size) {
    return counted(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return counted(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return counted(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return countedAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return countedAligned(size, alignment);
}
void operator delete(void* memory) noexcept {
    released(memory);
}
void operator delete[](void* memory) noexcept {
    released(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
    released(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
    released(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept {
    released(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept {
    released(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept {
    released(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept {
    released(memory);
}
