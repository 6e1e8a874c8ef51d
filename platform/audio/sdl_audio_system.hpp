#pragma once
// The SDL audio subsystem, initialised on first use and kept for the process. Knows whether an
// output or a capture device exists. The environment variable VURN_AUDIO=file makes both answer
// no, so every queue falls back to its file (headless runs, tests). Any thread.
namespace platform {

class SDLAudioSystem {
 public:
  // False when SDL cannot open its audio subsystem at all.
  static bool initialise();
  static bool hasOutputDevice();
  static bool hasCaptureDevice();
};

}  // namespace platform
