// glibc: a trim threshold well above what a frame frees, for as long as the platform runs.
#include <malloc.h>

#include "frame_heap.h"

namespace platform {
namespace {

constexpr int kRunningTrimThreshold = 64 << 20;
constexpr int kDefaultTrimThreshold = 128 << 10;  // glibc's own

}  // namespace

FrameHeapRetention::FrameHeapRetention() { mallopt(M_TRIM_THRESHOLD, kRunningTrimThreshold); }
FrameHeapRetention::~FrameHeapRetention() { mallopt(M_TRIM_THRESHOLD, kDefaultTrimThreshold); }

}  // namespace platform
