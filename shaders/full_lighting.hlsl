// The full shading equation: every light place evaluated as what it is (point, spot or directional), every
// term, on every pixel. Tests draw with this pair to check what the demo's own pair leaves out.
//
// Shading equation (everything in view space, the eye at the origin):
//   N = normalize(interpolated normal), P = interpolated position, V = normalize(-P)
//   D = materialDiffuse * (vertex colour when materialParams.z = 1) * (texel when materialParams.y = 1)
//   for each place i of type t_i (0 empty: contributes nothing):
//     directional: L = -direction, f = 1
//     point:       L = normalize(position - P), d = |position - P|,
//                  f = 0 when d >= range, else 1 / (a0 + a1 d + a2 d^2)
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
// by a macro with constant indices, and comparisons are written as saturate(x * kStep), which is 1 for any
// positive x and 0 otherwise.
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

// saturate(x * STEP_SCALE): 1 when x > 0, 0 when x <= 0, for any x the lighting can produce.
#define STEP_SCALE 1.0e30

#define ACCUMULATE_LIGHT(i)                                                                                     \
    float type##i = lights[i].direction.w;                                                                      \
    float isDirectional##i = saturate(1.0 - abs(type##i - SHADER_LIGHT_DIRECTIONAL));                           \
    float isSpot##i = saturate(1.0 - abs(type##i - SHADER_LIGHT_SPOT));                                         \
    float isLocal##i = saturate(1.0 - abs(type##i - SHADER_LIGHT_POINT)) + isSpot##i;                           \
    float3 toLight##i = lights[i].position.xyz - P;                                                             \
    float distance##i = length(toLight##i);                                                                     \
    float3 towardsLocal##i = toLight##i / max(distance##i, 1.0e-6);                                             \
    float3 L##i = towardsLocal##i * isLocal##i - lights[i].direction.xyz * isDirectional##i;                    \
    float inRange##i = saturate((lights[i].attenuation.w - distance##i) * STEP_SCALE);                          \
    float denominator##i = max(lights[i].attenuation.x + lights[i].attenuation.y * distance##i +                \
                               lights[i].attenuation.z * distance##i * distance##i, 1.0e-20);                   \
    float rho##i = dot(-towardsLocal##i, lights[i].direction.xyz);                                              \
    float coneRatio##i = saturate((rho##i - lights[i].spot.x) / max(lights[i].spot.y - lights[i].spot.x, 1.0e-6)); \
    float cone##i = pow(max(coneRatio##i, 1.0e-30), lights[i].spot.z) *                                         \
                    saturate((rho##i - lights[i].spot.x) * STEP_SCALE);                                         \
    float spotFactor##i = lerp(1.0, cone##i, isSpot##i);                                                        \
    float factor##i = isDirectional##i + isLocal##i * inRange##i * spotFactor##i / denominator##i;              \
    float NdotL##i = dot(N, L##i);                                                                              \
    float3 H##i = normalize(L##i + V);                                                                          \
    float specularGate##i = saturate(NdotL##i * STEP_SCALE);                                                    \
    diffuseSum += lights[i].diffuse.rgb * (max(NdotL##i, 0.0) * factor##i);                                     \
    specularSum += lights[i].specular.rgb *                                                                     \
                   (pow(max(dot(N, H##i), 1.0e-30), materialParams.x) * specularGate##i * factor##i);           \
    ambientSum += lights[i].ambient.rgb * factor##i;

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
