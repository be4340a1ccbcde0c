// The demo's shader pair for the DXBC build, whose compiler takes no rsqrt: the same equation, each light's
// direction normalised with length.
#define SHADER_NO_RSQRT 1
#include "point_lights.hlsl"
