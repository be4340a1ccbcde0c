// The C library's freed heap kept for reuse while an object of this class lives. A software graphics driver
// frees and allocates its per-frame scene memory every frame; with glibc's default trim threshold (128 KiB)
// each free hands the top of the driver thread's heap back to the system, and the next frame faults it in
// again, zeroed. One implementation per system, chosen by CMake.
#pragma once

namespace platform {

class FrameHeapRetention {
public:
    FrameHeapRetention();
    ~FrameHeapRetention();
    FrameHeapRetention(const FrameHeapRetention&) = delete;
    FrameHeapRetention& operator=(const FrameHeapRetention&) = delete;
};

}  // namespace platform
