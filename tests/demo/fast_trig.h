// Sine and cosine for the demo's tests: the C library's, unless a StandIn is alive, when they return 0 at once.
//
// The rig's phase is a float sum that takes 22,918,663 updates to stall; its twelve sines and cosines per update
// are what makes that run slow, and the phase does not depend on them. This test program defines sin, cos and
// sincos itself (the compiler turns the rig's sin/cos pair into one sincos call), so the rig's calls come here.
#pragma once

namespace fast_trig {

class StandIn {
public:
    StandIn();
    ~StandIn();
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;
};

}  // namespace fast_trig
