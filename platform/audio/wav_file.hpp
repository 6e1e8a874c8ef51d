#pragma once
// 16-bit PCM WAV files: what the file sink writes and the file source reads. Reading checks
// every chunk against the file's end and accepts only 16-bit PCM; anything else is an error,
// never a crash. Writing goes through a temporary file renamed into place. Any thread.
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "platform/foundation/data.hpp"
#include "platform/foundation/error.hpp"

namespace platform {

inline constexpr std::string_view kWavErrorDomain = "WavFile";

struct WavAudio {
  int sampleRate = 0;
  int channels = 1;
  std::vector<int16_t> samples;  // interleaved when channels > 1
};

Data encodeWav(const WavAudio& audio);
Result<WavAudio> decodeWav(ByteView bytes);

Status writeWavFile(const std::filesystem::path& path, const WavAudio& audio);
Result<WavAudio> readWavFile(const std::filesystem::path& path);

// The samples of a stereo (or wider) file averaged down to one channel.
std::vector<int16_t> mixToMono(const WavAudio& audio);

}  // namespace platform
