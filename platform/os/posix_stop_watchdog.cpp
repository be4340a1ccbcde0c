// The stop watchdog on POSIX (stop_watchdog.h): a thread that sleeps on a semaphore, which the signal handler
// posts (sem_post is async-signal-safe) and the end of the watch posts too. The line for a run cut short is
// written by this thread, not by the handler, so it may format it; it appends to the log with O_APPEND.
#include "stop_watchdog.h"

#include <fcntl.h>
#include <semaphore.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "core/platform_core.h"

namespace platform {
namespace {

const volatile sig_atomic_t* receivedSignal = nullptr;
sem_t watchdogWake;  // posted at a request and at the end of the watch
std::atomic<bool> watchEnding{false};
std::thread watchdog;
int logDescriptor = -1;  // the run's log, for the line of a run cut short
long long logStampAtWatch = 0;  // the log's clock when the watch began, in ms
std::chrono::steady_clock::time_point watchStarted;

// The run's log, opened to append (never created), and the stamp of its last line: the log's lines carry
// milliseconds since its start, which this layer does not otherwise know.
void openLogForAppending() {
    logDescriptor = open(kLogFileName, O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat status {};
    if (logDescriptor >= 0 && (fstat(logDescriptor, &status) != 0 || !S_ISREG(status.st_mode))) {
        close(logDescriptor);
        logDescriptor = -1;
    }
    watchStarted = std::chrono::steady_clock::now();
    logStampAtWatch = 0;
    if (logDescriptor < 0 || status.st_size == 0) return;
    const int reader = open(kLogFileName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (reader < 0) return;
    char tail[512];
    const off_t from = status.st_size > static_cast<off_t>(sizeof tail) ? status.st_size - sizeof tail : 0;
    const ssize_t got = pread(reader, tail, sizeof tail - 1, from);
    close(reader);
    if (got <= 0) return;
    tail[got] = 0;
    const char* line = tail;  // the last complete line's start
    for (const char* at = tail; at + 1 < tail + got; ++at)
        if (*at == '\n') line = at + 1;
    logStampAtWatch = std::strtoll(line, nullptr, 10);
}

// The shut-down did not come: the run is held where it cannot look (a driver call). Its log gets the reason.
[[noreturn]] void endHeldRun(int signal) {
    const int code = 128 + signal;
    const long long stamp = logStampAtWatch + std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  std::chrono::steady_clock::now() - watchStarted).count();
    char text[200];
    std::snprintf(text, sizeof text,
                  "%s: the run did not shut down within %d s (held inside a system or driver call); ending with "
                  "exit code %d\n",
                  stopSignalName(signal), kStopGraceSeconds, code);
    char line[256];
    const int length = std::snprintf(line, sizeof line, "%8lld ms  %s", stamp, text);
    if (logDescriptor >= 0 && length > 0) {
        const ssize_t ignored = write(logDescriptor, line, std::min(static_cast<std::size_t>(length), sizeof line - 1));
        (void)ignored;
    }
    std::fprintf(stderr, "Point Lights: %s", text);
    _exit(code);
}

void waitForEndOfWatch() {
    while (sem_wait(&watchdogWake) != 0 && errno == EINTR) {
    }
    if (watchEnding) return;
    timespec deadline {};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += kStopGraceSeconds;
    for (;;) {
        if (sem_clockwait(&watchdogWake, CLOCK_MONOTONIC, &deadline) == 0) {
            if (watchEnding) return;
            continue;  // a second request of another kind: the first one's deadline holds
        }
        if (errno != EINTR) break;
    }
    if (!watchEnding) endHeldRun(*receivedSignal);
}

void startWatchdog() {
    sem_init(&watchdogWake, 0, 0);
    watchEnding = false;
    openLogForAppending();
    // The stop signals stay blocked in the watchdog, so that they interrupt the run's own calls, not its wait.
    sigset_t stops, before;
    sigemptyset(&stops);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&stops, signal);
    pthread_sigmask(SIG_BLOCK, &stops, &before);
    watchdog = std::thread(waitForEndOfWatch);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

void stopWatchdog() {
    watchEnding = true;
    sem_post(&watchdogWake);
    if (watchdog.joinable()) watchdog.join();
    sem_destroy(&watchdogWake);
    if (logDescriptor >= 0) close(logDescriptor);
    logDescriptor = -1;
}

}  // namespace

void startStopWatchdog(const volatile sig_atomic_t* received) {
    receivedSignal = received;
    startWatchdog();
}

void stopStopWatchdog() { stopWatchdog(); }

void wakeStopWatchdog() { sem_post(&watchdogWake); }

const char* stopSignalName(int signal) {
    switch (signal) {
        case SIGTERM: return "SIGTERM";
        case SIGINT: return "SIGINT";
        case SIGHUP: return "SIGHUP";
        default: return "a signal";
    }
}

}  // namespace platform
