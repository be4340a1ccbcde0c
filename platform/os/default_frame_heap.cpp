// Systems whose heap does not hand freed memory back between frames, or whose drivers do not churn it:
// nothing to change.
#include "frame_heap.h"

namespace platform {

FrameHeapRetention::FrameHeapRetention() = default;
FrameHeapRetention::~FrameHeapRetention() = default;

}  // namespace platform
