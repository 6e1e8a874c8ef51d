#pragma once
// When the connection to the X server breaks (the server quits, the session ends), Xlib ends the
// process with status 1 from inside whatever call noticed it. This puts a step before that end:
// the desktop window terminates the application there, so it saves what a quit saves.
//
// Main thread only (the window's calls into SDL are where the loss is noticed).
namespace platform {

// `beforeExit` runs once when the display is lost; the process then exits with status 1.
// nullptr takes the step away again.
void setDisplayLossHandler(void (*beforeExit)());

}  // namespace platform
