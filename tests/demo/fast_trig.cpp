/*
 * Defines sin, cos and sincos over the C library's and picks the answer per call: 0 while
 * standingIn is set, otherwise the real function, which each wrapper looks up once, on its first
 * call.
 */
#include "fast_trig.h"

#include <dlfcn.h>

namespace {

// A flag, not a count: with two StandIns alive, destroying either one brings the real functions
// back.
bool standingIn = false;

template <typename Function>
Function realFunction(const char* name) {
    // NOTE: RTLD_NEXT finds the C library's definition, the one these shadow.
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

namespace fast_trig {

StandIn::StandIn() { standingIn = true; }
StandIn::~StandIn() { standingIn = false; }

}  // namespace fast_trig

extern "C" {

double sin(double x) {
    static const auto real = realFunction<double (*)(double)>("sin");
    return standingIn ? 0.0 : real(x);
}

double cos(double x) {
    static const auto real = realFunction<double (*)(double)>("cos");
    return standingIn ? 0.0 : real(x);
}

void sincos(double x, double* s, double* c) {
    static const auto real = realFunction<void (*)(double, double*, double*)>("sincos");
    if (standingIn) {
        *s = 0.0;
        *c = 0.0;
        return;
    }
    real(x, s, c);
}

}  // extern "C"
