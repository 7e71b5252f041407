/*
 * Replaces the global operator new and delete to tally the program's C++ allocations. The new
 * forms lead to counted, which stores the requested size and the header length just below the
 * block it hands out. The delete forms lead to released, which reads both back to lower the live
 * total and find the pointer to free. The totals sit in one record that allocationsSoFar copies
 * and resetPeak adjusts.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace {

// Its members start from constants, so the record is ready before static objects elsewhere are
// constructed and allocate.
qzbench::Allocations s_allocations;

// Each block carries its requested size in a header of its own, so that a release takes back
// exactly what its allocation counted, whatever the allocator's state.
constexpr std::size_t kHeader = alignof(std::max_align_t);

// What the C library's allocator takes for a request of that size: the request and its own
// eight-byte header in steps of sixteen bytes, at least 32.
std::size_t taken(std::size_t size) {
    // 24 bytes give 47, cut to 32; 25 give 48 and stay there. A request of 0 to 8 bytes comes to
    // 16, which the next line raises to 32.
    const std::size_t chunk = (size + 8 + 15) & ~static_cast<std::size_t>(15);
    return chunk < 32 ? 32 : chunk;
}

void* counted(std::size_t size, std::size_t alignment) {
    const std::size_t header = alignment > kHeader ? alignment : kHeader;
    // aligned_alloc takes a multiple of the alignment: for alignment 64 and size 100, 64 + 100
    // rounds up to 192. The header is then 64 bytes, so the address after it is aligned too.
    void* raw = alignment > kHeader
                    ? std::aligned_alloc(alignment, (header + size + alignment - 1) / alignment * alignment)
                    : std::malloc(header + size);
    // Thrown before the counters change, so a failed request leaves no trace in them.
    if (raw == nullptr) throw std::bad_alloc();
    char* memory = static_cast<char*>(raw) + header;
    reinterpret_cast<std::size_t*>(memory)[-1] = size;
    reinterpret_cast<std::size_t*>(memory)[-2] = header;
    ++s_allocations.count;
    s_allocations.bytes += taken(size);
    s_allocations.liveBytes += static_cast<int64_t>(taken(size));
    if (s_allocations.liveBytes > s_allocations.peakLiveBytes) s_allocations.peakLiveBytes = s_allocations.liveBytes;
    return memory;
}

void released(void* memory) noexcept {
    if (memory == nullptr) return;
    const std::size_t size = static_cast<std::size_t*>(memory)[-1];
    const std::size_t header = static_cast<std::size_t*>(memory)[-2];
    s_allocations.liveBytes -= static_cast<int64_t>(taken(size));
    std::free(static_cast<char*>(memory) - header);
}

// The nothrow forms must answer null on failure, and an exception leaving a noexcept function
// would end the program.
void* nothrowCounted(std::size_t size, std::size_t alignment) noexcept {
    try {
        return counted(size, alignment);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

namespace qzbench {

Allocations allocationsSoFar() {
    return s_allocations;
}

void resetPeak() {
    s_allocations.peakLiveBytes = s_allocations.liveBytes;
}

}  // namespace qzbench

void* operator new(std::size_t size) {
    return counted(size, 0);
}
void* operator new[](std::size_t size) {
    return counted(size, 0);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return nothrowCounted(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return nothrowCounted(size, 0);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return counted(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return counted(size, static_cast<std::size_t>(alignment));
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
// The alignment is not needed: the stored header length leads back to the start of the block.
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
