// Counts the bytes the program holds on the C++ heap (global operator new/delete), and the peak since the
// last reset. stb's image buffers come from malloc and are not counted; the model's own arrays are.
#pragma once

#include <cstddef>

namespace bench {

std::size_t heapInUse();
std::size_t heapPeak();
void resetHeapPeak();

}  // namespace bench
