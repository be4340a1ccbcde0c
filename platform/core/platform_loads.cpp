// PlatformCore's loads: shaders (read, checked and their interface recorded before the device sees them) and
// models (loaded, checked and prepared before the device gets them).
#include "platform_core.h"

#include "geometry/convex_model.h"
#include "log_words.h"
#include "model/gpu_model.h"
#include "model/model_checks.h"
#include "model/model_loader.h"
#include "file_access.h"

namespace platform {

// A failed load leaves no handle behind. The pool entry is added only after the blob and its
// interface have passed, and it is taken out again if the device refuses the shader. Each failure
// is logged with the stage, the file name and the reason, and the caller gets kInvalidHandle.
Handle PlatformCore::loadShader(ShaderStage stage, const char* fileName) {
    if (!running_) return kInvalidHandle;
    const std::string what = std::string("Load ") + shaderStageName(stage) + " shader " + quoted(fileName);
    std::vector<std::uint8_t> bytes;
    std::string reason;
    if (!fileName) reason = "no file name";
    // The tests run left to right and stop at the first failure, so a null name never reaches the
    // read and the blob check only sees bytes from a completed read.
    if (!fileName || !readWholeFile(fileName, kMaxShaderFileBytes, &bytes, &reason) ||
        !checkShaderBlob(gpu_->shaderFormat(), stage, bytes.data(), bytes.size(), &reason)) {
        log(what + " failed: " + (fileName ? notFoundHere(fileName, reason) : reason));
        return kInvalidHandle;
    }
    ShaderObject shader;
    shader.stage = stage;
    // The budget needs interface.cost, which the read just before it fills in. A device that does
    // not rasterise in software skips the budget altogether.
    if (!readShaderInterface(gpu_->shaderFormat(), stage, bytes.data(), bytes.size(), &shader.interface, &reason) ||
        (gpu_->rasterisesInSoftware() && !checkCompileBudget(shader.interface.cost, &reason))) {
        log(what + " failed: " + reason);
        return kInvalidHandle;
    }
    // The device is told the shader's slot, which comes from the handle, so the pool entry has to
    // exist before createShader.
    const Handle handle = shaders_.add(std::move(shader));
    if (handle == kInvalidHandle) {
        log(what + " failed: too many shaders");
        return kInvalidHandle;
    }
    if (!gpu_->createShader(ShaderPool::slotOf(handle), stage, bytes.data(), bytes.size(), &reason)) {
        shaders_.remove(handle);
        log(what + " failed: " + reason);
        return kInvalidHandle;
    }
    log(what + ": " + std::to_string(bytes.size()) + " bytes");
    return handle;
}

// The pool entry goes last: the pipeline table and the device both know the shader by its slot,
// and are told to let go of it while the handle still stands.
int PlatformCore::deleteShader(Handle shader) {
    if (!running_) return -1;
    if (!shaders_.get(shader)) return -1;
    // Draws recorded with it reach the target before it goes.
    submitFramePart();
    pipelines_.forgetShader(ShaderPool::slotOf(shader));
    gpu_->destroyShader(ShaderPool::slotOf(shader));
    frame_.dropKeptFrame();
    // The remembered pair may name this shader. Clearing the flag makes currentPair() look the
    // pair up again at the next draw, whichever shaders are set by then.
    currentPairKnown_ = false;
    // With either stage at 0, drawModel() returns 0 without recording anything until another
    // shader is set.
    if (vertexShader_ == shader) vertexShader_ = 0;
    if (pixelShader_ == shader) pixelShader_ = 0;
    shaders_.remove(shader);
    return 0;
}

int PlatformCore::setShader(ShaderStage stage, Handle shader) {
    if (!running_) return -1;
    Handle& current = stage == ShaderStage::Vertex ? vertexShader_ : pixelShader_;
    // Any value below 1 unsets the stage, and is no error.
    if (shader < 1) {
        current = 0;
        currentPairKnown_ = false;
        return 0;
    }
    const ShaderObject* object = shaders_.get(shader);
    // A handle of the other stage is refused, and the shader set before stays current.
    if (!object || object->stage != stage) return -1;
    // Setting the same shader again keeps the remembered pair, which spares currentPair() a
    // lookup.
    if (current != shader) currentPairKnown_ = false;
    current = shader;
    return 0;
}

// While this is off, drawModel() returns 0 and records nothing, even with both stages set.
void PlatformCore::useOwnShaderForModels(bool on) {
    // The frame's draws keep the shaders they were recorded with, so nothing is pending at a switch.
    if (running_) ownShaders_ = on;
}

// The file is read, checked and stripped of textures the device cannot take, then turned into its
// GPU form; only after the device has accepted that are the per-mesh arrays filled that
// drawModel() walks.
Handle PlatformCore::loadModel(const char* fileName) {
    if (!running_) return kInvalidHandle;
    const std::string what = "Load model " + quoted(fileName);
    if (gpu_->shaderFormat() == ShaderFormat::None) {
        log(what + " failed: no graphics device");
        return kInvalidHandle;
    }
    // Textures make a load's time hard to foretell: a line first, so that a slow start shows what it waits on.
    if (fileName) log("Loading model " + quoted(fileName));
    ModelData data;
    std::string reason;
    std::vector<std::string> warnings;
    const bool loaded = fileName && loadModelFile(fileName, &data, &reason, &warnings);
    // Logged before the result is looked at, so a load that fails still shows the warnings that
    // led up to it.
    for (const std::string& warning : warnings) log(what + ": warning: " + warning);
    if (!loaded) {
        log(what + " failed: " + (fileName ? notFoundHere(fileName, reason) : std::string("no file name")));
        return kInvalidHandle;
    }
    if (!checkModelData(data, &reason)) {
        log(what + " failed: " + reason);
        return kInvalidHandle;
    }
    // Emptied first, or the loader's warnings would be logged a second time below.
    warnings.clear();
    untextureOversized(&data, gpu_->maxTextureSide(), &warnings);
    for (const std::string& warning : warnings) log(what + ": warning: " + warning);
    // An empty object takes the slot first because createModel needs its number. It is filled in
    // once nothing more can fail.
    const Handle handle = models_.add(ModelObject{});
    if (handle == kInvalidHandle) {
        log(what + " failed: too many models");
        return kInvalidHandle;
    }
    const GpuModel prepared = buildGpuModel(data);
    // A model with nothing to draw has nothing on the device either.
    const bool onDevice = !prepared.meshes.empty();
    if (onDevice && !gpu_->createModel(ModelPool::slotOf(handle), prepared, &reason)) {
        models_.remove(handle);
        log(what + " failed: " + reason);
        return kInvalidHandle;
    }
    ModelObject& object = *models_.get(handle);
    object.onDevice = onDevice;
    // These arrays, with summaries and state below, hold one entry per mesh in the order of
    // prepared.meshes. fillDrawConstants() and drawModel() use one index for all of them, so their
    // lengths must stay equal.
    object.drawConstants.resize(prepared.meshes.size());
    object.skipped.resize(prepared.meshes.size());
    object.rects.resize(prepared.meshes.size(), kAnywhere);
    object.meshesApart = facesNeverOverlap(prepared);
    for (const GpuMesh& mesh : prepared.meshes) {
        const MeshMaterial& material = mesh.material;
        // The number of summaries so far is the index of this mesh: at the third mesh two have
        // been pushed, so this is entry 2. The push_back of the summary therefore has to come
        // after this line.
        shader::DrawConstants& constants = object.drawConstants[object.summaries.size()];
        // The material stays the same for the model's life and is written once here;
        // fillDrawConstants() sets the world matrix and the lights anew at each draw.
        constants.materialDiffuse = material.diffuse;
        constants.materialAmbient = material.ambient;
        constants.materialSpecular = material.specular;
        constants.materialEmissive = material.emissive;
        constants.materialParams = material.params;
        object.summaries.push_back(summariseMesh(prepared, mesh));
        object.state.push_back(MeshState{mesh.cull == CullMode::Back, mesh.textured});
    }
    log(what + ": " + counted(data.vertexCount(), "vertex", "vertices") + ", " +
        counted(data.triangleCount(), "triangle", "triangles") + ", " +
        counted(static_cast<long long>(data.materials.size()), "material", "materials") + ", " +
        counted(static_cast<long long>(data.textures.size()), "texture", "textures"));
    if (data.vertexCount() == 0) log(what + ": warning: the model is empty: it has no vertices and draws nothing");
    return handle;
}

int PlatformCore::deleteModel(Handle model) {
    if (!running_) return -1;
    if (!models_.get(model)) return -1;
    // Draws recorded with it reach the target before it goes.
    submitFramePart();
    // Without onDevice, createModel was never called for this slot and there is nothing to
    // destroy. The flag lives in the pool entry, so it is read before the entry is removed.
    if (models_.get(model)->onDevice) gpu_->destroyModel(ModelPool::slotOf(model));
    frame_.dropKeptFrame();
    models_.remove(model);
    return 0;
}

}  // namespace platform
