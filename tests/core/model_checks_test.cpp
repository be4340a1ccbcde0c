/*
 * Takes one small model that passes the check, breaks a copy of it in one way at a time, and
 * expects a refusal whose reason names that break. Since the rest of the model stays valid, the
 * reason can only come from the rule being tested.
 */
#include <gtest/gtest.h>

#include <functional>

#include "core/model/model_checks.h"

namespace {

using namespace platform;

ModelData texturedTriangle() {
    ModelData model;
    ModelMaterial material = defaultModelMaterial();
    material.textureIndex = 0;
    material.power = 30.0f;
    material.vertexColors = true;
    model.materials.push_back(material);
    // 2 x 1 pixels of 4 bytes need 8 bytes; taking one away gives the "7 bytes for 2x1" expected
    // below.
    model.textures.push_back(ModelTexture{"t.png", 2, 1, std::vector<std::uint8_t>(8, 255)});
    ModelMesh mesh;
    mesh.materialIndex = 0;
    mesh.vertices.resize(3);
    mesh.indices = {0, 1, 2};
    model.meshes.push_back(mesh);
    return model;
}

// The text to look for is a piece of the reason, so the wording around it may change freely.
struct Break {
    const char* what;
    std::function<void(ModelData&)> apply;
    const char* reasonHas;
};

TEST(ModelChecks, ADeviceOnlyEverSeesModelsWhoseReferencesHold) {
    std::string reason;
    EXPECT_TRUE(checkModelData(texturedTriangle(), &reason)) << reason;
    EXPECT_TRUE(checkModelData(ModelData{}, &reason)) << "a model with no meshes draws nothing, but is a model";

    const Break breaks[] = {
        {"material past the end", [](ModelData& m) { m.meshes[0].materialIndex = 1; }, "names material 1"},
        {"negative material", [](ModelData& m) { m.meshes[0].materialIndex = -2; }, "names material -2"},
        {"partial triangle", [](ModelData& m) { m.meshes[0].indices.push_back(0); }, "multiple of three"},
        {"index past the vertices", [](ModelData& m) { m.meshes[0].indices[2] = 3; }, "past its 3 vertices"},
        {"missing texture", [](ModelData& m) { m.materials[0].textureIndex = 1; }, "missing texture"},
        {"short pixels", [](ModelData& m) { m.textures[0].rgba.pop_back(); }, "7 bytes for 2x1"},
        {"empty texture", [](ModelData& m) { m.textures[0] = ModelTexture{"e.png", 0, 0, {}}; }, "0x0"},
    };
    for (const Break& b : breaks) {
        // A fresh model for each case, so that breaks do not add up.
        ModelData model = texturedTriangle();
        b.apply(model);
        // Without this, a reason left by the previous case could pass for this one's.
        reason.clear();
        EXPECT_FALSE(checkModelData(model, &reason)) << b.what;
        EXPECT_NE(reason.find(b.reasonHas), std::string::npos) << b.what << ": " << reason;
    }
}

}  // namespace
