#pragma once
// Every allocation the benchmark program makes through operator new goes through the counting
// operators of AllocationCounter.cpp: how many were made, the bytes they take from the C library's
// heap (each request with the allocator's own header, in its sixteen-byte steps) and the bytes
// still held. The same for every run, whatever the heap's state.

#include <cstddef>
#include <cstdint>

namespace qzbench {

struct Allocations {
    uint64_t count = 0;
    uint64_t bytes = 0;
    int64_t liveBytes = 0;
    int64_t peakLiveBytes = 0;  // the most liveBytes reached since the last resetPeak
};

Allocations allocationsSoFar();
// The peak starts again from the bytes live now.
void resetPeak();

}  // namespace qzbench
