/*
 * Starts SDL's audio subsystem once and answers whether real playback or capture hardware is
 * present. Both device queries go through initialise() first, so they reach for the opened library
 * only after it has started successfully. The outcome, good or bad, holds for the rest of the
 * process.
 */
#include "platform/audio/sdl_audio_system.hpp"

#include "platform/sdl/sdl_library.hpp"

#include <cstdlib>
#include <mutex>
#include <string_view>

#include "platform/foundation/log.hpp"

namespace platform {
namespace {

bool filesForced() {
  const char* mode = std::getenv("VURN_AUDIO");
  return mode && std::string_view(mode) == "file";
}

}  // namespace

bool SDLAudioSystem::initialise() {
  static std::once_flag once;
  static bool ready = false;
  // Concurrent first callers wait here until the attempt is over; a failed one is not repeated.
  std::call_once(once, [] {
    if (filesForced()) return;
    const SDLLibrary* sdl = SDLLibrary::open();
    if (!sdl) return;
    ready = sdl->InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!ready) log(LogLevel::Info, "audio", std::string("no audio system: ") + sdl->GetError());
  });
  return ready;
}

bool SDLAudioSystem::hasOutputDevice() {
  // The dummy and disk drivers accept audio but nobody hears it; a file is more useful then.
  if (!initialise()) return false;
  const char* driver = SDLLibrary::opened().GetCurrentAudioDriver();
  if (driver && (std::string_view(driver) == "dummy" || std::string_view(driver) == "disk")) return false;
  // SDL returns -1 when it cannot list the devices, which counts as none here.
  return SDLLibrary::opened().GetNumAudioDevices(0) > 0;
}

bool SDLAudioSystem::hasCaptureDevice() {
  if (!initialise()) return false;
  const char* driver = SDLLibrary::opened().GetCurrentAudioDriver();
  if (driver && (std::string_view(driver) == "dummy" || std::string_view(driver) == "disk")) return false;
  return SDLLibrary::opened().GetNumAudioDevices(1) > 0;
}

}  // namespace platform
