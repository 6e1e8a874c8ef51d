#pragma once
// SIGINT, SIGTERM and SIGHUP end a run the way closing the window does: the front end notices
// the signal on its next frame, the application terminates (and saves what it keeps), and the
// process then dies of the same signal, so whoever started it still sees how it ended.
//
// The handlers only record the signal; everything else runs on the main thread.
namespace platform {

// Installs the handlers (before SDL starts, which then leaves them in place).
void installStopSignalHandlers();
// The stop signal received so far; 0 for none.
int receivedStopSignal();
// With the default action back in place, raises the signal again; returns only if it is ignored.
void dieOfStopSignal(int signal);

}  // namespace platform
