#pragma once
// The flat interface of the end-of-speech engine, one handle per recognizer.
//
// Event codes: 1 speech started (once per utterance), 4 pause (silence after speech passed
// 0.5 s but not the silent time, once per speech segment), 2 end (silence after speech passed
// the silent time, or no speech within the time-out, then again every further time-out).
//
// Results: 0 success, -1 no handle, -120 no place for the handle. One thread at a time per handle.
#include <cstdint>

#include "voice/VAD/mfe_engine.hpp"

using MfeHandle = MfeEngine*;

inline constexpr int kMfeEventSpeechStart = 1;
inline constexpr int kMfeEventEnd = 2;
inline constexpr int kMfeEventPause = 4;

int mfe_create(int sampleRate, int64_t silentTimeMicros, int64_t timeoutMicros, MfeHandle* handle);
int mfe_free(MfeHandle handle);
int mfe_reset(MfeHandle handle);
int mfe_start(MfeHandle handle);
int mfe_stop(MfeHandle handle);
// The number of events (0 for no samples, -1 for no handle); `events` points at them until the
// next call on the handle.
int mfe_process(MfeHandle handle, const int16_t* samples, int count, const VADResult** events);
