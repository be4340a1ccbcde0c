// Stop requests on POSIX: SIGTERM, SIGINT and SIGHUP end the run the way the close box does.
//
// The handler only sets a flag, writes a byte to a pipe and wakes the stop watchdog (all async-signal-safe);
// the run sees the flag at its next message step, and a backend waiting for events also waits on the pipe, so
// a paused run ends too; a run held inside a driver call is the watchdog's (stop_watchdog.h).
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "core/os_backend.h"
#include "stop_watchdog.h"

namespace platform {
namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

volatile sig_atomic_t receivedSignal = 0;
int wakePipe[2] = {-1, -1};
struct sigaction previous[sizeof kStopSignals / sizeof kStopSignals[0]];
bool watching = false;

void onStopSignal(int signal) {
    receivedSignal = signal;
    if (wakePipe[1] >= 0) {
        const char byte = 1;
        const ssize_t ignored = write(wakePipe[1], &byte, 1);
        (void)ignored;
    }
    wakeStopWatchdog();
}

}  // namespace

void watchStopRequests() {
    if (watching) return;
    receivedSignal = 0;
    if (pipe(wakePipe) != 0) wakePipe[0] = wakePipe[1] = -1;
    for (int fd : wakePipe) {
        if (fd < 0) continue;
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    startStopWatchdog(&receivedSignal);
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESETHAND: a second signal, if the run did not end at the first, takes the default action.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (std::size_t i = 0; i < sizeof kStopSignals / sizeof kStopSignals[0]; ++i)
        sigaction(kStopSignals[i], &action, &previous[i]);
    watching = true;
}

void unwatchStopRequests() {
    if (!watching) return;
    for (std::size_t i = 0; i < sizeof kStopSignals / sizeof kStopSignals[0]; ++i)
        sigaction(kStopSignals[i], &previous[i], nullptr);
    stopStopWatchdog();
    for (int& fd : wakePipe) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    watching = false;
}

const char* stopRequested() { return receivedSignal ? stopSignalName(receivedSignal) : nullptr; }

int stopRequestDescriptor() { return wakePipe[0]; }

}  // namespace platform
