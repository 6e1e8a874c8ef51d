// Arbitrary bytes as a WAV file. A file that reads has a plausible format and whole frames, writes
// back to a file that reads the same, and mixes down to one sample a frame.
#include <cstdint>
#include <cstdlib>

#include "platform/audio/wav_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto audio = platform::decodeWav(platform::ByteView(data, size));
  if (!audio.ok()) return 0;
  if (audio->channels < 1 || audio->channels > 8 || audio->sampleRate <= 0) std::abort();
  const size_t channels = static_cast<size_t>(audio->channels);
  if (audio->samples.size() % channels != 0) std::abort();
  if (audio->samples.size() * 2 > size) std::abort();

  const auto again = platform::decodeWav(platform::encodeWav(*audio));
  if (!again.ok() || again->channels != audio->channels || again->sampleRate != audio->sampleRate ||
      again->samples != audio->samples) {
    std::abort();
  }
  if (platform::mixToMono(*audio).size() != audio->samples.size() / channels) std::abort();
  return 0;
}
