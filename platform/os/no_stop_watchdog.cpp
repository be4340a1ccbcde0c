// No stop watchdog: a page gets no signals, so nothing waits for a shut-down.
#include "stop_watchdog.h"

namespace platform {

void startStopWatchdog(const volatile sig_atomic_t*) {}
void stopStopWatchdog() {}
void wakeStopWatchdog() {}

const char* stopSignalName(int signal) {
    switch (signal) {
        case SIGTERM: return "SIGTERM";
        case SIGINT: return "SIGINT";
        case SIGHUP: return "SIGHUP";
        default: return "a signal";
    }
}

}  // namespace platform
