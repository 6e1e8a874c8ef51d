#pragma once
// SDL, opened the first time a window or an audio device is wanted, so that a start without
// either (headless runs, tests) loads none of its libraries. The window and the audio queues call
// SDL through these functions only. Any thread.
#include <SDL.h>

namespace platform {

class SDLLibrary {
 public:
  // The library, opened once; null when it cannot be opened or lacks a function (logged once).
  static const SDLLibrary* open();
  // The library that open() answered already (a window that opened, a device that was opened).
  static const SDLLibrary& opened();

  decltype(&::SDL_GetError) GetError = nullptr;
  decltype(&::SDL_SetHint) SetHint = nullptr;
  decltype(&::SDL_InitSubSystem) InitSubSystem = nullptr;
  decltype(&::SDL_QuitSubSystem) QuitSubSystem = nullptr;
  decltype(&::SDL_GetCurrentVideoDriver) GetCurrentVideoDriver = nullptr;
  decltype(&::SDL_GetDisplayUsableBounds) GetDisplayUsableBounds = nullptr;
  decltype(&::SDL_CreateWindow) CreateWindow = nullptr;
  decltype(&::SDL_DestroyWindow) DestroyWindow = nullptr;
  decltype(&::SDL_CreateRenderer) CreateRenderer = nullptr;
  decltype(&::SDL_DestroyRenderer) DestroyRenderer = nullptr;
  decltype(&::SDL_CreateTexture) CreateTexture = nullptr;
  decltype(&::SDL_DestroyTexture) DestroyTexture = nullptr;
  decltype(&::SDL_UpdateTexture) UpdateTexture = nullptr;
  decltype(&::SDL_RenderClear) RenderClear = nullptr;
  decltype(&::SDL_RenderCopy) RenderCopy = nullptr;
  decltype(&::SDL_RenderPresent) RenderPresent = nullptr;
  decltype(&::SDL_PollEvent) PollEvent = nullptr;
  decltype(&::SDL_GetModState) GetModState = nullptr;
  decltype(&::SDL_StartTextInput) StartTextInput = nullptr;
  decltype(&::SDL_StopTextInput) StopTextInput = nullptr;
  decltype(&::SDL_SetClipboardText) SetClipboardText = nullptr;
  decltype(&::SDL_GetCurrentAudioDriver) GetCurrentAudioDriver = nullptr;
  decltype(&::SDL_GetNumAudioDevices) GetNumAudioDevices = nullptr;
  decltype(&::SDL_OpenAudioDevice) OpenAudioDevice = nullptr;
  decltype(&::SDL_CloseAudioDevice) CloseAudioDevice = nullptr;
  decltype(&::SDL_PauseAudioDevice) PauseAudioDevice = nullptr;
};

}  // namespace platform
