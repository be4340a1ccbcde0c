// The full shading equation: every light place evaluated as what it is (point, spot or directional), every
// term, on every pixel. Tests draw with this pair to check what the demo's own pair leaves out.
//
// Shading equation (everything in view space, the eye at the origin):
//   N = normalize(interpolated normal), P = interpolated position, V = normalize(-P)
//   D = materialDiffuse * (vertex colour when materialParams.z = 1) * (texel when materialParams.y = 1)
//   for each place i of type t_i (0 empty: contributes nothing):
//     directional: L = -direction, f = 1
//     point:       L = normalize(position - P), d = |position - P|,
//                  f = 0 when d^2 >= range^2, else 1 / (a0 + a1 d + a2 d^2)
//     spot:        as point, times c = saturate((rho - cos(outer/2)) / (cos(inner/2) - cos(outer/2)))^falloff,
//                  rho = dot(-L, direction); c = 0 when rho <= cos(outer/2)
//     H = normalize(L + V)                                     (Blinn-Phong half vector)
//     diffuse_i  = f * lightDiffuse_i * max(N.L, 0)
//     specular_i = f * lightSpecular_i * max(N.H, 0)^power     (0 where N.L <= 0)
//     ambient_i  = f * lightAmbient_i
//   rgb   = saturate(D.rgb * sum(diffuse_i) + materialSpecular.rgb * sum(specular_i)
//                    + materialAmbient.rgb * sum(ambient_i) + materialEmissive.rgb)
//   alpha = D.a
// Light colours arrive unclamped (the demo's are 150); only the final colour is saturated.
//
// NOTE: this source is also compiled to DXBC by Wine's vkd3d HLSL compiler, which takes a small subset of
// HLSL: no user functions, no ?:, no dynamic indexing, no sin/cos/sqrt/step. So the six places are unrolled
// by a macro with constant indices, each in a block of its own, and comparisons are written as saturate(x *
// STEP_SCALE), which is 1 for any positive x and 0 otherwise.
#include "light_terms.hlsli"
#include "mesh_vertex.hlsli"

struct PixelInput {
    MESH_PIXEL_INPUT
};

PixelInput VSMain(VertexInput input)
{
    PixelInput output;
    MESH_VERTEX
    return output;
}

// NOTE: PSMain writes out one ACCUMULATE_LIGHT per place.
#if SHADER_LIGHT_COUNT != 6
#error "full_lighting.hlsl writes out 6 light places: give it one per SHADER_LIGHT_COUNT"
#endif

#define ACCUMULATE_LIGHT(i)                                                                                     \
    {                                                                                                           \
        float type = lights[i].direction.w;                                                                     \
        float isDirectional = saturate(1.0 - abs(type - SHADER_LIGHT_DIRECTIONAL));                             \
        float isSpot = saturate(1.0 - abs(type - SHADER_LIGHT_SPOT));                                           \
        float isLocal = saturate(1.0 - abs(type - SHADER_LIGHT_POINT)) + isSpot;                                \
        float3 toLight = lights[i].position.xyz - P;                                                            \
        float range = lights[i].attenuation.w;                                                                  \
        float distance2 = dot(toLight, toLight);                                                                \
        float distance = length(toLight);                                                                       \
        float3 towardsLocal = toLight / max(distance, 1.0e-6);                                                  \
        float3 L = towardsLocal * isLocal - lights[i].direction.xyz * isDirectional;                            \
        float inRange = IN_RANGE(range, distance2);                                                             \
        float denominator = max(lights[i].attenuation.x + lights[i].attenuation.y * distance +                  \
                                   lights[i].attenuation.z * distance * distance, 1.0e-20);                     \
        float rho = dot(-towardsLocal, lights[i].direction.xyz);                                                \
        float coneRatio = saturate((rho - lights[i].spot.x) / max(lights[i].spot.y - lights[i].spot.x, 1.0e-6)); \
        float cone = pow(max(coneRatio, 1.0e-30), lights[i].spot.z) *                                           \
                        saturate((rho - lights[i].spot.x) * STEP_SCALE);                                        \
        float spotFactor = lerp(1.0, cone, isSpot);                                                             \
        float factor = isDirectional + isLocal * inRange * spotFactor / denominator;                            \
        float NdotL = dot(N, L);                                                                                \
        float3 H = normalize(L + V);                                                                            \
        float specularGate = saturate(NdotL * STEP_SCALE);                                                      \
        diffuseSum += lights[i].diffuse.rgb * (max(NdotL, 0.0) * factor);                                       \
        specularSum += lights[i].specular.rgb *                                                                 \
                       (pow(max(dot(N, H), 1.0e-30), materialParams.x) * specularGate * factor);                \
        ambientSum += lights[i].ambient.rgb * factor;                                                           \
    }

float4 PSMain(PixelInput input) : SV_Target
{
    float3 N = normalize(input.viewNormal);
    float3 P = input.viewPosition;
    float3 V = normalize(-P);
    float4 texel = materialTexture.Sample(materialSampler, input.uv);
    float4 baseDiffuse = materialDiffuse * lerp(float4(1.0, 1.0, 1.0, 1.0), input.color, materialParams.z);
    baseDiffuse = baseDiffuse * lerp(float4(1.0, 1.0, 1.0, 1.0), texel, materialParams.y);

    float3 diffuseSum = float3(0.0, 0.0, 0.0);
    float3 specularSum = float3(0.0, 0.0, 0.0);
    float3 ambientSum = float3(0.0, 0.0, 0.0);
    ACCUMULATE_LIGHT(0)
    ACCUMULATE_LIGHT(1)
    ACCUMULATE_LIGHT(2)
    ACCUMULATE_LIGHT(3)
    ACCUMULATE_LIGHT(4)
    ACCUMULATE_LIGHT(5)

    float3 rgb = baseDiffuse.rgb * diffuseSum + materialSpecular.rgb * specularSum +
                 materialAmbient.rgb * ambientSum + materialEmissive.rgb;
    return float4(saturate(rgb), baseDiffuse.a);
}
