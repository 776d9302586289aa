// The state a native dialog's completion callback writes into, and how its owner lets go of it. The window
// layer may run a completion on any thread and, for a dialog still open when its owner goes away (the
// program ends with the dialog open), after the owner is destroyed: the state then outlives the owner and
// that late completion frees it.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

namespace tavorn::ui {

// What the owner and the completion share besides the outcome; a dialog state derives from it.
struct NativeDialogSync {
    std::atomic<bool> busy{false}; // a dialog is in flight; the only field read without the lock
    std::mutex mutex; // guards the outcome and `orphaned`
    bool orphaned = false; // the owner let go while a dialog was in flight
};

// Deletes a dialog state when no dialog is in flight; otherwise leaves it to the completion still to come.
// One that never comes (the process ends first) leaves it allocated.
struct ReleaseDialogState {
    template <typename State>
    void operator()(State* state) const {
        {
            std::lock_guard lock(state->mutex);
            if (state->busy.load()) {
                state->orphaned = true;
                return;
            }
        }
        delete state;
    }
};

template <typename State>
using DialogStatePtr = std::unique_ptr<State, ReleaseDialogState>;

template <typename State>
DialogStatePtr<State> makeDialogState() {
    return DialogStatePtr<State>(new State());
}

// The last step of a completion, which holds the state's mutex through `lock` and has stored the outcome:
// clears busy under the lock (whoever then sees busy false finds the outcome complete), unlocks, and frees
// the state when its owner is gone, as nobody else will.
template <typename State>
void finishDialogCompletion(State& state, std::unique_lock<std::mutex>& lock) {
    state.busy.store(false, std::memory_order_seq_cst);
    const bool orphaned = state.orphaned;
    lock.unlock();
    if (orphaned) {
        delete &state;
    }
}

} // namespace tavorn::ui
