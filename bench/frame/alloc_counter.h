// Heap allocation counts for the frame benchmark (see alloc_counter.cpp).
#pragma once

#include <atomic>

namespace alloc_counter {
extern std::atomic<bool> counting;
extern std::atomic<long long> newCalls;     // operator new: C++ code, the platform's own
extern std::atomic<long long> mallocCalls;  // malloc family: everything, the driver included
}  // namespace alloc_counter
