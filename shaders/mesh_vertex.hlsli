// What every shader pair's vertex stage shares: the material texture, the mesh's vertex layout, the members
// each pixel stage's input starts with, and the carrying of a vertex into view space.
// NOTE: Vulkan links varyings by declaration order: every PixelInput starts with MESH_PIXEL_INPUT, so that the
// full-equation pixel shader can take the demo's vertex shader. Macros, since the DXBC build's compiler takes
// no user functions.
#ifndef POINT_LIGHTS_MESH_VERTEX_HLSLI
#define POINT_LIGHTS_MESH_VERTEX_HLSLI
#include "shader_constants.h"

Texture2D materialTexture : register(t0);
SamplerState materialSampler : register(s0);

struct VertexInput {
    float3 position : POSITION;
    float3 normal : NORMAL;
    float2 uv : TEXCOORD0;
    float4 color : COLOR0;
#if defined(SHADER_INSTANCED) && defined(SHADER_INSTANCE_TABLE)
    int instance : DRAWINSTANCE;  // the DXBC build's compiler takes no SV_InstanceID: a per-instance vertex input
#elif defined(SHADER_INSTANCED)
    uint instance : SV_InstanceID;
#endif
};

// With SHADER_INSTANCED, the instance too: the draw constants a stage reads are its instance's
// (shader_constants.h), in the pixel stage as in the vertex stage.
#if defined(SHADER_INSTANCED) && defined(SHADER_INSTANCE_TABLE)
#define SHADER_INSTANCE input.instance
#define MESH_INSTANCE_INPUT nointerpolation int instance : DRAWINSTANCE;
#define MESH_INSTANCE_VERTEX output.instance = input.instance;
#elif defined(SHADER_INSTANCED)
#define SHADER_INSTANCE input.instance
#define MESH_INSTANCE_INPUT nointerpolation uint instance : DRAWINSTANCE;
#define MESH_INSTANCE_VERTEX output.instance = input.instance;
#else
#define MESH_INSTANCE_INPUT
#define MESH_INSTANCE_VERTEX
#endif

#define MESH_PIXEL_INPUT                                                                                        \
    float4 clipPosition : SV_Position;                                                                          \
    float3 viewPosition : TEXCOORD0;                                                                            \
    float3 viewNormal : TEXCOORD1;                                                                              \
    float2 uv : TEXCOORD2;                                                                                      \
    float4 color : COLOR0;                                                                                      \
    MESH_INSTANCE_INPUT

// Sets MESH_PIXEL_INPUT's members of `output` from the VertexInput `input`.
#define MESH_VERTEX                                                                                             \
    float4 worldPosition = mul(float4(input.position, 1.0), world);                                             \
    float4 viewPosition = mul(worldPosition, view);                                                             \
    float4 worldNormal = mul(float4(input.normal, 0.0), world);                                                 \
    output.clipPosition = mul(viewPosition, projection);                                                        \
    output.viewPosition = viewPosition.xyz;                                                                     \
    output.viewNormal = mul(worldNormal, view).xyz;                                                             \
    output.uv = input.uv;                                                                                       \
    output.color = input.color;                                                                                 \
    MESH_INSTANCE_VERTEX

#endif
