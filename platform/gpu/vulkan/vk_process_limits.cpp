#include "vk_process_limits.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace platform::vk {
namespace {

constexpr std::uint64_t kMiB = 1 << 20;
// lavapipe's address space (VmPeak) drawing the demo, measured with LP_NUM_THREADS 1 / 4 / 15: 527 / 980 /
// 2565 MiB, so about 530 MiB and 145 MiB per rasteriser thread past the first (mostly each thread's malloc
// arena and stack). Below it the driver's own mappings fail unchecked: with 15 threads it crashed in
// vkCreateDevice or at the first draw at every limit tried from 300 to 2400 MiB, and ran at 2800 MiB.
constexpr std::uint64_t kLavapipeBaseBytes = 600 * kMiB;
constexpr std::uint64_t kLavapipeThreadBytes = 160 * kMiB;
constexpr unsigned kLavapipeMaxThreads = 32;  // LP_MAX_THREADS
// What loading a driver maps: lavapipe and its LLVM take about 200 MiB of address space.
constexpr std::size_t kDriverMappingBytes = 256 * kMiB;
// The loader opens the manifest, the driver and the libraries it needs.
constexpr int kDriverFiles = 4;

std::uint64_t addressSpaceLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
    return limit.rlim_cur;
}

unsigned lavapipeThreads() {
    if (const char* set = std::getenv("LP_NUM_THREADS")) return static_cast<unsigned>(std::strtoul(set, nullptr, 10));
    const unsigned cores = std::thread::hardware_concurrency();
    return cores < kLavapipeMaxThreads ? cores : kLavapipeMaxThreads;
}

}  // namespace

std::string driverLoadLimit() {
    int opened[kDriverFiles];
    int count = 0;
    int error = 0;
    for (; count < kDriverFiles; ++count) {
        opened[count] = open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (opened[count] < 0) {
            error = errno;
            break;
        }
    }
    for (int i = 0; i < count; ++i) close(opened[i]);
    if (error == EMFILE) {
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        return "the process is out of file descriptors (ulimit -n is " + std::to_string(limit.rlim_cur) + ")";
    }
    const std::uint64_t space = addressSpaceLimit();
    if (space) {
        void* probe = mmap(nullptr, kDriverMappingBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (probe == MAP_FAILED)
            return "the process is out of address space to load it (ulimit -v is " + std::to_string(space / 1024) + ")";
        munmap(probe, kDriverMappingBytes);
    }
    return "";
}

bool addressSpaceFits(const VkPhysicalDeviceProperties& device, std::string* reason) {
    const std::uint64_t space = addressSpaceLimit();
    if (!space || std::strncmp(device.deviceName, "llvmpipe", 8) != 0) return true;
    const unsigned threads = lavapipeThreads();
    const std::uint64_t needs = kLavapipeBaseBytes + kLavapipeThreadBytes * (threads > 1 ? threads - 1 : 0);
    if (space >= needs) return true;
    *reason = std::string("the address-space limit (ulimit -v ") + std::to_string(space / 1024) + ") is below the " +
              std::to_string(needs / kMiB) + " MiB that " + device.deviceName + " needs with " +
              std::to_string(threads) + " threads (LP_NUM_THREADS sets fewer)";
    return false;
}

}  // namespace platform::vk
