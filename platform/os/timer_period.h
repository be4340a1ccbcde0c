// The system's finest sleep granularity, held while an object of this class lives: 1 ms on Windows, where
// the default timer period (15.6 ms) would make the core's frame pacer miss its deadlines; nothing elsewhere.
// One implementation per system, chosen by CMake.
#pragma once

namespace platform {

class FineTimerPeriod {
public:
    FineTimerPeriod();
    ~FineTimerPeriod();
    FineTimerPeriod(const FineTimerPeriod&) = delete;
    FineTimerPeriod& operator=(const FineTimerPeriod&) = delete;

private:
    [[maybe_unused]] bool held_ = false;  // only Windows holds anything
};

}  // namespace platform
