#pragma once
// Speex wideband encoding of the voice packets: 16 kHz 16-bit mono PCM in, frames of 320
// samples out, each closed by the terminator bits and written back to back without lengths
// (every frame has the same size at this mode and quality). PCM that does not fill a frame
// waits in the FIFO for the next call. One encoder per utterance; one thread at a time.
#include <cstdint>
#include <vector>

#include <speex/speex.h>

#include "voice/byte_fifo.hpp"

inline constexpr int kVoiceEncoderQuality = 7;
inline constexpr int kVoiceEncoderComplexity = 3;
inline constexpr int kVoiceEncoderSampleRate = 16000;
inline constexpr int kVoiceEncoderMaximumInput = 102400;  // bytes per call, and the FIFO's start
inline constexpr int kVoiceEncoderMaximumFrameBytes = 2000;

struct VoiceEncoder {
  void* state = nullptr;
  SpeexBits bits{};
  bool bitsReady = false;
  int frameSize = 0;  // samples
  ByteFifo fifo;
};

// 1 success, -1 failure.
int voice_encoder_init(VoiceEncoder* encoder);
// Encodes what the FIFO and the new bytes hold in whole frames into `output` (replaced) and
// stores its length. Fails, encoding nothing, for a missing pointer or a byte count that is
// negative or above kVoiceEncoderMaximumInput.
int voice_encode(VoiceEncoder* encoder, const uint8_t* pcm, int byteCount, std::vector<uint8_t>* output,
                 int* outputLength);
int voice_encoder_destroy(VoiceEncoder* encoder);
