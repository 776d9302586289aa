// SIGTERM and SIGINT end the graphical run through its normal shutdown, without the exit confirmation
// that the operator window's own close opens. The window layer would turn either signal into a quit
// event, and so into that confirmation, which nobody answers at a logout: its own handlers stay off
// through its hint, and ours only set lock-free flags that the frame loop reads once per frame (the loop
// polls its events and never blocks in a wait, so nothing needs waking).
//
// Once the shutdown is under way, a further SIGTERM changes nothing: whoever sends it can send SIGKILL,
// which always works. A further SIGINT (Ctrl+C pressed again at the terminal, where a host has no
// SIGKILL at hand) ends the process without the rest of the shutdown, but never before the last settings
// are written and the open dialogs closed: at once when they are, else as soon as they are. It ends by
// SIGINT itself, so that a shell that started the program sees it interrupted.
#pragma once

namespace tavorn::app {

// Main thread, before the window layer starts. Installs the handlers and turns the window layer's own off.
void installShutdownSignalHandlers();

// Any thread. Whether SIGTERM or SIGINT has arrived since the handlers were installed.
bool shutdownSignalled();

// Main thread, in the shutdown, once the open dialogs are closed and the last settings written: from now
// on a further SIGINT ends the process at once, and one that came before does so now.
void shutdownSettingsWritten();

} // namespace tavorn::app
