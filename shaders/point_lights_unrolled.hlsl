// The demo's shader pair for the DXBC build: the light list unrolled, since that compiler indexes no
// constant-buffer array by a variable.
#define SHADER_UNROLLED_LIGHTS 1
#include "point_lights.hlsl"
