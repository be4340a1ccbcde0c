// The stop watchdog: a run can be held where it cannot look at a stop request, inside a driver call
// (lavapipe compiling a large shader at the first draw takes minutes). Woken by a request, the watchdog gives
// the run kStopGraceSeconds to reach the end of its shut-down (stopStopWatchdog); otherwise it appends why
// to the log and ends the process with 128 + the signal's number, the code of a process the signal ended.
// posix_stop_watchdog.cpp has a thread for it; no_stop_watchdog.cpp is for the browser, which gets no signals.
#pragma once

#include <signal.h>

namespace platform {

constexpr int kStopGraceSeconds = 3;

// From watchStopRequests, after the log is open; `received` is the handler's flag.
void startStopWatchdog(const volatile sig_atomic_t* received);
void stopStopWatchdog();
// From the signal handler: async-signal-safe.
void wakeStopWatchdog();

const char* stopSignalName(int signal);  // "SIGTERM", "SIGINT", "SIGHUP"

}  // namespace platform
