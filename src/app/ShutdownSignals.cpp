// The SIGTERM and SIGINT handlers of the graphical run and the flags they share with its frame loop.

#include "app/ShutdownSignals.h"

#include <SDL3/SDL.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace tavorn::app {

namespace {

// What a handler may touch: lock-free atomics only. Process-wide, as signal dispositions are.
std::atomic<bool> signalled{false};
std::atomic<bool> interruptedAgain{false}; // a SIGINT came while the shutdown was under way
std::atomic<bool> settingsWritten{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// Ends the process by SIGINT's default action. Async-signal-safe.
void endByInterrupt() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    raise(SIGINT);
    _exit(128 + SIGINT); // only when SIGINT could not end it
}

void onShutdownSignal(int number) {
    const int savedErrno = errno;
    const bool underWay = signalled.exchange(true);
    if (number == SIGINT && underWay) {
        interruptedAgain.store(true);
        if (settingsWritten.load()) {
            endByInterrupt();
        }
    }
    errno = savedErrno;
}

} // namespace

void installShutdownSignalHandlers() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    struct sigaction action {};
    action.sa_handler = onShutdownSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted calls resume, so no read or write elsewhere fails on the signal; not deferred, so that
    // the SIGINT raised in the handler ends the process there and then.
    action.sa_flags = SA_RESTART | SA_NODEFER;
    for (const int number : {SIGTERM, SIGINT}) {
        struct sigaction previous {};
        // A signal the starter set to be ignored (a job started in the background) stays ignored.
        if (sigaction(number, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) {
            continue;
        }
        sigaction(number, &action, nullptr);
    }
}

bool shutdownSignalled() { return signalled.load(); }

void shutdownSettingsWritten() {
    settingsWritten.store(true);
    if (interruptedAgain.load()) {
        endByInterrupt();
    }
}

} // namespace tavorn::app
