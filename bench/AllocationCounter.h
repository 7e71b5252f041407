#pragma once
// Every allocation the benchmark program makes goes through the counting operators of
// AllocationCounter.cpp: how many were made, the bytes they took (as the allocator rounds them)
// and the bytes still held.

#include <cstddef>
#include <cstdint>

namespace qzbench {

struct Allocations {
    uint64_t count = 0;
    uint64_t bytes = 0;
    int64_t liveBytes = 0;
};

Allocations allocationsSoFar();

}  // namespace qzbench
