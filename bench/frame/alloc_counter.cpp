// Counts heap allocations while `counting` is set: operator new (the platform's C++ code) and malloc (every
// library, the Vulkan driver included). The executable's malloc family interposes glibc's for the whole
// process and forwards to it.
#include "alloc_counter.h"

#include <cstddef>
#include <cstdlib>
#include <new>

extern "C" {
// glibc's own entry points under their second names. The wrappers below must call these: a call to
// plain malloc would land in the wrapper itself and recurse without end.
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);
}

namespace alloc_counter {
std::atomic<bool> counting{false};
std::atomic<long long> newCalls{0};
std::atomic<long long> mallocCalls{0};
}  // namespace alloc_counter

namespace {
// Runs inside the allocation functions, so it must not allocate. Relaxed order is enough, because
// the counts are plain tallies that guard no other data.
inline void countMalloc() {
    if (alloc_counter::counting.load(std::memory_order_relaxed))
        alloc_counter::mallocCalls.fetch_add(1, std::memory_order_relaxed);
}
inline void countNew() {
    if (alloc_counter::counting.load(std::memory_order_relaxed))
        alloc_counter::newCalls.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

extern "C" {
void* malloc(std::size_t size) {
    countMalloc();
    return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
    countMalloc();
    return __libc_calloc(count, size);
}
void* realloc(void* pointer, std::size_t size) {
    // Counts one call, whether the block grows in place or moves.
    countMalloc();
    return __libc_realloc(pointer, size);
}
void* memalign(std::size_t alignment, std::size_t size) {
    countMalloc();
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    countMalloc();
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    countMalloc();
    *out = __libc_memalign(alignment, size);
    return *out ? 0 : 12;  // ENOMEM
}
void free(void* pointer) { __libc_free(pointer); }
}

// std::malloc resolves to the wrapper above, so one new counts in both tallies: ten calls add 10
// to newCalls and 10 to mallocCalls. The two figures overlap and must not be summed.
void* operator new(std::size_t size) {
    countNew();
    // malloc(0) may return null, which would look like exhaustion here, so an empty request asks
    // for one byte.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
