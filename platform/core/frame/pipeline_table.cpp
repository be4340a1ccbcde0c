/*
 * Keeps shader pairs and their pipelines under slot numbers that the table hands out and the
 * device is called with. A draw first gets its pair's slot from pairFor, and only a slot from
 * there may index pipelineFor and instancesPerDraw, which do not check it. Destroying returns
 * slots to free lists for reuse. The count of pipelines made holds back specialised ones until
 * frameDone clears it.
 */
#include "pipeline_table.h"

#include <algorithm>

#include "../lights/draw_lights.h"

namespace platform {

const std::vector<PipelineKey>& pipelineVariants() {
    static const std::vector<PipelineKey> variants = [] {
        std::vector<PipelineKey> all;
        for (bool textured : {false, true}) {
            PipelineKey key;
            key.textured = textured;
            all.push_back(key);
            for (int whole = 0; whole <= SHADER_DRAW_LIGHT_COUNT; ++whole)
                for (int listed = 0; listed <= SHADER_DRAW_LIGHT_COUNT; ++listed) {
                    key.wholeLights = whole;
                    key.listedLights = evaluatedListedCount(listed);
                    bool seen = false;
                    // evaluatedListedCount can give several listed counts the same value, so a key
                    // already in the list is skipped.
                    for (const PipelineKey& known : all) seen |= known == key;
                    if (!seen) all.push_back(key);
                }
        }
        return all;
    }();
    return variants;
}

// Only forgets, with no call to the device: objects on a device that lives on must go through
// destroyAll first.
void PipelineTable::reset(GpuDevice* device) {
    device_ = device;
    pairs_.clear();
    freePairs_.clear();
    freePipelines_.clear();
    nextPipeline_ = nextPair_ = 0;
    madeThisFrame_ = 0;
}

std::uint32_t PipelineTable::takeSlot(std::vector<std::uint32_t>* free, std::uint32_t* next) {
    if (!free->empty()) {
        const std::uint32_t slot = free->back();
        free->pop_back();
        return slot;
    }
    // A number not used before is taken only when no freed one is left; kNone means all
    // kMaxGpuSlots are in use.
    return *next < kMaxGpuSlots ? (*next)++ : kNone;
}

std::uint32_t PipelineTable::instancesPerDraw(std::uint32_t pair) const { return pairs_[pair].instancesPerDraw; }

std::uint32_t PipelineTable::pairFor(std::uint32_t vertexShader, std::uint32_t pixelShader,
                                     const ShaderInterface& vertex, const ShaderInterface& pixel,
                                     std::string* failure) {
    for (std::uint32_t slot = 0; slot < pairs_.size(); ++slot) {
        const Pair& pair = pairs_[slot];
        if (pair.live && pair.vertexShader == vertexShader && pair.pixelShader == pixelShader)
            return pair.made ? slot : kNone;
    }
    const std::uint32_t slot = takeSlot(&freePairs_, &nextPair_);
    if (slot == kNone) {
        *failure = "too many shader pairs";
        return kNone;
    }
    if (slot >= pairs_.size()) pairs_.resize(slot + 1);
    // Taken after the resize, which may move the entries.
    Pair& pair = pairs_[slot];
    pair = Pair{};
    pair.live = true;
    pair.vertexShader = vertexShader;
    pair.pixelShader = pixelShader;
    std::string reason;
    pair.made = checkShaderPair(vertex, pixel, &reason) && device_->createPair(slot, vertexShader, pixelShader, &reason);
    pair.takesLightCounts = takesLightCounts(vertex, pixel);
    // The smaller limit holds: shaders that read 16 instances on a device that draws 8 give 8. A
    // result of 0 is raised to 1 below.
    pair.instancesPerDraw = std::min(instancesPerDrawOf(vertex, pixel), device_->maxInstancesPerDraw());
    if (pair.instancesPerDraw < 1) pair.instancesPerDraw = 1;
    // A failed pair stays live and keeps its slot, so later calls find it and get kNone without
    // another try or another message.
    if (!pair.made) {
        pair.failureReported = true;
        *failure = reason;
        return kNone;
    }
    return slot;
}

const PipelineTable::Pipeline* PipelineTable::find(const Pair& pair, const PipelineKey& key) const {
    for (const Pipeline& pipeline : pair.pipelines)
        if (pipeline.key == key) return &pipeline;
    return nullptr;
}

const PipelineTable::Pipeline& PipelineTable::make(Pair* pair, const PipelineKey& key, std::string* failure) {
    Pipeline pipeline{key, takeSlot(&freePipelines_, &nextPipeline_), false};
    std::string reason = "too many pipelines";
    if (pipeline.slot != kNone) {
        pipeline.made = device_->createPipeline(pipeline.slot, key, &reason);
        // The slot goes back at once, while the entry stays in the pair's list as not made, which
        // is what stops a second try for the same key.
        if (!pipeline.made) freePipelines_.push_back(pipeline.slot);
    }
    if (!pipeline.made && !pair->failureReported) {
        // Once per pair: its other pipelines fail for the same reason.
        pair->failureReported = true;
        *failure = reason;
    }
    // Failed tries count too, so they also use up the frame's turn for a specialised pipeline.
    ++madeThisFrame_;
    pair->pipelines.push_back(pipeline);
    return pair->pipelines.back();
}

std::uint32_t PipelineTable::pipelineFor(std::uint32_t pairSlot, bool cullBackFaces, bool textured,
                                         const shader::float4& lightCounts, std::string* failure) {
    Pair& pair = pairs_[pairSlot];
    PipelineKey key;
    key.pair = pairSlot;
    key.cullBackFaces = cullBackFaces;
    key.textured = textured;
    key.instancesPerDraw = pair.instancesPerDraw;
    // The light counts in the key are still -1 here, which names the unspecialised pipeline.
    const Pipeline* unspecialised = find(pair, key);
    if (!unspecialised) unspecialised = &make(&pair, key, failure);
    if (!unspecialised->made) return kNone;
    const std::uint32_t fallback = unspecialised->slot;  // kept: making another moves the entries
    if (!pair.takesLightCounts) return fallback;
    key.wholeLights = static_cast<std::int32_t>(lightCounts.x);
    // Rounded as in pipelineVariants, so that the key asked for is among those listed there.
    key.listedLights = evaluatedListedCount(static_cast<std::int32_t>(lightCounts.y));
    const Pipeline* counted = find(pair, key);
    // A pair's first draw makes the unspecialised pipeline, which raises the count to 1, so it
    // draws with the fallback; after frameDone, the first draw that lacks its counted pipeline
    // makes it, and others wait for later frames.
    if (!counted && madeThisFrame_ == 0) counted = &make(&pair, key, failure);
    return counted && counted->made ? counted->slot : fallback;
}

void PipelineTable::destroyPair(std::uint32_t slot) {
    Pair& pair = pairs_[slot];
    for (const Pipeline& pipeline : pair.pipelines) {
        // The slot of a failed pipeline was already freed in make; freeing it again would hand one
        // slot to two pipelines.
        if (!pipeline.made) continue;
        device_->destroyPipeline(pipeline.slot);
        freePipelines_.push_back(pipeline.slot);
    }
    if (pair.made) device_->destroyPair(slot);
    // Also clears live, so that lookups and the loops below pass over the entry until its slot is
    // taken again.
    pair = Pair{};
    freePairs_.push_back(slot);
}

// Goes through all pairs, since one shader may be in several. It has to run before the shader's
// slot is given to another shader, or pairFor would match the old pair to the new one.
void PipelineTable::forgetShader(std::uint32_t shader) {
    for (std::uint32_t slot = 0; slot < pairs_.size(); ++slot) {
        const Pair& pair = pairs_[slot];
        if (pair.live && (pair.vertexShader == shader || pair.pixelShader == shader)) destroyPair(slot);
    }
}

void PipelineTable::destroyAll() {
    for (std::uint32_t slot = 0; slot < pairs_.size(); ++slot)
        if (pairs_[slot].live) destroyPair(slot);
}

}  // namespace platform
