// The demo's shader pair: a plain mesh lit per pixel, in view space, by its draw's light list.
//
// The equation is the full one of full_lighting.hlsl for point and directional lights, with two changes that
// the core's light list (DrawConstants.drawLights) makes safe: each draw evaluates only the lights that reach
// its box, and the specular term only of the first drawLightCounts.x of them; what is left out is bounded
// below half an 8-bit step over the draw. Per light:
//   toLight = position.xyz - P * position.w       (w 0: a directional light, toLight its unit vector)
//   d = |toLight|, L = toLight / d, f = 0 when d >= range, else 1 / (a0 + a1 d + a2 d^2)
//   diffuse += f * lightDiffuse * max(N.L, 0),  ambient += f * lightAmbient
//   specular += f * lightSpecular * max(N.H, 0)^power (0 where N.L <= 0), H = normalize(L + V)
//   rgb = saturate(D.rgb * diffuse + materialSpecular.rgb * specular + materialAmbient.rgb * ambient
//                  + materialEmissive.rgb), alpha = D.a
// The entries past drawLightCounts.x are point lights without an ambient term: for them only the diffuse
// term is evaluated. Spot cones are not evaluated: the core does not list spot lights.
//
// NOTE: on a software rasterizer every instruction runs for every pixel whatever a branch says; only a loop
// whose count is the same for the whole draw ends early. So the two groups are loops over the list, written
// as do-while: a loop that tests first runs its body once more, masked, before it ends. The core keeps both
// groups non-empty for that reason. Every member read in a loop is a gather (the index is not known to be
// the same for all pixels), so the second loop reads as few as it can. SHADER_UNROLLED_LIGHTS (the DXBC
// build, whose compiler takes no dynamic indexing, no rsqrt and no ?:) unrolls the list with constant indices
// and uniform branches instead, which a hardware device skips.
#include "mesh_vertex.hlsli"

#ifdef SHADER_SPEC_CONSTANTS
// Set per mesh by the Vulkan pipeline: false for an untextured mesh, whose sample the driver then drops
// (its white texel would change nothing).
[[vk::constant_id(SHADER_SPEC_TEXTURED_ID)]] const bool kSamplesTexture = true;
#endif

// saturate(x * STEP_SCALE): 1 when x > 0, 0 when x <= 0, for any x the lighting can produce.
#define STEP_SCALE 1.0e30

#ifdef SHADER_UNROLLED_LIGHTS
#define LIGHT_DIRECTION                                                                                             \
    float distance = length(toLight);                                                                               \
    float3 L = toLight / max(distance, 1.0e-6);
#else
#define LIGHT_DIRECTION                                                                                             \
    float distance2 = dot(toLight, toLight);                                                                        \
    float inverseDistance = rsqrt(max(distance2, 1.0e-12));                                                         \
    float distance = distance2 * inverseDistance;                                                                   \
    float3 L = toLight * inverseDistance;
#endif

// The diffuse term of the light `entry`, given toLight; leaves L, NdotL and factor for the other terms.
#define LIGHT_DIFFUSE                                                                                               \
    LIGHT_DIRECTION                                                                                                 \
    float4 attenuation = entry.attenuation;                                                                         \
    float factor = saturate((attenuation.w - distance) * STEP_SCALE) /                                              \
                   max(attenuation.x + attenuation.y * distance + attenuation.z * distance * distance, 1.0e-20);    \
    float NdotL = dot(N, L);                                                                                        \
    diffuseSum += entry.diffuse.rgb * (max(NdotL, 0.0) * factor);

#define LIGHT_DIFFUSE_AND_AMBIENT                                                                                   \
    float3 toLight = entry.position.xyz - P * entry.position.w;                                                     \
    LIGHT_DIFFUSE                                                                                                   \
    ambientSum += entry.ambient.rgb * factor;

#define LIGHT_SPECULAR                                                                                              \
    float3 H = normalize(L + V);                                                                                    \
    specularSum += entry.specular.rgb *                                                                             \
                   (pow(max(dot(N, H), 1.0e-30), materialParams.x) * saturate(NdotL * STEP_SCALE) * factor);

#ifdef SHADER_UNROLLED_LIGHTS
#define LIGHT_SLOT(i)                                                                                               \
    if (i < drawLightCounts.y) {                                                                                    \
        DrawLight entry = drawLights[i];                                                                            \
        LIGHT_DIFFUSE_AND_AMBIENT                                                                                   \
        if (i < drawLightCounts.x) {                                                                                \
            LIGHT_SPECULAR                                                                                          \
        }                                                                                                           \
    }
#endif

float4 PSMain(PixelInput input) : SV_Target
{
    float3 N = normalize(input.viewNormal);
    float3 P = input.viewPosition;
    float3 V = normalize(-P);
#ifdef SHADER_SPEC_CONSTANTS
    float4 texel = float4(1.0, 1.0, 1.0, 1.0);
    if (kSamplesTexture) texel = materialTexture.Sample(materialSampler, input.uv);
#else
    float4 texel = materialTexture.Sample(materialSampler, input.uv);
#endif
    float4 baseDiffuse = materialDiffuse * lerp(float4(1.0, 1.0, 1.0, 1.0), input.color, materialParams.z);
    baseDiffuse = baseDiffuse * lerp(float4(1.0, 1.0, 1.0, 1.0), texel, materialParams.y);

    float3 diffuseSum = float3(0.0, 0.0, 0.0);
    float3 specularSum = float3(0.0, 0.0, 0.0);
    float3 ambientSum = float3(0.0, 0.0, 0.0);
#ifdef SHADER_UNROLLED_LIGHTS
    LIGHT_SLOT(0)
    LIGHT_SLOT(1)
    LIGHT_SLOT(2)
    LIGHT_SLOT(3)
    LIGHT_SLOT(4)
    LIGHT_SLOT(5)  // the seventh entry is only ever the empty one
#else
    int withSpecular = int(drawLightCounts.x);
    int listed = int(drawLightCounts.y);
    int i = 0;
    do {
        DrawLight entry = drawLights[i];
        LIGHT_DIFFUSE_AND_AMBIENT
        LIGHT_SPECULAR
        ++i;
    } while (i < withSpecular);
    do {
        DrawLight entry = drawLights[i];
        float3 toLight = entry.position.xyz - P;
        LIGHT_DIFFUSE
        ++i;
    } while (i < listed);
#endif

    float3 rgb = baseDiffuse.rgb * diffuseSum + materialSpecular.rgb * specularSum +
                 materialAmbient.rgb * ambientSum + materialEmissive.rgb;
    return float4(saturate(rgb), baseDiffuse.a);
}
