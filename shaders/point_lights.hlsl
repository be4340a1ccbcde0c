// The demo's shader pair: a plain mesh lit per pixel, in view space, by its draw's light list.
//
// The equation is the full one of full_lighting.hlsl for point and directional lights, with two changes that
// the core's light list (DrawConstants.drawLights) makes safe: each draw evaluates only the lights that reach
// its part of the mesh, and the specular term only of the first drawLightCounts.x of them; what is left out
// adds at most the core's kDroppedTermBudget (platform/core/lights/draw_lights.h) to a channel. Per light:
//   toLight = position.xyz - P * position.w       (w 0: a directional light, toLight its unit vector)
//   d = |toLight|, L = toLight / d, f = 0 when d^2 >= range^2, else 1 / (a0 + a1 d + a2 d^2)
//   diffuse += f * lightDiffuse * max(N.L, 0),  ambient += f * lightAmbient
//   specular += f * lightSpecular * max(N.H, 0)^power (0 where N.L <= 0), H = normalize(L + V)
//   rgb = saturate(D.rgb * diffuse + materialSpecular.rgb * specular + materialAmbient.rgb * ambient
//                  + materialEmissive.rgb), alpha = D.a
// The entries from drawLightCounts.x to drawLightCounts.y are point lights without an ambient term: for them
// only the diffuse term is evaluated. Spot cones are not evaluated: the core does not list spot lights.
//
// NOTE: on a software rasterizer every instruction runs for every pixel whatever a branch says, and each
// component read from a constant buffer in the pixel stage costs a bounds-checked load per pixel. So:
// - the list is unrolled into slots whose count is a specialisation constant where the build has them (the
//   Vulkan pipeline is made per count, and the slots past it vanish); elsewhere each slot is a branch on the
//   count, uniform for the draw, which a hardware device skips;
// - the vertex stage copies what the pixel stage reads per listed light and per material into flat outputs,
//   so the pixel stage computes with the same values and reads no constant buffer but the specular and ambient
//   colours of its whole entries. SHADER_LIGHTS_FROM_CONSTANTS (the WebGL build: WebGL2 promises only 15
//   varying vectors) reads the constant buffer instead.
// SHADER_NO_RSQRT (the DXBC build, whose compiler takes no rsqrt) normalises with length instead.
#include "light_terms.hlsli"
#include "mesh_vertex.hlsli"

#ifdef SHADER_SPEC_CONSTANTS
// Set per draw by the Vulkan pipeline; -1 reads the count from the draw constants.
[[vk::constant_id(SHADER_SPEC_TEXTURED_ID)]] const bool kSamplesTexture = true;
[[vk::constant_id(SHADER_SPEC_WHOLE_LIGHTS_ID)]] const int kWholeLights = -1;
[[vk::constant_id(SHADER_SPEC_LISTED_LIGHTS_ID)]] const int kListedLights = -1;
#define WHOLE_LIGHTS (kWholeLights >= 0 ? kWholeLights : int(drawLightCounts.x))
#define LISTED_LIGHTS (kListedLights >= 0 ? kListedLights : int(drawLightCounts.y))
// Whether the vertex stage copies slot i: those the pixel stage may read. NOTE: the count alone, never the
// draw's: a condition that also reads the constant buffer makes lavapipe's compile of a one-draw pair take
// seconds and hundreds of megabytes.
#define SLOT_COPIED(i) (kListedLights < 0 || i < kListedLights)
#else
#define SLOT_COPIED(i) true
#define WHOLE_LIGHTS int(drawLightCounts.x)
#define LISTED_LIGHTS int(drawLightCounts.y)
#endif

struct PixelInput {
    MESH_PIXEL_INPUT
#ifndef SHADER_LIGHTS_FROM_CONSTANTS
    nointerpolation float4 diffuse : MATERIALDIFFUSE;
    nointerpolation float4 specularPower : MATERIALSPECULAR;     // rgb, power
    nointerpolation float4 ambientTextured : MATERIALAMBIENT;    // rgb, 1 when textured
    nointerpolation float4 emissiveColored : MATERIALEMISSIVE;   // rgb, 1 when vertex colours apply
    // The list's entries as the pixel stage reads them: position, diffuse colour with the range, attenuation.
    nointerpolation float4 lightPosition[SHADER_DRAW_LIGHT_COUNT] : LIGHTPOSITION;
    nointerpolation float4 lightDiffuseRange[SHADER_DRAW_LIGHT_COUNT] : LIGHTDIFFUSE;
    nointerpolation float4 lightAttenuation[SHADER_DRAW_LIGHT_COUNT] : LIGHTATTENUATION;
#endif
};

#ifdef SHADER_LIGHTS_FROM_CONSTANTS
#define COPY_SLOT(i)
#define SLOT_POSITIONS slotPositions
#define SLOT_DIFFUSE_RANGES slotDiffuseRanges
#define SLOT_ATTENUATIONS slotAttenuations
#define READ_SLOT(i)                                                                                                \
    slotPositions[i] = drawLights[i].position;                                                                      \
    slotDiffuseRanges[i] = float4(drawLights[i].diffuse.rgb, drawLights[i].attenuation.w);                          \
    slotAttenuations[i] = drawLights[i].attenuation;
#define MATERIAL_DIFFUSE materialDiffuse
#define MATERIAL_SPECULAR_POWER float4(materialSpecular.rgb, materialParams.x)
#define MATERIAL_AMBIENT_TEXTURED float4(materialAmbient.rgb, materialParams.y)
#define MATERIAL_EMISSIVE_COLORED float4(materialEmissive.rgb, materialParams.z)
#else
// Only the entries the pixel stage may read (SLOT_COPIED): a software rasterizer runs every write of the
// vertex stage whatever the pixel stage reads. The rest are written as zeros, so that no output is left
// undefined.
#define COPY_SLOT(i)                                                                                                \
    if (SLOT_COPIED(i)) {                                                                                           \
        output.lightPosition[i] = drawLights[i].position;                                                           \
        output.lightDiffuseRange[i] = float4(drawLights[i].diffuse.rgb, drawLights[i].attenuation.w);               \
        output.lightAttenuation[i] = drawLights[i].attenuation;                                                     \
    } else {                                                                                                        \
        output.lightPosition[i] = float4(0.0, 0.0, 0.0, 0.0);                                                       \
        output.lightDiffuseRange[i] = float4(0.0, 0.0, 0.0, 0.0);                                                   \
        output.lightAttenuation[i] = float4(0.0, 0.0, 0.0, 0.0);                                                    \
    }
// NOTE: object-like: the DXBC build's preprocessor does not replace a macro's parameter in the arguments of
// a function-like macro it calls.
#define SLOT_POSITIONS input.lightPosition
#define SLOT_DIFFUSE_RANGES input.lightDiffuseRange
#define SLOT_ATTENUATIONS input.lightAttenuation
#define MATERIAL_DIFFUSE input.diffuse
#define MATERIAL_SPECULAR_POWER input.specularPower
#define MATERIAL_AMBIENT_TEXTURED input.ambientTextured
#define MATERIAL_EMISSIVE_COLORED input.emissiveColored
#endif

// NOTE: the slots are written out one by one below (COPY_SLOT, READ_SLOT, LIGHT_SLOT): the DXBC build's
// compiler indexes no array by a loop counter.
#if SHADER_DRAW_LIGHT_COUNT != 6
#error "point_lights.hlsl writes out 6 light slots: give it one per SHADER_DRAW_LIGHT_COUNT"
#endif

PixelInput VSMain(VertexInput input)
{
    PixelInput output;
    MESH_VERTEX
#ifndef SHADER_LIGHTS_FROM_CONSTANTS
    output.diffuse = materialDiffuse;
    output.specularPower = float4(materialSpecular.rgb, materialParams.x);
    output.ambientTextured = float4(materialAmbient.rgb, materialParams.y);
    output.emissiveColored = float4(materialEmissive.rgb, materialParams.z);
#endif
    COPY_SLOT(0)
    COPY_SLOT(1)
    COPY_SLOT(2)
    COPY_SLOT(3)
    COPY_SLOT(4)
    COPY_SLOT(5)
    return output;
}

#ifdef SHADER_NO_RSQRT
#define LIGHT_DIRECTION                                                                                             \
    float distance = length(toLight);                                                                               \
    float3 L = toLight / max(distance, 1.0e-6);
#else
#define LIGHT_DIRECTION                                                                                             \
    float inverseDistance = rsqrt(max(distance2, 1.0e-12));                                                         \
    float distance = distance2 * inverseDistance;                                                                   \
    float3 L = toLight * inverseDistance;
#endif

// List entry i: its diffuse term, and when it is whole its specular and ambient terms too.
#define LIGHT_SLOT(i)                                                                                               \
    if (i < listed) {                                                                                               \
        float4 position = SLOT_POSITIONS[i];                                                                        \
        float4 diffuseRange = SLOT_DIFFUSE_RANGES[i];                                                               \
        float4 attenuation = SLOT_ATTENUATIONS[i];                                                                  \
        float3 toLight = position.xyz - P * position.w;                                                             \
        float distance2 = dot(toLight, toLight);                                                                    \
        LIGHT_DIRECTION                                                                                             \
        float factor = IN_RANGE(diffuseRange.w, distance2) /                                                        \
                       max(attenuation.x + attenuation.y * distance + attenuation.z * distance * distance, 1.0e-20); \
        float NdotL = dot(N, L);                                                                                    \
        diffuseSum += diffuseRange.rgb * (max(NdotL, 0.0) * factor);                                                \
        if (i < whole) {                                                                                            \
            ambientSum += drawLights[i].ambient.rgb * factor;                                                       \
            float3 H = normalize(L + V);                                                                            \
            specularSum += drawLights[i].specular.rgb *                                                             \
                           (pow(max(dot(N, H), 1.0e-30), specularPower.w) * saturate(NdotL * STEP_SCALE) * factor);  \
        }                                                                                                           \
    }

float4 PSMain(PixelInput input) : SV_Target
{
    float3 N = normalize(input.viewNormal);
    float3 P = input.viewPosition;
    float3 V = normalize(-P);
    float4 specularPower = MATERIAL_SPECULAR_POWER;
    float4 ambientTextured = MATERIAL_AMBIENT_TEXTURED;
    float4 emissiveColored = MATERIAL_EMISSIVE_COLORED;
#ifdef SHADER_SPEC_CONSTANTS
    float4 texel = float4(1.0, 1.0, 1.0, 1.0);
    if (kSamplesTexture) texel = materialTexture.Sample(materialSampler, input.uv);
#else
    float4 texel = materialTexture.Sample(materialSampler, input.uv);
#endif
    float4 baseDiffuse = MATERIAL_DIFFUSE * lerp(float4(1.0, 1.0, 1.0, 1.0), input.color, emissiveColored.w);
    baseDiffuse = baseDiffuse * lerp(float4(1.0, 1.0, 1.0, 1.0), texel, ambientTextured.w);

    float3 diffuseSum = float3(0.0, 0.0, 0.0);
    float3 specularSum = float3(0.0, 0.0, 0.0);
    float3 ambientSum = float3(0.0, 0.0, 0.0);
    int whole = WHOLE_LIGHTS;
    int listed = LISTED_LIGHTS;
#ifdef SHADER_LIGHTS_FROM_CONSTANTS
    float4 slotPositions[SHADER_DRAW_LIGHT_COUNT];
    float4 slotDiffuseRanges[SHADER_DRAW_LIGHT_COUNT];
    float4 slotAttenuations[SHADER_DRAW_LIGHT_COUNT];
    READ_SLOT(0)
    READ_SLOT(1)
    READ_SLOT(2)
    READ_SLOT(3)
    READ_SLOT(4)
    READ_SLOT(5)
#endif
    LIGHT_SLOT(0)
    LIGHT_SLOT(1)
    LIGHT_SLOT(2)
    LIGHT_SLOT(3)
    LIGHT_SLOT(4)
    LIGHT_SLOT(5)

    float3 rgb = baseDiffuse.rgb * diffuseSum + specularPower.rgb * specularSum + ambientTextured.rgb * ambientSum +
                 emissiveColored.rgb;
    return float4(saturate(rgb), baseDiffuse.a);
}
