/*
 * Pairs a successful timeBeginPeriod(1) with one timeEndPeriod(1), so a refused request is not
 * undone.
 */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <mmsystem.h>

#include "timer_period.h"

namespace platform {

FineTimerPeriod::FineTimerPeriod() : held_(timeBeginPeriod(1) == TIMERR_NOERROR) {}

FineTimerPeriod::~FineTimerPeriod() {
    if (held_) timeEndPeriod(1);
}

}  // namespace platform
