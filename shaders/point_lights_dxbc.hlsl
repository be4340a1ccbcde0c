// The demo's shader pair as the DXBC build compiles it (its tool passes no defines): the same equation, each
// light's direction normalised with length (the compiler takes no rsqrt), and the list read from the draw
// constants (the compiler fails on arrays among a stage's outputs).
#define SHADER_NO_RSQRT 1
#define SHADER_LIGHTS_FROM_CONSTANTS 1
#include "point_lights.hlsl"
