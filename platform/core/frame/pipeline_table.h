// The shader pairs that draws have used and the pipelines made for them, with the rule for which pipeline a
// mesh draw takes. The device makes what this asks for; every choice is made here.
//
// A pair is made the first time its two shaders draw together, and its failure is reported once, whatever
// pipelines its draws would need. Pipelines: the unspecialised one of a key (its light counts read at run
// time) is made at a draw's first need of it; a pipeline for the draw's light counts, where the pair takes
// them, only when no other pipeline was made in the same frame.
// NOTE: each pipeline costs the driver a compile, and the first frame may meet several of them. On lavapipe
// making the pipeline takes about 4 ms, and its first draw compiles it on the driver's queue thread: about
// 10 ms more with the driver's shader cache warm, 50 to 120 ms with it cold. The unspecialised pipeline,
// which computes the same pixels from the counts in the draw constants, serves a draw until its turn comes.
//
// Storage grows at load and first draws only; a frame of known pipelines allocates nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../gpu_device.h"
#include "../shader/shader_interface.h"

namespace platform {

// Every texturing and pair of light counts a pipeline is made with (pair 0, culling on: neither changes what a
// stage compiles): both counts -1 (read from the draw constants at run time), or a draw's (0 to
// SHADER_DRAW_LIGHT_COUNT, the listed one as evaluatedListedCount gives it). A shader is read at load under
// each of them (readShaderInterface), so that no device meets a specialisation that was not checked.
const std::vector<PipelineKey>& pipelineVariants();

class PipelineTable {
public:
    static constexpr std::uint32_t kNone = ~0u;

    // A new device: what the table held belonged to the one before.
    void reset(GpuDevice* device);

    // The pair of two live shaders (their slots and what they were read to be), made at the first call; kNone
    // when it cannot draw. *failure gets the reason the first time only.
    std::uint32_t pairFor(std::uint32_t vertexShader, std::uint32_t pixelShader, const ShaderInterface& vertex,
                          const ShaderInterface& pixel, std::string* failure);
    // The pipeline for a mesh draw of a pair that can draw; kNone when its pipelines cannot be made. *failure
    // gets a reason once per pair.
    std::uint32_t pipelineFor(std::uint32_t pair, bool cullBackFaces, bool textured, const shader::float4& lightCounts,
                              std::string* failure);
    // How many instances one draw of a pair that can draw may carry: what its shaders read by instance
    // (instancesPerDrawOf), as far as the device draws instances.
    std::uint32_t instancesPerDraw(std::uint32_t pair) const;
    // A frame was presented: the next one may make a pipeline again.
    void frameDone() { madeThisFrame_ = 0; }

    // The shader goes: the pairs that use it, and their pipelines, are destroyed on the device.
    void forgetShader(std::uint32_t shader);
    // Destroys every pair and pipeline on the device.
    void destroyAll();

private:
    struct Pipeline {
        PipelineKey key;
        std::uint32_t slot;
        bool made;  // false: the device could not make it; not tried again
    };
    struct Pair {
        bool live = false;
        std::uint32_t vertexShader = 0;
        std::uint32_t pixelShader = 0;
        bool made = false;
        bool failureReported = false;
        bool takesLightCounts = false;
        std::uint32_t instancesPerDraw = 1;
        std::vector<Pipeline> pipelines;
    };

    const Pipeline* find(const Pair& pair, const PipelineKey& key) const;
    const Pipeline& make(Pair* pair, const PipelineKey& key, std::string* failure);
    std::uint32_t takeSlot(std::vector<std::uint32_t>* free, std::uint32_t* next);
    void destroyPair(std::uint32_t slot);

    GpuDevice* device_ = nullptr;
    std::vector<Pair> pairs_;  // at their slots
    std::vector<std::uint32_t> freePairs_;
    std::vector<std::uint32_t> freePipelines_;
    std::uint32_t nextPipeline_ = 0;
    std::uint32_t nextPair_ = 0;
    int madeThisFrame_ = 0;
};

}  // namespace platform
