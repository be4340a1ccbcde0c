// Constant-buffer layout shared by the C++ platform and the HLSL shader pair.
//
// Both languages include this file, so the layout cannot drift: C++ sees plain structs (checked by
// static_assert below), HLSL sees cbuffers with the same members in the same order. Every member is a
// float4 or a row-major float4x4, so HLSL's 16-byte packing and C++'s layout agree without padding rules.
// Matrices are row-major for row vectors: p' = mul(p, M) in HLSL, p * M on the C++ side.
#ifndef POINT_LIGHTS_SHADER_CONSTANTS_H
#define POINT_LIGHTS_SHADER_CONSTANTS_H

#define SHADER_LIGHT_COUNT 6
// A draw's own light list holds at most every placed light.
#define SHADER_DRAW_LIGHT_COUNT SHADER_LIGHT_COUNT

// Light types, as ShaderLight.direction.w carries them. 0 marks an empty place (it lights nothing).
#define SHADER_LIGHT_NONE 0
#define SHADER_LIGHT_POINT 1
#define SHADER_LIGHT_SPOT 2
#define SHADER_LIGHT_DIRECTIONAL 3

// Binding slots: b0 scene, b1 draw, t0/s0 the material's texture.
#define SHADER_SCENE_SLOT 0
#define SHADER_DRAW_SLOT 1
#define SHADER_TEXTURE_SLOT 0

// The same four in SPIR-V, all in descriptor set 0: the build compiles each register to its binding here
// (shaders/spirv.cmake reads these lines), and the Vulkan backend's pipeline layout binds the same numbers.
#define SHADER_SPIRV_SCENE_BINDING 0
#define SHADER_SPIRV_DRAW_BINDING 1
#define SHADER_SPIRV_TEXTURE_BINDING 2
#define SHADER_SPIRV_SAMPLER_BINDING 3

// Specialisation constants that a Vulkan pipeline sets per mesh, where the shader declares them (the SPIR-V
// build defines SHADER_SPEC_CONSTANTS); other builds keep each one's default.
#define SHADER_SPEC_TEXTURED_ID 0       // false for an untextured mesh: the shader need not sample
#define SHADER_SPEC_WHOLE_LIGHTS_ID 1   // drawLightCounts.x of the draw
#define SHADER_SPEC_LISTED_LIGHTS_ID 2  // drawLightCounts.y of the draw
// With SHADER_INSTANCED: false for a pipeline whose calls draw one instance, which then reads its constants at
// a fixed index (a software rasteriser reads an index from a varying lane by lane). Vulkan keeps the default.
#define SHADER_SPEC_INSTANCED_ID 3

// Draws of one mesh and state may reach the device as one instanced draw of up to this many instances, each
// with DrawConstants of its own. A shader built with SHADER_INSTANCED (the SPIR-V build) declares the draw
// block as that many entries and reads the one of its instance: the names below (world, drawLights, ...)
// stay what a shader reads, so a shader written against one draw's constants keeps working unchanged.
// 24 entries are 15360 bytes: within the 16 KiB every API's uniform block may hold.
#define SHADER_DRAW_INSTANCE_COUNT 24
// The DXBC build's table of instances (below): a texture at t1, one row of this many float4 texels each.
#define SHADER_DRAW_TABLE_SLOT 1
#define SHADER_DRAW_TABLE_ROW_TEXELS 40

#ifdef __cplusplus
#include <cstddef>
namespace shader {
struct float4 {
    float x, y, z, w;
};
struct float4x4 {
    float m[4][4];
};
#define SHADER_CBUFFER(name, slot) struct name
#define SHADER_ROW_MAJOR
#else
#define SHADER_CBUFFER(name, slot) cbuffer name : register(b##slot)
#define SHADER_ROW_MAJOR row_major
#endif

// One placed light, in view space.
struct ShaderLight {
    float4 position;     // xyz position; w 1
    float4 direction;    // xyz unit direction the light shines along; w light type (SHADER_LIGHT_*)
    float4 diffuse;      // colours as set, unclamped
    float4 specular;
    float4 ambient;
    float4 attenuation;  // x a0, y a1, z a2: factor 1 / (a0 + a1 d + a2 d^2); w range (nothing beyond it)
    float4 spot;         // x cos(outer angle / 2), y cos(inner angle / 2), z falloff, w 0
};

// One light as a draw evaluates it, in view space: a point light, or a directional one when position.w is 0.
// The vector to the light is position.xyz - P * position.w; a directional entry has attenuation (1, 0, 0)
// and an infinite range, so its factor is exactly 1.
struct DrawLight {
    float4 position;     // xyz position, or the unit vector towards a directional light; w 1 local, 0 directional
    float4 diffuse;      // light colours as set (w 0)
    float4 specular;
    float4 ambient;
    float4 attenuation;  // x a0, y a1, z a2, w range
};

// Once per frame or when the camera or a light changes.
SHADER_CBUFFER(SceneConstants, 0)
{
    SHADER_ROW_MAJOR float4x4 view;
    SHADER_ROW_MAJOR float4x4 projection;
    ShaderLight lights[SHADER_LIGHT_COUNT];
};

// Once per draw of one material's mesh.
#if defined(__cplusplus) || !defined(SHADER_INSTANCED)
SHADER_CBUFFER(DrawConstants, 1)
#else
struct DrawInstance
#endif
{
    SHADER_ROW_MAJOR float4x4 world;
    float4 materialDiffuse;   // rgb and alpha
    float4 materialAmbient;
    float4 materialSpecular;
    float4 materialEmissive;
    float4 materialParams;    // x specular power, y 1 when textured else 0, z 1 when vertex colours apply, w 0
    // The draw's light list, filled by the core: entries [0, x) evaluated whole, then [x, y) point lights
    // without an ambient term, of which only the diffuse term is evaluated (0 <= x <= y <=
    // SHADER_DRAW_LIGHT_COUNT; entries from y on are empty: zero colours, so that evaluated as diffuse terms
    // they add exactly nothing). Terms left out add at most kDroppedTermBudget (core/lights/draw_lights.h).
    float4 drawLightCounts;
    DrawLight drawLights[SHADER_DRAW_LIGHT_COUNT];
};

#if !defined(__cplusplus) && defined(SHADER_INSTANCED) && defined(SHADER_INSTANCE_TABLE)
// The DXBC build's form: its compiler indexes no constant buffer by a value known only at run time, so each
// instance's DrawConstants is a row of the table texture below, SHADER_DRAW_TABLE_ROW_TEXELS float4 texels
// in the struct's order, and each name reads its texels. drawLights fills a copy of the instance's list at
// each use (the compiler drops the copies a stage does not read). The texel numbers follow the struct's
// layout, which the C++ side's static_asserts pin.
Texture2D<float4> drawInstanceTable : register(t1);
static DrawLight instanceLights[SHADER_DRAW_LIGHT_COUNT];
#define world \
    float4x4(drawInstanceTable.Load(int3(0, SHADER_INSTANCE, 0)), drawInstanceTable.Load(int3(1, SHADER_INSTANCE, 0)), \
             drawInstanceTable.Load(int3(2, SHADER_INSTANCE, 0)), drawInstanceTable.Load(int3(3, SHADER_INSTANCE, 0)))
#define materialDiffuse drawInstanceTable.Load(int3(4, SHADER_INSTANCE, 0))
#define materialAmbient drawInstanceTable.Load(int3(5, SHADER_INSTANCE, 0))
#define materialSpecular drawInstanceTable.Load(int3(6, SHADER_INSTANCE, 0))
#define materialEmissive drawInstanceTable.Load(int3(7, SHADER_INSTANCE, 0))
#define materialParams drawInstanceTable.Load(int3(8, SHADER_INSTANCE, 0))
#define drawLightCounts drawInstanceTable.Load(int3(9, SHADER_INSTANCE, 0))
// NOTE: written out whole: the compiler's preprocessor does not replace a macro's parameter in the arguments
// of a function-like macro it calls.
#define drawLights ( \
    instanceLights[0].position = drawInstanceTable.Load(int3(10, SHADER_INSTANCE, 0)), \
    instanceLights[0].diffuse = drawInstanceTable.Load(int3(11, SHADER_INSTANCE, 0)), \
    instanceLights[0].specular = drawInstanceTable.Load(int3(12, SHADER_INSTANCE, 0)), \
    instanceLights[0].ambient = drawInstanceTable.Load(int3(13, SHADER_INSTANCE, 0)), \
    instanceLights[0].attenuation = drawInstanceTable.Load(int3(14, SHADER_INSTANCE, 0)), \
    instanceLights[1].position = drawInstanceTable.Load(int3(15, SHADER_INSTANCE, 0)), \
    instanceLights[1].diffuse = drawInstanceTable.Load(int3(16, SHADER_INSTANCE, 0)), \
    instanceLights[1].specular = drawInstanceTable.Load(int3(17, SHADER_INSTANCE, 0)), \
    instanceLights[1].ambient = drawInstanceTable.Load(int3(18, SHADER_INSTANCE, 0)), \
    instanceLights[1].attenuation = drawInstanceTable.Load(int3(19, SHADER_INSTANCE, 0)), \
    instanceLights[2].position = drawInstanceTable.Load(int3(20, SHADER_INSTANCE, 0)), \
    instanceLights[2].diffuse = drawInstanceTable.Load(int3(21, SHADER_INSTANCE, 0)), \
    instanceLights[2].specular = drawInstanceTable.Load(int3(22, SHADER_INSTANCE, 0)), \
    instanceLights[2].ambient = drawInstanceTable.Load(int3(23, SHADER_INSTANCE, 0)), \
    instanceLights[2].attenuation = drawInstanceTable.Load(int3(24, SHADER_INSTANCE, 0)), \
    instanceLights[3].position = drawInstanceTable.Load(int3(25, SHADER_INSTANCE, 0)), \
    instanceLights[3].diffuse = drawInstanceTable.Load(int3(26, SHADER_INSTANCE, 0)), \
    instanceLights[3].specular = drawInstanceTable.Load(int3(27, SHADER_INSTANCE, 0)), \
    instanceLights[3].ambient = drawInstanceTable.Load(int3(28, SHADER_INSTANCE, 0)), \
    instanceLights[3].attenuation = drawInstanceTable.Load(int3(29, SHADER_INSTANCE, 0)), \
    instanceLights[4].position = drawInstanceTable.Load(int3(30, SHADER_INSTANCE, 0)), \
    instanceLights[4].diffuse = drawInstanceTable.Load(int3(31, SHADER_INSTANCE, 0)), \
    instanceLights[4].specular = drawInstanceTable.Load(int3(32, SHADER_INSTANCE, 0)), \
    instanceLights[4].ambient = drawInstanceTable.Load(int3(33, SHADER_INSTANCE, 0)), \
    instanceLights[4].attenuation = drawInstanceTable.Load(int3(34, SHADER_INSTANCE, 0)), \
    instanceLights[5].position = drawInstanceTable.Load(int3(35, SHADER_INSTANCE, 0)), \
    instanceLights[5].diffuse = drawInstanceTable.Load(int3(36, SHADER_INSTANCE, 0)), \
    instanceLights[5].specular = drawInstanceTable.Load(int3(37, SHADER_INSTANCE, 0)), \
    instanceLights[5].ambient = drawInstanceTable.Load(int3(38, SHADER_INSTANCE, 0)), \
    instanceLights[5].attenuation = drawInstanceTable.Load(int3(39, SHADER_INSTANCE, 0)), \
    instanceLights)
#elif !defined(__cplusplus) && defined(SHADER_INSTANCED)
// SHADER_INSTANCE: the instance being drawn, as the stage has it (mesh_vertex.hlsli: the vertex stage's
// VertexInput and the pixel stage's PixelInput carry it, each named `input` by the entry point).
cbuffer DrawConstants : register(b1)
{
    DrawInstance drawInstances[SHADER_DRAW_INSTANCE_COUNT];
};
#ifdef SHADER_SPEC_CONSTANTS
[[vk::constant_id(SHADER_SPEC_INSTANCED_ID)]] const bool kDrawsInstances = true;
#define SHADER_DRAW_ENTRY (kDrawsInstances ? SHADER_INSTANCE : 0u)
#else
#define SHADER_DRAW_ENTRY SHADER_INSTANCE
#endif
#define world drawInstances[SHADER_DRAW_ENTRY].world
#define materialDiffuse drawInstances[SHADER_DRAW_ENTRY].materialDiffuse
#define materialAmbient drawInstances[SHADER_DRAW_ENTRY].materialAmbient
#define materialSpecular drawInstances[SHADER_DRAW_ENTRY].materialSpecular
#define materialEmissive drawInstances[SHADER_DRAW_ENTRY].materialEmissive
#define materialParams drawInstances[SHADER_DRAW_ENTRY].materialParams
#define drawLightCounts drawInstances[SHADER_DRAW_ENTRY].drawLightCounts
#define drawLights drawInstances[SHADER_DRAW_ENTRY].drawLights
#endif

#ifdef __cplusplus
static_assert(SHADER_DRAW_INSTANCE_COUNT * sizeof(DrawConstants) <= 16384, "the instances fit a 16 KiB block");
static_assert(sizeof(float4) == 16 && sizeof(float4x4) == 64, "shader vector types must be packed");
static_assert(sizeof(ShaderLight) == 7 * 16, "ShaderLight must be seven float4s");
static_assert(sizeof(SceneConstants) == 2 * 64 + SHADER_LIGHT_COUNT * sizeof(ShaderLight), "scene layout");
static_assert(offsetof(SceneConstants, lights) == 128, "lights follow the two matrices");
static_assert(sizeof(DrawLight) == 5 * 16, "DrawLight must be five float4s");
static_assert(offsetof(DrawConstants, materialParams) == 128, "material parameters follow the world matrix");
static_assert(offsetof(DrawConstants, drawLightCounts) == 144, "the light list follows the material");
static_assert(sizeof(DrawConstants) == 64 + 6 * 16 + SHADER_DRAW_LIGHT_COUNT * sizeof(DrawLight), "draw layout");
static_assert(sizeof(DrawConstants) == SHADER_DRAW_TABLE_ROW_TEXELS * 16 &&
                  offsetof(DrawConstants, drawLights) == 10 * 16,
              "the instance table's texel numbers follow this layout");
}  // namespace shader
#endif

#endif
