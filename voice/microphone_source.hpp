#pragma once
// Where the voice input records from: the capture device by default, or a WAV file given on the
// command line (--microphone FILE), so that a recorded utterance can be replayed headless and in
// tests. Set once at launch; read when the voice input is initialised. Any thread.
#include "platform/audio/audio_input_queue.hpp"

void setMicrophoneSource(platform::AudioInputSource source);
platform::AudioInputSource microphoneSource();
