// The full-equation pair's vertex stage and interface: a plain mesh carried into view space.
// NOTE: Vulkan links varyings by declaration order: the demo's pair (point_lights.hlsl) declares these four
// first, so that this pixel shader can take its vertex shader.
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
};

struct PixelInput {
    float4 clipPosition : SV_Position;
    float3 viewPosition : TEXCOORD0;
    float3 viewNormal : TEXCOORD1;
    float2 uv : TEXCOORD2;
    float4 color : COLOR0;
};

PixelInput VSMain(VertexInput input)
{
    PixelInput output;
    float4 worldPosition = mul(float4(input.position, 1.0), world);
    float4 viewPosition = mul(worldPosition, view);
    float4 worldNormal = mul(float4(input.normal, 0.0), world);
    output.clipPosition = mul(viewPosition, projection);
    output.viewPosition = viewPosition.xyz;
    output.viewNormal = mul(worldNormal, view).xyz;
    output.uv = input.uv;
    output.color = input.color;
    return output;
}

#endif
