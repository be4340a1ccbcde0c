// The Vulkan instance, the chosen device and its queue, and the few memory helpers every part uses.
//
// One graphics queue does everything (uploads, frames, presentation), so submission order is the only
// ordering between them. Memory is one allocation per buffer or image: the demo has a handful of each.
#pragma once

#include <vulkan/vulkan.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "core/gpu_device.h"

namespace platform::vk {

struct Context {
    VkInstance instance = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
    VkPhysicalDevice physical = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    std::uint32_t queueFamily = 0;
    VkPhysicalDeviceProperties properties{};
    VkPhysicalDeviceMemoryProperties memory{};
    VkCommandPool uploadPool = VK_NULL_HANDLE;
    VkFence uploadFence = VK_NULL_HANDLE;
    bool validation = false;
    bool windowed = false;  // made for a window (InstanceOptions::xlibSurface), with or without a surface
    // VK_EXT_external_memory_host is on (windowed only): host memory, such as a shared-memory segment, can
    // back a buffer; its address and size must be multiples of hostPointerAlignment.
    bool hostMemoryImport = false;
    VkDeviceSize hostPointerAlignment = 0;
    GpuReporter* reporter = nullptr;  // the core's; outlives the messenger
};

struct InstanceOptions {
    bool xlibSurface = false;  // for an X11 window: its surface extensions, whichever the driver offers
    bool validation = false;   // the Khronos validation layer with a debug messenger
};

bool createInstance(const InstanceOptions& options, Context* context, std::string* reason);
// A device with a graphics queue that can also present to `surface` (when not null).
bool createDevice(VkSurfaceKHR surface, Context* context, std::string* reason);
void destroyContext(Context* context);  // waits for the device first

struct Buffer {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize size = 0;
    void* mapped = nullptr;  // host-visible buffers stay mapped
    bool coherent = true;
};

struct Image {
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
};

// hostVisible: mapped, coherent where the device offers it (else flushed/invalidated by the caller).
bool createBuffer(const Context& context, VkDeviceSize size, VkBufferUsageFlags usage, bool hostVisible,
                  Buffer* out, std::string* reason);
void destroyBuffer(const Context& context, Buffer* buffer);
// Host writes made visible to the device (Written), or device writes to the host (Read), over `size` bytes
// from `offset` of a mapped buffer (widened to the device's non-coherent atom); nothing on coherent memory.
enum class HostAccess { Written, Read };
void syncMapped(const Context& context, const Buffer& buffer, HostAccess access, VkDeviceSize offset = 0,
                VkDeviceSize size = VK_WHOLE_SIZE);

bool createImage(const Context& context, std::uint32_t width, std::uint32_t height, VkFormat format,
                 VkImageUsageFlags usage, VkImageAspectFlags aspect, Image* out, std::string* reason);
void destroyImage(const Context& context, Image* image);

// Records with `record`, submits on the queue and waits: for uploads at load time, never per frame.
template <typename Record>
bool submitAndWait(const Context& context, Record&& record, std::string* reason);

bool beginOneShot(const Context& context, VkCommandBuffer* commands, std::string* reason);
bool endOneShot(const Context& context, VkCommandBuffer commands, std::string* reason);

template <typename Record>
bool submitAndWait(const Context& context, Record&& record, std::string* reason) {
    VkCommandBuffer commands = VK_NULL_HANDLE;
    if (!beginOneShot(context, &commands, reason)) return false;
    record(commands);
    return endOneShot(context, commands, reason);
}

std::string resultName(VkResult result);

}  // namespace platform::vk
