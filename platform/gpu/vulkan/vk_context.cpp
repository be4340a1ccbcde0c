/*
 * Brings Vulkan up in two steps and builds buffers, images and blocking uploads on the result.
 * createInstance() comes first, then createDevice(), which takes an optional surface made from
 * that instance and picks a device and queue family able to present to it. Both store what they
 * make in the Context, which the resource functions only read. A failed step returns false with a
 * reason. Buffers and images clean up after themselves on failure, while a half-built Context
 * keeps its handles until destroyContext().
 */
#include "vk_context.h"
#include "vk_surface.h"

#include <cstring>
#include <vector>

#include "vk_process_limits.h"

namespace platform::vk {
namespace {

constexpr const char* kValidationLayer = "VK_LAYER_KHRONOS_validation";

// `user` is the reporter that createInstance() put into pUserData; it is used without a null
// check, so validation needs a reporter.
VKAPI_ATTR VkBool32 VKAPI_CALL onValidationMessage(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                   VkDebugUtilsMessageTypeFlagsEXT,
                                                   const VkDebugUtilsMessengerCallbackDataEXT* data,
                                                   void* user) {
    const bool error = (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) != 0;
    static_cast<GpuReporter*>(user)->validationMessage(error, data && data->pMessage ? data->pMessage : "");
    // VK_FALSE lets the Vulkan call that caused the message go on; VK_TRUE would abort it.
    return VK_FALSE;
}

bool hasLayer(const char* name) {
    // The usual Vulkan pair of calls: the first only counts, the second fills the array.
    std::uint32_t count = 0;
    vkEnumerateInstanceLayerProperties(&count, nullptr);
    std::vector<VkLayerProperties> layers(count);
    vkEnumerateInstanceLayerProperties(&count, layers.data());
    for (const VkLayerProperties& layer : layers)
        if (std::strcmp(layer.layerName, name) == 0) return true;
    return false;
}

// Bit i of `typeBits` says whether the resource may live in memory type i, and the type must also
// have every wanted flag. With typeBits 6 (binary 110), type 0 is passed over even if its flags
// fit, then 1 and 2 are tried. The lowest fitting index wins; `wanted` 0 accepts any permitted
// type.
bool findMemoryType(const Context& context, std::uint32_t typeBits, VkMemoryPropertyFlags wanted,
                    std::uint32_t* index) {
    for (std::uint32_t i = 0; i < context.memory.memoryTypeCount; ++i)
        if ((typeBits & (1u << i)) && (context.memory.memoryTypes[i].propertyFlags & wanted) == wanted) {
            *index = i;
            return true;
        }
    return false;
}

// Gives each resource an allocation of its own. `coherent` reports what the chosen type really
// offers, which decides whether syncMapped() has work to do.
bool allocate(const Context& context, const VkMemoryRequirements& needs, bool hostVisible, VkDeviceMemory* memory,
              bool* coherent, std::string* reason) {
    std::uint32_t type = 0;
    const VkMemoryPropertyFlags host = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
    const VkMemoryPropertyFlags coherentHost = host | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    bool found;
    if (hostVisible) {
        // Coherent memory first, since it needs no flush or invalidate; plain host-visible memory
        // also works, through syncMapped().
        found = findMemoryType(context, needs.memoryTypeBits, coherentHost, &type) ||
                findMemoryType(context, needs.memoryTypeBits, host, &type);
    } else {
        // Device-local is a preference only: with no such type, any permitted one is taken.
        found = findMemoryType(context, needs.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, &type) ||
                findMemoryType(context, needs.memoryTypeBits, 0, &type);
    }
    if (!found) {
        *reason = "no suitable memory type";
        return false;
    }
    *coherent = (context.memory.memoryTypes[type].propertyFlags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) != 0;
    VkMemoryAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    // The driver's size, which may be larger than the resource asked for because of padding and
    // alignment.
    info.allocationSize = needs.size;
    info.memoryTypeIndex = type;
    const VkResult result = vkAllocateMemory(context.device, &info, nullptr, memory);
    if (result != VK_SUCCESS) {
        *reason = "cannot allocate " + std::to_string(needs.size) + " bytes of device memory: " + resultName(result);
        return false;
    }
    return true;
}

}  // namespace

// Known errors give text such as "out of graphics memory (VK_ERROR_OUT_OF_DEVICE_MEMORY)". The
// cases that return directly have no meaning to add, so below the switch `meaning` and `name` are
// both set; a new case must set both or return.
std::string resultName(VkResult result) {
    // What the result means to a user first, then its name for a search.
    const char* meaning = nullptr;
    const char* name = nullptr;
    switch (result) {
        case VK_SUCCESS: return "VK_SUCCESS";
        case VK_ERROR_OUT_OF_HOST_MEMORY: meaning = "out of memory"; name = "VK_ERROR_OUT_OF_HOST_MEMORY"; break;
        case VK_ERROR_OUT_OF_DEVICE_MEMORY:
            meaning = "out of graphics memory"; name = "VK_ERROR_OUT_OF_DEVICE_MEMORY"; break;
        case VK_ERROR_INITIALIZATION_FAILED:
            meaning = "the Vulkan driver could not start"; name = "VK_ERROR_INITIALIZATION_FAILED"; break;
        case VK_ERROR_DEVICE_LOST:
            meaning = "the graphics device stopped working"; name = "VK_ERROR_DEVICE_LOST"; break;
        case VK_ERROR_LAYER_NOT_PRESENT:
            meaning = "a Vulkan layer is not installed"; name = "VK_ERROR_LAYER_NOT_PRESENT"; break;
        case VK_ERROR_EXTENSION_NOT_PRESENT:
            meaning = "the Vulkan driver lacks a needed extension"; name = "VK_ERROR_EXTENSION_NOT_PRESENT"; break;
        case VK_ERROR_FEATURE_NOT_PRESENT:
            meaning = "the graphics device lacks a needed feature"; name = "VK_ERROR_FEATURE_NOT_PRESENT"; break;
        case VK_ERROR_INCOMPATIBLE_DRIVER:
            meaning = "no Vulkan driver found"; name = "VK_ERROR_INCOMPATIBLE_DRIVER"; break;
        case VK_ERROR_SURFACE_LOST_KHR: meaning = "the window is gone"; name = "VK_ERROR_SURFACE_LOST_KHR"; break;
        case VK_ERROR_OUT_OF_DATE_KHR:
            meaning = "the window changed under the swapchain"; name = "VK_ERROR_OUT_OF_DATE_KHR"; break;
        case VK_SUBOPTIMAL_KHR: return "VK_SUBOPTIMAL_KHR";
        case VK_ERROR_INVALID_SHADER_NV:
            meaning = "the driver refused a shader"; name = "VK_ERROR_INVALID_SHADER_NV"; break;
        // An unlisted result still shows its number: VK_TIMEOUT gives "VkResult 2".
        default: return "VkResult " + std::to_string(static_cast<int>(result));
    }
    return std::string(meaning) + " (" + name + ")";
}

// Needs context->reporter set beforehand when validation is on. A failure after vkCreateInstance
// leaves the instance in the context for destroyContext() to release.
bool createInstance(const InstanceOptions& options, Context* context, std::string* reason) {
    std::vector<const char*> extensions;
    std::vector<const char*> layers;
    // Null when no window is wanted or no extension name is given; the instance is then made
    // without surface support.
    const char* windowSurface = options.xlibSurface ? windowSurfaceExtension() : nullptr;
    if (windowSurface) {
        extensions.push_back(VK_KHR_SURFACE_EXTENSION_NAME);
        extensions.push_back(windowSurface);
    }
    // Records the request, not whether a surface extension was found, so createDevice() can look
    // for host memory import even when it gets no surface.
    context->windowed = options.xlibSurface;
    if (options.validation) {
        // Tested up front so the reason can name the layer; vkCreateInstance would only report
        // that some layer is absent.
        if (!hasLayer(kValidationLayer)) {
            *reason = std::string("validation requested but ") + kValidationLayer + " is not installed";
            return false;
        }
        layers.push_back(kValidationLayer);
        extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    }

    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = "Point Lights";
    app.pEngineName = "Point Lights platform";
    // Version 1.1 makes vkGetPhysicalDeviceProperties2 a core call, which createDevice() relies
    // on.
    app.apiVersion = VK_API_VERSION_1_1;

    VkDebugUtilsMessengerCreateInfoEXT messengerInfo{};
    messengerInfo.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
    messengerInfo.messageSeverity =
        VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    messengerInfo.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                                VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                                VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    messengerInfo.pfnUserCallback = onValidationMessage;
    // The messenger keeps this pointer, so the reporter must outlive the instance.
    messengerInfo.pUserData = context->reporter;

    VkInstanceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &app;
    info.enabledExtensionCount = static_cast<std::uint32_t>(extensions.size());
    info.ppEnabledExtensionNames = extensions.data();
    info.enabledLayerCount = static_cast<std::uint32_t>(layers.size());
    info.ppEnabledLayerNames = layers.data();
    // Creation and destruction of the instance are reported too.
    if (options.validation) info.pNext = &messengerInfo;

    const VkResult result = vkCreateInstance(&info, nullptr, &context->instance);
    if (result != VK_SUCCESS) {
        // The handle is not defined after a failure; null keeps destroyContext() from destroying
        // it.
        context->instance = VK_NULL_HANDLE;
        *reason = "cannot create a Vulkan instance: " + resultName(result);
        // An incompatible-driver result can also come from a process limit that kept the driver
        // from loading. If driverLoadLimit() names one, it replaces the general message.
        const std::string limit = result == VK_ERROR_INCOMPATIBLE_DRIVER ? driverLoadLimit() : "";
        if (!limit.empty()) *reason = "cannot load the Vulkan driver: " + limit;
        return false;
    }
    if (options.validation) {
        // An extension function, so its address has to be asked for from the instance.
        auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(context->instance, "vkCreateDebugUtilsMessengerEXT"));
        if (!create || create(context->instance, &messengerInfo, nullptr, &context->messenger) != VK_SUCCESS) {
            *reason = "cannot create the validation messenger";
            return false;
        }
        context->validation = true;
    }
    return true;
}

// Chooses one device and one queue family for both drawing and presenting, then makes the upload
// pool and fence. A null surface drops the presentation test and the swapchain extension. The
// choice is written straight into the context, so context->physical must be null on entry for the
// test after the loop to mean anything.
bool createDevice(VkSurfaceKHR surface, Context* context, std::string* reason) {
    std::uint32_t count = 0;
    vkEnumeratePhysicalDevices(context->instance, &count, nullptr);
    std::vector<VkPhysicalDevice> devices(count);
    vkEnumeratePhysicalDevices(context->instance, &count, devices.data());
    if (devices.empty()) {
        const std::string limit = driverLoadLimit();
        *reason = limit.empty() ? "no Vulkan device" : "no Vulkan device: " + limit;
        return false;
    }

    // Prefer real GPUs over software ones; among equals, the first listed.
    auto rank = [](VkPhysicalDeviceType type) {
        switch (type) {
            case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return 4;
            case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return 3;
            case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return 2;
            case VK_PHYSICAL_DEVICE_TYPE_CPU: return 1;
            default: return 0;
        }
    };
    // Below the lowest rank, so a device of an unlisted type (rank 0) is still taken when nothing
    // better exists.
    int bestRank = -1;
    for (VkPhysicalDevice candidate : devices) {
        VkPhysicalDeviceProperties properties;
        vkGetPhysicalDeviceProperties(candidate, &properties);
        // Skipped before ranking: a discrete GPU that offers only Vulkan 1.0 loses to a software
        // device with 1.1.
        if (properties.apiVersion < VK_API_VERSION_1_1) continue;
        std::uint32_t familyCount = 0;
        vkGetPhysicalDeviceQueueFamilyProperties(candidate, &familyCount, nullptr);
        std::vector<VkQueueFamilyProperties> families(familyCount);
        vkGetPhysicalDeviceQueueFamilyProperties(candidate, &familyCount, families.data());
        for (std::uint32_t family = 0; family < familyCount; ++family) {
            if (!(families[family].queueFlags & VK_QUEUE_GRAPHICS_BIT)) continue;
            // Starts true so that without a surface the first graphics family qualifies.
            VkBool32 presents = VK_TRUE;
            if (surface) vkGetPhysicalDeviceSurfaceSupportKHR(candidate, family, surface, &presents);
            if (!presents) continue;
            // With ranks 1, 4, 4 in listing order the second device is kept, because an equal rank
            // does not replace it.
            if (rank(properties.deviceType) > bestRank) {
                bestRank = rank(properties.deviceType);
                context->physical = candidate;
                context->queueFamily = family;
                context->properties = properties;
            }
            // Reached only by a family that passed both tests; one is enough, so the device's
            // other families are not looked at.
            break;
        }
    }
    if (!context->physical) {
        *reason = surface ? "no Vulkan 1.1 device can draw to this window" : "no Vulkan 1.1 device can draw";
        return false;
    }
    // Kept for findMemoryType(), which reads it on every allocation.
    vkGetPhysicalDeviceMemoryProperties(context->physical, &context->memory);

    // Bounds-checked buffer reads: a shader that reads past what is bound gets zeros, not other memory.
    VkPhysicalDeviceFeatures available{};
    vkGetPhysicalDeviceFeatures(context->physical, &available);
    VkPhysicalDeviceFeatures enabled{};
    // Copied from what the device offers, because asking for a missing feature makes
    // vkCreateDevice fail. It is the only feature turned on; a shader or pipeline needing another
    // must have it added here.
    enabled.robustBufferAccess = available.robustBufferAccess;

    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queueInfo{};
    queueInfo.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    queueInfo.queueFamilyIndex = context->queueFamily;
    queueInfo.queueCount = 1;
    queueInfo.pQueuePriorities = &priority;
    std::vector<const char*> extensions;
    if (surface) extensions.push_back(VK_KHR_SWAPCHAIN_EXTENSION_NAME);
    // Host memory import is optional: without it hostMemoryImport keeps its earlier value and
    // device creation goes on.
    if (context->windowed) {
        std::uint32_t extensionCount = 0;
        vkEnumerateDeviceExtensionProperties(context->physical, nullptr, &extensionCount, nullptr);
        std::vector<VkExtensionProperties> offered(extensionCount);
        vkEnumerateDeviceExtensionProperties(context->physical, nullptr, &extensionCount, offered.data());
        for (const VkExtensionProperties& extension : offered)
            if (std::strcmp(extension.extensionName, VK_EXT_EXTERNAL_MEMORY_HOST_EXTENSION_NAME) == 0) {
                VkPhysicalDeviceExternalMemoryHostPropertiesEXT host{};
                host.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_EXTERNAL_MEMORY_HOST_PROPERTIES_EXT;
                VkPhysicalDeviceProperties2 properties{};
                properties.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
                // The driver fills the chained struct as well, which is how the import alignment
                // is read.
                properties.pNext = &host;
                vkGetPhysicalDeviceProperties2(context->physical, &properties);
                // The alignment is later a divisor or a multiple for imported pointers, so zero
                // counts as no support.
                if (host.minImportedHostPointerAlignment > 0) {
                    // The macro's literal, not extension.extensionName: `offered` is gone by the
                    // time vkCreateDevice reads these pointers.
                    extensions.push_back(VK_EXT_EXTERNAL_MEMORY_HOST_EXTENSION_NAME);
                    context->hostMemoryImport = true;
                    context->hostPointerAlignment = host.minImportedHostPointerAlignment;
                }
            }
    }
    VkDeviceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    info.queueCreateInfoCount = 1;
    info.pQueueCreateInfos = &queueInfo;
    info.enabledExtensionCount = static_cast<std::uint32_t>(extensions.size());
    info.ppEnabledExtensionNames = extensions.data();
    info.pEnabledFeatures = &enabled;
    // Asked before the device is created, so that a lack of address space ends with its own reason
    // and not inside the driver.
    if (!addressSpaceFits(context->properties, reason)) return false;
    VkResult result = vkCreateDevice(context->physical, &info, nullptr, &context->device);
    if (result != VK_SUCCESS) {
        context->device = VK_NULL_HANDLE;
        *reason = std::string("cannot create the Vulkan device on ") + context->properties.deviceName + ": " +
                  resultName(result);
        return false;
    }
    // The queue belongs to the device and is not destroyed separately.
    vkGetDeviceQueue(context->device, context->queueFamily, 0, &context->queue);

    VkCommandPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    // TRANSIENT tells the driver that these command buffers are short-lived: endOneShot() frees
    // each after one submission.
    poolInfo.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT | VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    poolInfo.queueFamilyIndex = context->queueFamily;
    VkFenceCreateInfo fenceInfo{};
    fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    // If the fence fails, the pool is already in the context and destroyContext() releases it.
    if ((result = vkCreateCommandPool(context->device, &poolInfo, nullptr, &context->uploadPool)) != VK_SUCCESS ||
        (result = vkCreateFence(context->device, &fenceInfo, nullptr, &context->uploadFence)) != VK_SUCCESS) {
        *reason = "cannot create the upload command pool: " + resultName(result);
        return false;
    }
    return true;
}

// Accepts a context at any stage of set-up, since null handles are skipped. Buffers, images and
// other objects made from the device, and any surface, must be destroyed before this call.
void destroyContext(Context* context) {
    if (context->device) {
        // Objects still in use by the GPU may not be destroyed, so all submitted work has to end
        // first.
        vkDeviceWaitIdle(context->device);
        if (context->uploadFence) vkDestroyFence(context->device, context->uploadFence, nullptr);
        if (context->uploadPool) vkDestroyCommandPool(context->device, context->uploadPool, nullptr);
        vkDestroyDevice(context->device, nullptr);
    }
    // The messenger is a child of the instance and has to go before it.
    if (context->messenger) {
        auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(context->instance, "vkDestroyDebugUtilsMessengerEXT"));
        if (destroy) destroy(context->instance, context->messenger, nullptr);
    }
    if (context->instance) vkDestroyInstance(context->instance, nullptr);
    // The reporter is the caller's, so it survives the reset and the context can go through
    // createInstance() again.
    GpuReporter* reporter = context->reporter;
    *context = Context{};
    context->reporter = reporter;
}

// Makes the buffer, gives it memory and, if host-visible, maps it for its whole life. On failure
// `out` is empty again and nothing needs to be freed.
bool createBuffer(const Context& context, VkDeviceSize size, VkBufferUsageFlags usage, bool hostVisible,
                  Buffer* out, std::string* reason) {
    *out = Buffer{};
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = size;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkResult result = vkCreateBuffer(context.device, &info, nullptr, &out->buffer);
    if (result != VK_SUCCESS) {
        out->buffer = VK_NULL_HANDLE;
        *reason = "cannot create a buffer: " + resultName(result);
        return false;
    }
    VkMemoryRequirements needs;
    vkGetBufferMemoryRequirements(context.device, out->buffer, &needs);
    if (!allocate(context, needs, hostVisible, &out->memory, &out->coherent, reason)) {
        destroyBuffer(context, out);
        return false;
    }
    vkBindBufferMemory(context.device, out->buffer, out->memory, 0);
    // The requested size, not the allocation's, which may be larger; syncMapped() compares against
    // it.
    out->size = size;
    if (hostVisible && (result = vkMapMemory(context.device, out->memory, 0, VK_WHOLE_SIZE, 0, &out->mapped)) !=
                           VK_SUCCESS) {
        *reason = "cannot map a buffer: " + resultName(result);
        destroyBuffer(context, out);
        return false;
    }
    return true;
}

// Null handles are skipped, so a half-built or empty buffer may be passed. The GPU must have
// finished with it.
void destroyBuffer(const Context& context, Buffer* buffer) {
    if (buffer->buffer) vkDestroyBuffer(context.device, buffer->buffer, nullptr);
    // Freeing mapped memory also unmaps it, so no separate unmap is needed and `mapped` pointers
    // become invalid here.
    if (buffer->memory) vkFreeMemory(context.device, buffer->memory, nullptr);
    *buffer = Buffer{};
}

// Call it with Written after CPU writes and before the GPU reads them, and with Read after the GPU
// has finished and before the CPU looks.
void syncMapped(const Context& context, const Buffer& buffer, HostAccess access, VkDeviceSize offset,
                VkDeviceSize size) {
    if (buffer.coherent) return;
    // NOTE: a range's offset and size must be multiples of the atom, unless it runs to the memory's end.
    const VkDeviceSize atom = context.properties.limits.nonCoherentAtomSize > 0
                                  ? context.properties.limits.nonCoherentAtomSize : 1;
    VkMappedMemoryRange range{};
    range.sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE;
    range.memory = buffer.memory;
    // Rounds the start down and the end up. With atom 64, offset 100 and size 50, the start
    // becomes 64 and the end 192, so 128 bytes are synced.
    range.offset = offset / atom * atom;
    range.size = VK_WHOLE_SIZE;
    // VK_WHOLE_SIZE is the largest 64-bit value, so adding an offset to it would wrap; it skips
    // the sum.
    if (size != VK_WHOLE_SIZE) {
        const VkDeviceSize end = (offset + size + atom - 1) / atom * atom;
        // An end at or past the buffer's size keeps VK_WHOLE_SIZE: in the example above a 180-byte
        // buffer would be exceeded by 192.
        if (end < buffer.size) range.size = end - range.offset;
    }
    // Flush pushes CPU writes out to the device; invalidate drops stale CPU cache contents so the
    // device's writes are seen.
    if (access == HostAccess::Written) vkFlushMappedMemoryRanges(context.device, 1, &range);
    else vkInvalidateMappedMemoryRanges(context.device, 1, &range);
}

// Makes a single-level 2D image with its own memory and one view. As with buffers, a failure
// leaves `out` empty.
bool createImage(const Context& context, std::uint32_t width, std::uint32_t height, VkFormat format,
                 VkImageUsageFlags usage, VkImageAspectFlags aspect, Image* out, std::string* reason) {
    *out = Image{};
    VkImageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = format;
    info.extent = {width, height, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    // The driver picks the texel arrangement, so pixels get in and out through copy commands, not
    // by mapping.
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    // The contents start undefined, and the first use has to move the image out of this layout.
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkResult result = vkCreateImage(context.device, &info, nullptr, &out->image);
    if (result != VK_SUCCESS) {
        out->image = VK_NULL_HANDLE;
        *reason = "cannot create a " + std::to_string(width) + "x" + std::to_string(height) +
                  " image: " + resultName(result);
        return false;
    }
    VkMemoryRequirements needs;
    vkGetImageMemoryRequirements(context.device, out->image, &needs);
    bool coherent = false;
    // The image is never mapped here, so the coherence answer is not kept.
    if (!allocate(context, needs, false, &out->memory, &coherent, reason)) {
        destroyImage(context, out);
        return false;
    }
    vkBindImageMemory(context.device, out->image, out->memory, 0);
    VkImageViewCreateInfo viewInfo{};
    viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    viewInfo.image = out->image;
    viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
    viewInfo.format = format;
    // `aspect` has to suit the format, such as colour for a colour format or depth for a depth
    // one.
    viewInfo.subresourceRange = {aspect, 0, 1, 0, 1};
    if ((result = vkCreateImageView(context.device, &viewInfo, nullptr, &out->view)) != VK_SUCCESS) {
        out->view = VK_NULL_HANDLE;
        *reason = "cannot create an image view: " + resultName(result);
        destroyImage(context, out);
        return false;
    }
    return true;
}

// The view goes before the image it refers to, and the memory last, once nothing is bound to it.
void destroyImage(const Context& context, Image* image) {
    if (image->view) vkDestroyImageView(context.device, image->view, nullptr);
    if (image->image) vkDestroyImage(context.device, image->image, nullptr);
    if (image->memory) vkFreeMemory(context.device, image->memory, nullptr);
    *image = Image{};
}

// Opens a command buffer for the caller to record into. After success it must be handed to
// endOneShot(), which submits and frees it.
bool beginOneShot(const Context& context, VkCommandBuffer* commands, std::string* reason) {
    VkCommandBufferAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    info.commandPool = context.uploadPool;
    info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    info.commandBufferCount = 1;
    VkResult result = vkAllocateCommandBuffers(context.device, &info, commands);
    if (result != VK_SUCCESS) {
        *reason = "cannot allocate an upload command buffer: " + resultName(result);
        return false;
    }
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(*commands, &begin);
    return true;
}

// Blocks until the GPU has run the commands, so staging memory they read may be released on
// return. The context has one upload fence, pool and queue, so calls must not overlap across
// threads.
bool endOneShot(const Context& context, VkCommandBuffer commands, std::string* reason) {
    vkEndCommandBuffer(commands);
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &commands;
    // The fence is still signalled from the previous upload; without the reset the wait would
    // return at once.
    vkResetFences(context.device, 1, &context.uploadFence);
    VkResult result = vkQueueSubmit(context.queue, 1, &submit, context.uploadFence);
    // Waits only for a submission that was accepted: after a failed one nothing would signal the
    // fence, and this wait has no timeout.
    if (result == VK_SUCCESS) result = vkWaitForFences(context.device, 1, &context.uploadFence, VK_TRUE, UINT64_MAX);
    // Freed on success and failure alike, and only after the wait, since a pending command buffer
    // may not be freed.
    vkFreeCommandBuffers(context.device, context.uploadPool, 1, &commands);
    if (result != VK_SUCCESS) {
        *reason = "upload failed: " + resultName(result);
        return false;
    }
    return true;
}

}  // namespace platform::vk
