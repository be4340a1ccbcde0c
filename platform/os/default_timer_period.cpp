// Systems whose sleeps already end within a millisecond or so (Linux): nothing to hold.
#include "timer_period.h"

namespace platform {

FineTimerPeriod::FineTimerPeriod() = default;
FineTimerPeriod::~FineTimerPeriod() = default;

}  // namespace platform
