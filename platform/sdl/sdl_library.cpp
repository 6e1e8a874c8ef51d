/*
 * Loads SDL at run time and hands out one process-wide table of its functions. The first call to
 * open() loads the library and looks up the functions by name, and the table is published only if
 * all were found. That first outcome, success or failure, is kept for the rest of the process.
 * Code that runs after a successful open() can use opened(), which returns a reference and needs
 * no null check.
 */
#include "platform/sdl/sdl_library.hpp"

#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "platform/foundation/log.hpp"

namespace platform {
namespace {

// Looks up one symbol and stores it as the member's own pointer type. A name that is not found is
// appended to `missing`, so two failures read "SDL_A, SDL_B", and binding carries on with the
// next.
template <typename Function>
bool bindSDLFunction(void* handle, const char* name, Function& function, std::string& missing) {
  function = reinterpret_cast<Function>(dlsym(handle, name));
  if (!function) missing += std::string(missing.empty() ? "" : ", ") + name;
  return function != nullptr;
}

// Null, with the reason logged, when the library or one of its functions is missing.
const SDLLibrary* openSDLLibrary() {
  // Never closed: its threads (audio callbacks, the video driver's) outlive any one caller.
  void* handle = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
  // RTLD_NOW resolves the library's undefined functions during dlopen, so a broken installation
  // fails here and not at some later call.
  if (!handle) {
    const char* reason = dlerror();
    // dlerror() may return null, and building a string from null is undefined, hence the
    // substitute text.
    log(LogLevel::Error, "SDL", std::string("cannot open SDL: ") + (reason ? reason : "unknown reason"));
    return nullptr;
  }
  // Static because callers keep the returned pointer for as long as the process runs.
  static SDLLibrary library;
  std::string missing;
  SDLLibrary& l = library;
  // The name and the member on each line must belong together: the cast accepts any pairing, so a
  // mix-up compiles and shows only when the function is called. A function added to the class
  // needs its line here, or its pointer stays null.
  bindSDLFunction(handle, "SDL_GetError", l.GetError, missing);
  bindSDLFunction(handle, "SDL_SetHint", l.SetHint, missing);
  bindSDLFunction(handle, "SDL_InitSubSystem", l.InitSubSystem, missing);
  bindSDLFunction(handle, "SDL_QuitSubSystem", l.QuitSubSystem, missing);
  bindSDLFunction(handle, "SDL_GetCurrentVideoDriver", l.GetCurrentVideoDriver, missing);
  bindSDLFunction(handle, "SDL_GetDisplayUsableBounds", l.GetDisplayUsableBounds, missing);
  bindSDLFunction(handle, "SDL_CreateWindow", l.CreateWindow, missing);
  bindSDLFunction(handle, "SDL_DestroyWindow", l.DestroyWindow, missing);
  bindSDLFunction(handle, "SDL_CreateRenderer", l.CreateRenderer, missing);
  bindSDLFunction(handle, "SDL_DestroyRenderer", l.DestroyRenderer, missing);
  bindSDLFunction(handle, "SDL_CreateTexture", l.CreateTexture, missing);
  bindSDLFunction(handle, "SDL_DestroyTexture", l.DestroyTexture, missing);
  bindSDLFunction(handle, "SDL_UpdateTexture", l.UpdateTexture, missing);
  bindSDLFunction(handle, "SDL_RenderClear", l.RenderClear, missing);
  bindSDLFunction(handle, "SDL_RenderCopy", l.RenderCopy, missing);
  bindSDLFunction(handle, "SDL_RenderPresent", l.RenderPresent, missing);
  bindSDLFunction(handle, "SDL_PollEvent", l.PollEvent, missing);
  bindSDLFunction(handle, "SDL_GetModState", l.GetModState, missing);
  bindSDLFunction(handle, "SDL_StartTextInput", l.StartTextInput, missing);
  bindSDLFunction(handle, "SDL_StopTextInput", l.StopTextInput, missing);
  bindSDLFunction(handle, "SDL_SetClipboardText", l.SetClipboardText, missing);
  bindSDLFunction(handle, "SDL_GetCurrentAudioDriver", l.GetCurrentAudioDriver, missing);
  bindSDLFunction(handle, "SDL_GetNumAudioDevices", l.GetNumAudioDevices, missing);
  bindSDLFunction(handle, "SDL_OpenAudioDevice", l.OpenAudioDevice, missing);
  bindSDLFunction(handle, "SDL_CloseAudioDevice", l.CloseAudioDevice, missing);
  bindSDLFunction(handle, "SDL_PauseAudioDevice", l.PauseAudioDevice, missing);
  // Checked after all lookups, so that one log line names every missing function.
  if (!missing.empty()) {
    log(LogLevel::Error, "SDL", "the SDL library lacks " + missing);
    return nullptr;
  }
  return &library;
}

}  // namespace

const SDLLibrary* SDLLibrary::open() {
  // The initialiser of a function-local static runs once even when threads race here. A null
  // result is kept too, so a failed load is neither retried nor logged again.
  static const SDLLibrary* const library = openSDLLibrary();
  return library;
}

const SDLLibrary& SDLLibrary::opened() {
  const SDLLibrary* library = open();
  // Reaching this is a programming error: the caller skipped open() or ignored its null, and there
  // is no table to refer to.
  if (!library) {
    log(LogLevel::Error, "SDL", "SDL was used without being opened");
    std::abort();
  }
  return *library;
}

}  // namespace platform
