// What both pixel stages share in how they weigh a light: the step function their comparisons are written
// with, and the range test.
#ifndef POINT_LIGHTS_LIGHT_TERMS_HLSLI
#define POINT_LIGHTS_LIGHT_TERMS_HLSLI

// saturate(x * STEP_SCALE): 1 when x > 0, 0 when x <= 0, for any x the lighting can produce.
#define STEP_SCALE 1.0e30

// 1 where a local light reaches the point, 0 from its range on: distance^2 against range^2, both rounded once
// from single-precision inputs, so that no backend's own square root or reciprocal square root decides a pixel
// on the range sphere. The cap keeps the square finite (a directional entry's range is the largest float).
#define IN_RANGE(range, distance2) saturate((min(range, 1.0e18) * min(range, 1.0e18) - (distance2)) * STEP_SCALE)

#endif
