// Closing the native file dialogs still open when the program ends. Without a desktop portal, the window
// layer shows each dialog as a helper program (zenity), a child process of this one that a thread of the
// window layer waits for; nothing ends it with the program, so it would stay on screen afterwards. A
// dialog shown through a desktop portal is no process of ours and is left to the portal.
#pragma once

#include <chrono>

namespace tavorn::ui {

// How long the shutdown waits for the dialog helpers to go, once after asking them to end and once more
// after forcing those that did not.
inline constexpr std::chrono::milliseconds kDialogCloseLimit{1500};

// Main thread, at shutdown. Asks every file dialog helper among this process's own children to end and
// forces at once those that block or ignore the request (as a helper started from a window-layer thread
// does, which inherits that thread's blocked SIGTERM), forces those still there after `limit`, and returns
// once all are gone (reaped by the window layer's thread, which then delivers their completions as failed
// dialogs) or after another `limit`. Another child process is never touched, and a process is checked to
// be our helper through the same handle that signals it, so a process id reused meanwhile cannot be hit.
// Returns how many helpers it found.
int closeOpenNativeDialogs(std::chrono::milliseconds limit = kDialogCloseLimit);

} // namespace tavorn::ui
