/*
 * Converts between 16-bit samples in memory and the bytes of a RIFF WAVE file, with thin wrappers
 * that read and write whole files. Encoding emits a fixed 44-byte header followed by the samples.
 * Decoding walks the chunks in file order, needs the format chunk before the data chunk, and
 * returns at the first data chunk without looking at what follows it. Multi-byte values are put
 * together byte by byte, so the result does not depend on the machine's byte order.
 */
#include "platform/audio/wav_file.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/foundation/file_io.hpp"

namespace platform {
namespace {

Error wavError(int code, std::string description) {
  return Error{std::string(kWavErrorDomain), code, std::move(description), Value()};
}

void putU32(Data& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void putU16(Data& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void putTag(Data& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

uint32_t u32At(ByteView b, size_t at) {
  // Neither this nor its neighbours check bounds: the caller must know that the bytes from at
  // onwards exist. Widening each byte first keeps the shift by 24 out of a signed int's sign bit.
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}
uint16_t u16At(ByteView b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
bool tagAt(ByteView b, size_t at, const char* tag) { return std::memcmp(b.data() + at, tag, 4) == 0; }

}  // namespace

Data encodeWav(const WavAudio& audio) {
  const int channels = std::max(1, audio.channels);
  const uint32_t dataBytes = static_cast<uint32_t>(audio.samples.size() * 2);
  Data out;
  out.reserve(44 + dataBytes);
  putTag(out, "RIFF");
  // The RIFF size leaves out its own 8-byte tag and size: 100 samples give 200 data bytes, a size
  // of 236 and a file of 244 bytes.
  putU32(out, 36 + dataBytes);
  putTag(out, "WAVE");
  putTag(out, "fmt ");
  putU32(out, 16);
  putU16(out, 1);  // PCM
  putU16(out, static_cast<uint16_t>(channels));
  putU32(out, static_cast<uint32_t>(audio.sampleRate));
  putU32(out, static_cast<uint32_t>(audio.sampleRate * channels * 2));
  putU16(out, static_cast<uint16_t>(channels * 2));
  putU16(out, 16);
  putTag(out, "data");
  putU32(out, dataBytes);
  for (int16_t s : audio.samples) putU16(out, static_cast<uint16_t>(s));
  return out;
}

Result<WavAudio> decodeWav(ByteView bytes) {
  if (bytes.size() < 12 || !tagAt(bytes, 0, "RIFF") || !tagAt(bytes, 8, "WAVE")) {
    return wavError(1, "not a RIFF WAVE file");
  }
  WavAudio audio;
  bool haveFormat = false;
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const uint32_t chunkSize = u32At(bytes, at + 4);
    const size_t body = at + 8;
    // Cannot wrap below zero, because the loop condition guarantees that the 8-byte chunk header
    // fits.
    const size_t available = bytes.size() - body;
    if (tagAt(bytes, at, "fmt ")) {
      // The fields read below reach up to body + 15, hence the minimum of 16.
      if (chunkSize < 16 || chunkSize > available) return wavError(2, "truncated format chunk");
      const uint16_t formatTag = u16At(bytes, body);
      const uint16_t channels = u16At(bytes, body + 2);
      const uint32_t rate = u32At(bytes, body + 4);
      const uint16_t bits = u16At(bytes, body + 14);
      // 0xFFFE (extensible) carries PCM too when the bits say 16.
      if ((formatTag != 1 && formatTag != 0xFFFE) || bits != 16) return wavError(3, "only 16-bit PCM is supported");
      if (channels == 0 || channels > 8 || rate == 0 || rate > 384000) return wavError(4, "implausible channels or rate");
      audio.channels = channels;
      audio.sampleRate = static_cast<int>(rate);
      haveFormat = true;
    } else if (tagAt(bytes, at, "data")) {
      if (!haveFormat) return wavError(5, "data before the format chunk");
      // Writers that stream sometimes leave the size at its maximum: take what is there.
      const size_t length = std::min<size_t>(chunkSize, available) & ~size_t{1};
      audio.samples.resize(length / 2);
      for (size_t i = 0; i < audio.samples.size(); ++i) {
        audio.samples[i] = static_cast<int16_t>(u16At(bytes, body + 2 * i));
      }
      const size_t frame = static_cast<size_t>(audio.channels);
      // Drops an incomplete last frame, so 501 stereo samples become 500. The divisor is not zero,
      // since the format chunk was accepted with 1 to 8 channels.
      audio.samples.resize(audio.samples.size() / frame * frame);
      return audio;
    }
    if (chunkSize > available) break;
    // Chunks are padded to an even length: a 5-byte body takes up 6 bytes, and the size field does
    // not count the pad.
    at = body + chunkSize + (chunkSize & 1);
  }
  return wavError(haveFormat ? 6 : 2, haveFormat ? "no data chunk" : "no format chunk");
}

Status writeWavFile(const std::filesystem::path& path, const WavAudio& audio) {
  return writeFileAtomically(path, encodeWav(audio));
}

Result<WavAudio> readWavFile(const std::filesystem::path& path) {
  auto bytes = readFile(path);
  if (!bytes.ok()) return bytes.error();
  return decodeWav(*bytes);
}

std::vector<int16_t> mixToMono(const WavAudio& audio) {
  if (audio.channels <= 1) return audio.samples;
  const size_t frames = audio.samples.size() / static_cast<size_t>(audio.channels);
  std::vector<int16_t> mono(frames);
  for (size_t f = 0; f < frames; ++f) {
    int sum = 0;
    for (int c = 0; c < audio.channels; ++c) sum += audio.samples[f * audio.channels + c];
    // Integer division rounds toward zero: 3 and -4 average to 0. The sum is kept in an int
    // because two samples can already exceed 16 bits.
    mono[f] = static_cast<int16_t>(sum / audio.channels);
  }
  return mono;
}

}  // namespace platform
