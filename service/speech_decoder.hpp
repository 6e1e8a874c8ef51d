#pragma once
// Decodes the Speex wideband frames of the voice packets: the frames of one utterance, in order,
// through one decoder state. Every frame has the same size at the client's mode and quality,
// found once by encoding a frame of silence. One thread at a time per decoder.
#include <cstdint>
#include <vector>

#include "platform/foundation/data.hpp"

class SpeechDecoder {
 public:
  SpeechDecoder();
  ~SpeechDecoder();
  SpeechDecoder(const SpeechDecoder&) = delete;
  SpeechDecoder& operator=(const SpeechDecoder&) = delete;

  // The bytes of one encoded frame.
  static size_t frameBytes();
  // Appends the samples of every frame in `data`; false (nothing appended) when the data are not
  // whole frames or a frame does not decode.
  bool decode(platform::ByteView data, std::vector<int16_t>& pcm);

 private:
  void* state_ = nullptr;
};

// The samples a client's encoding of `pcm` decodes to: whole 320-sample frames only. The local
// speech server recognises a recording by the checksum of exactly these samples.
std::vector<int16_t> speexRoundTrip(const std::vector<int16_t>& pcm);
