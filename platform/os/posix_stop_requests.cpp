// Stop requests on POSIX: SIGTERM, SIGINT and SIGHUP end the run the way the close box does.
//
// The handler only sets a flag, writes a byte to a pipe and posts a semaphore (all async-signal-safe); the run
// sees the flag at its next message step, and a backend waiting for events also waits on the pipe, so a paused
// run ends too. A run can be held where it cannot look, inside a driver call (lavapipe compiling a large
// shader at the first draw takes minutes): a watchdog thread, woken by the semaphore, gives the run
// kStopGraceSeconds to reach the end of its shut-down, and otherwise appends why to the log and ends the
// process with 128 + the signal's number, the code of a process the signal ended.
#include <fcntl.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/os_backend.h"
#include "core/platform_core.h"

namespace platform {
namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int kStopGraceSeconds = 3;

volatile sig_atomic_t receivedSignal = 0;
int wakePipe[2] = {-1, -1};
struct sigaction previous[sizeof kStopSignals / sizeof kStopSignals[0]];
bool watching = false;

sem_t watchdogWake;  // posted at a request and at the end of the watch
std::atomic<bool> watchEnding{false};
std::thread watchdog;
int logDescriptor = -1;  // the run's log, for the line of a run cut short
long long logStampAtWatch = 0;  // the log's clock when the watch began, in ms
std::chrono::steady_clock::time_point watchStarted;

const char* signalName(int signal) {
    switch (signal) {
        case SIGTERM: return "SIGTERM";
        case SIGINT: return "SIGINT";
        case SIGHUP: return "SIGHUP";
        default: return "a signal";
    }
}

void onStopSignal(int signal) {
    receivedSignal = signal;
    if (wakePipe[1] >= 0) {
        const char byte = 1;
        const ssize_t ignored = write(wakePipe[1], &byte, 1);
        (void)ignored;
    }
    sem_post(&watchdogWake);
}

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
                  signalName(signal), kStopGraceSeconds, code);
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
    if (!watchEnding) endHeldRun(receivedSignal);
}

void startWatchdog() {
    sem_init(&watchdogWake, 0, 0);
    watchEnding = false;
    openLogForAppending();
    // The stop signals stay blocked in the watchdog, so that they interrupt the run's own calls, not its wait.
    sigset_t stops, before;
    sigemptyset(&stops);
    for (int signal : kStopSignals) sigaddset(&stops, signal);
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

void watchStopRequests() {
    if (watching) return;
    receivedSignal = 0;
    if (pipe(wakePipe) != 0) wakePipe[0] = wakePipe[1] = -1;
    for (int fd : wakePipe) {
        if (fd < 0) continue;
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    startWatchdog();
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
    stopWatchdog();
    for (int& fd : wakePipe) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    watching = false;
}

const char* stopRequested() { return receivedSignal ? signalName(receivedSignal) : nullptr; }

int stopRequestDescriptor() { return wakePipe[0]; }

}  // namespace platform
