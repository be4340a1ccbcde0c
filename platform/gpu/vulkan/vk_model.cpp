/*
 * Turns a model in host memory into device objects that draws can bind, and releases them again.
 * Pixels, then vertices and indices, go through mapped staging buffers into images and one
 * geometry buffer, with barriers that leave them readable by later draws. Descriptor sets come
 * last, since they point at the finished texture views and at the uniform buffer and sampler that
 * the caller owns and must keep alive. Any failing step tears down what was built so far, so the
 * caller gets either a whole model or an empty one with a reason.
 */
#include "vk_model.h"

#include <cstring>

#include "vk_pipeline.h"
#include "vk_uniform_ring.h"

namespace platform::vk {
namespace {

// Moves a colour image between layouts and orders the accesses on both sides. The range covers one
// mip level and one layer, which is all that uploadTexture fills; an image with more levels would
// keep the rest in their old layout.
void imageBarrier(VkCommandBuffer commands, VkImage image, VkImageLayout from, VkImageLayout to,
                  VkAccessFlags srcAccess, VkAccessFlags dstAccess, VkPipelineStageFlags srcStage,
                  VkPipelineStageFlags dstStage) {
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcAccessMask = srcAccess;
    barrier.dstAccessMask = dstAccess;
    barrier.oldLayout = from;
    barrier.newLayout = to;
    // Ignored on both sides means that no queue family ownership is transferred; zero would name a
    // real family.
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(commands, srcStage, dstStage, 0, 0, nullptr, 0, nullptr, 1, &barrier);
}

// An RGBA8 texture, top row first, ready for sampling in the fragment stage.
bool uploadTexture(const Context& context, std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba,
                   Image* out, std::string* reason) {
    // The cast comes first so that the whole product is 64-bit: 32768 x 32768 x 4 is 2^32, which
    // would wrap to 0 in 32 bits.
    const VkDeviceSize bytes = static_cast<VkDeviceSize>(width) * height * 4;
    Buffer staging;
    if (!createBuffer(context, bytes, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, true, &staging, reason)) return false;
    std::memcpy(staging.mapped, rgba, bytes);
    // Has to stay between the memcpy and the submit: where memory is not host-coherent, the device
    // sees host writes only after a flush.
    syncMapped(context, staging, HostAccess::Written);
    bool ok = createImage(context, width, height, VK_FORMAT_R8G8B8A8_UNORM,
                          VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT, VK_IMAGE_ASPECT_COLOR_BIT, out,
                          reason);
    if (ok) {
        ok = submitAndWait(
            context,
            [&](VkCommandBuffer commands) {
                // Coming from UNDEFINED discards the old texels, which is fine as the copy
                // overwrites them all. There is no earlier access to wait for, hence the zero
                // source mask and the top of the pipe.
                imageBarrier(commands, out->image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
                             VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                             VK_PIPELINE_STAGE_TRANSFER_BIT);
                // Row length and image height stay 0, which tells Vulkan that the rows are tightly
                // packed, as the size computed above assumes.
                VkBufferImageCopy copy{};
                copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
                copy.imageExtent = {width, height, 1};
                vkCmdCopyBufferToImage(commands, staging.buffer, out->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                                       &copy);
                // Both shader stages are named because the set layout shows the texture to both.
                // Without this barrier a draw could sample before the copy is visible, or in the
                // wrong layout.
                imageBarrier(commands, out->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                             VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_WRITE_BIT,
                             VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                             VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
            },
            reason);
        if (!ok) destroyImage(context, out);
    }
    // Reached on success and failure alike. The copy reads this buffer, so it may go only once the
    // submitted commands have finished.
    destroyBuffer(context, &staging);
    return ok;
}

}  // namespace

// Builds the model in dependency order: textures, geometry, then the descriptor sets. It starts by
// emptying the target, so a model that is already loaded must go through destroyModel first. The
// reason pointer must not be null, as failures write through it.
bool uploadModel(const Context& context, const GpuModel& data, const ModelBindings& bindings, DeviceModel* out,
                 std::string* reason) {
    *out = DeviceModel{};

    for (const GpuTexture& texture : data.textures) {
        out->textures.emplace_back();
        if (!uploadTexture(context, static_cast<std::uint32_t>(texture.width),
                           static_cast<std::uint32_t>(texture.height), texture.rgba, &out->textures.back(), reason)) {
            // uploadTexture has already cleaned up after itself, so its entry leaves the list
            // before destroyModel walks it.
            out->textures.pop_back();
            destroyModel(context, out);
            return false;
        }
    }

    // Geometry: all vertices, then all indices.
    const VkDeviceSize vertexBytes = data.vertices.size() * sizeof(ModelVertex);
    const VkDeviceSize indexBytes = data.indices.size() * sizeof(std::uint32_t);
    // Indices are bound at this offset in the shared buffer. Vulkan wants it to be a multiple of 4
    // for 32-bit indices, so the size of ModelVertex has to be one too.
    out->indexOffset = vertexBytes;
    Buffer staging;
    if (!createBuffer(context, vertexBytes + indexBytes, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, true, &staging, reason)) {
        destroyModel(context, out);
        return false;
    }
    auto* bytes = static_cast<std::uint8_t*>(staging.mapped);
    std::memcpy(bytes, data.vertices.data(), vertexBytes);
    std::memcpy(bytes + vertexBytes, data.indices.data(), indexBytes);
    // The descriptors stay null until the sets exist. The order of data.meshes is kept, because
    // the last loop pairs the two lists by index.
    for (const GpuMesh& mesh : data.meshes)
        out->meshes.push_back(MeshDraw{mesh.firstIndex, mesh.indexCount, mesh.baseVertex, VK_NULL_HANDLE});
    syncMapped(context, staging, HostAccess::Written);
    bool ok = createBuffer(context, vertexBytes + indexBytes,
                           VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT |
                               VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                           false, &out->geometry, reason);
    if (ok)
        ok = submitAndWait(
            context,
            [&](VkCommandBuffer commands) {
                const VkBufferCopy copy{0, 0, vertexBytes + indexBytes};
                vkCmdCopyBuffer(commands, staging.buffer, out->geometry.buffer, 1, &copy);
                // Makes the copied bytes visible to vertex and index fetches of draws submitted
                // later to the same queue; the vertex input stage covers both kinds of read.
                VkBufferMemoryBarrier barrier{};
                barrier.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
                barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
                barrier.dstAccessMask = VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT | VK_ACCESS_INDEX_READ_BIT;
                barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
                barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
                barrier.buffer = out->geometry.buffer;
                barrier.size = VK_WHOLE_SIZE;
                vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_VERTEX_INPUT_BIT, 0,
                                     0, nullptr, 1, &barrier, 0, nullptr);
            },
            reason);
    destroyBuffer(context, &staging);
    if (!ok) {
        destroyModel(context, out);
        return false;
    }

    // Descriptor sets per texture, one for each range of kDrawRanges: the shared uniform ring, and the texture.
    // The meshes of one texture share its sets, so that their draws can go on with the sets bound.
    const auto textures = static_cast<std::uint32_t>(out->textures.size());
    // With 3 textures and 6 ranges this is 18 sets, and the pool holds 36 dynamic uniform
    // descriptors (scene and draw in each set), 18 images and 18 samplers. Another binding in the
    // layout needs its share here, or allocation can fail.
    const std::uint32_t sets = textures * kDrawRangeCount;
    const VkDescriptorPoolSize sizes[] = {
        {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 2 * sets},
        {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, sets},
        {VK_DESCRIPTOR_TYPE_SAMPLER, sets},
    };
    VkDescriptorPoolCreateInfo poolInfo{};
    poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    poolInfo.maxSets = sets;
    poolInfo.poolSizeCount = 3;
    poolInfo.pPoolSizes = sizes;
    VkResult result = vkCreateDescriptorPool(context.device, &poolInfo, nullptr, &out->pool);
    if (result != VK_SUCCESS) {
        // Keeps the null test in destroyModel from passing on a pool that was never made.
        out->pool = VK_NULL_HANDLE;
        *reason = "cannot create a descriptor pool: " + resultName(result);
        destroyModel(context, out);
        return false;
    }
    // A flat table with the sets of one texture side by side: texture 2, range 3 is at 2 * 6 + 3 =
    // 15.
    std::vector<VkDescriptorSet> textureSets(sets);
    for (std::uint32_t texture = 0; texture < textures; ++texture) {
        VkDescriptorSet* ranges = &textureSets[texture * kDrawRangeCount];
        const VkDescriptorSetLayout layouts[kDrawRangeCount] = {bindings.setLayout, bindings.setLayout,
                                                                 bindings.setLayout, bindings.setLayout,
                                                                 bindings.setLayout, bindings.setLayout};
        // A seventh range would leave the last element of the array above a null layout, so the
        // build stops here until the list is extended.
        static_assert(kDrawRangeCount == 6, "a layout for each range");
        VkDescriptorSetAllocateInfo allocateInfo{};
        allocateInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
        allocateInfo.descriptorPool = out->pool;
        allocateInfo.descriptorSetCount = kDrawRangeCount;
        allocateInfo.pSetLayouts = layouts;
        if ((result = vkAllocateDescriptorSets(context.device, &allocateInfo, ranges)) != VK_SUCCESS) {
            *reason = "cannot allocate a descriptor set: " + resultName(result);
            // Destroying the pool also frees the sets allocated for earlier textures.
            destroyModel(context, out);
            return false;
        }
        // The offset is 0 because the draw's dynamic offset is added to it; the size bound here is
        // fixed.
        const VkDescriptorBufferInfo scene{bindings.uniforms, 0, sizeof(shader::SceneConstants)};
        const VkDescriptorImageInfo image{VK_NULL_HANDLE, out->textures[texture].view,
                                          VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
        const VkDescriptorImageInfo sampler{bindings.sampler, VK_NULL_HANDLE, VK_IMAGE_LAYOUT_UNDEFINED};
        for (std::uint32_t range = 0; range < kDrawRangeCount; ++range) {
            // Range 3 covers 8 entries, which serves 5 to 8 instances as drawRangeFor picks it.
            // Vulkan requires the dynamic offset plus this whole size to lie within the buffer, so
            // a draw of 5 instances still needs room for 8 entries.
            const VkDescriptorBufferInfo drawInfo{bindings.uniforms, 0,
                                                  kDrawRanges[range] * sizeof(shader::DrawConstants)};
            VkWriteDescriptorSet writes[4]{};
            for (VkWriteDescriptorSet& write : writes) {
                write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
                write.dstSet = ranges[range];
                write.descriptorCount = 1;
            }
            writes[0].dstBinding = kSceneBinding;
            writes[0].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
            writes[0].pBufferInfo = &scene;
            writes[1].dstBinding = kDrawBinding;
            writes[1].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
            writes[1].pBufferInfo = &drawInfo;
            writes[2].dstBinding = kTextureBinding;
            writes[2].descriptorType = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
            writes[2].pImageInfo = &image;
            writes[3].dstBinding = kSamplerBinding;
            writes[3].descriptorType = VK_DESCRIPTOR_TYPE_SAMPLER;
            writes[3].pImageInfo = &sampler;
            // The call reads the write structures and the infos they point to before it returns,
            // so locals are enough. No command buffer uses these sets yet, which makes updating
            // them valid.
            vkUpdateDescriptorSets(context.device, 4, writes, 0, nullptr);
        }
    }
    // Meshes copy the handles of their texture's sets: textureIndex 1 takes entries 6 to 11. The
    // index has to be below the number of textures.
    for (std::size_t meshIndex = 0; meshIndex < data.meshes.size(); ++meshIndex)
        for (std::uint32_t range = 0; range < kDrawRangeCount; ++range)
            out->meshes[meshIndex].descriptors[range] =
                textureSets[data.meshes[meshIndex].textureIndex * kDrawRangeCount + range];
    return true;
}

// Also serves uploadModel's failure paths, so it has to cope with a model whose later parts were
// never made. The device must have finished all draws that use the model.
void destroyModel(const Context& context, DeviceModel* model) {
    // The sets held by the meshes are freed with the pool, so they need no call of their own.
    if (model->pool) vkDestroyDescriptorPool(context.device, model->pool, nullptr);
    for (Image& texture : model->textures) destroyImage(context, &texture);
    destroyBuffer(context, &model->geometry);
    *model = DeviceModel{};
}

}  // namespace platform::vk
