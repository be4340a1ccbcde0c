// The demo's light rig: six coloured point lights circling the vertical axis 60 degrees apart, turning
// together, with the platform's default light switched off.
#pragma once

// Switches the default light off and creates the six lights. Call once, after the camera is set.
void SetUpLightRig();
// Advances the orbit by one step and moves the six lights. Call once per frame, before the grid is drawn.
void UpdateLightRig();
