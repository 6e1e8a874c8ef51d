/*
 * Converts speech between CAF files of linear PCM and AMR-NB. On the way out cafToAmr finds the
 * audio with cafAudioDataOffset, and pcmToAmr turns it frame by frame into mono samples with
 * pcmFrameToMono16 and encodes them. In the other direction decodeAmr gives samples back,
 * cafFileForPcm16Mono wraps samples in a CAF file and pcm16MonoOfCaf reads them out of one. CAF
 * header numbers are big-endian while the samples are little-endian, so each has its own reading
 * code.
 */
#include "taxi/amr/caf_to_amr.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>

#include <opencore-amrnb/interf_dec.h>
#include <opencore-amrnb/interf_enc.h>

namespace taxiamr {
namespace {

constexpr size_t kCafFileHeaderBytes = 8;
constexpr size_t kChunkHeaderBytes = 12;
constexpr size_t kDescBytes = 32;
constexpr size_t kEditCountBytes = 4;
// The recorder pads its header with a "free" chunk so the audio starts at 4 KiB.
constexpr size_t kAudioStart = 4096;
constexpr uint32_t kLinearPcmFlagIsFloat = 1;
constexpr uint32_t kLinearPcmFlagIsLittleEndian = 2;

bool hasType(std::span<const uint8_t> bytes, size_t at, const char* type) {
  return at + 4 <= bytes.size() && std::memcmp(bytes.data() + at, type, 4) == 0;
}

uint32_t readBigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

void appendBigEndian(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void appendType(std::vector<uint8_t>& out, const char* type) { out.insert(out.end(), type, type + 4); }

struct EncoderDeleter {
  void operator()(void* state) const { Encoder_Interface_exit(state); }
};
struct DecoderDeleter {
  void operator()(void* state) const { Decoder_Interface_exit(state); }
};

// Bytes of one stored frame by its mode (the frame header's bits 3–6), header included.
constexpr std::array<int, 16> kFrameBytesByMode = {13, 14, 16, 18, 20, 21, 27, 32, 6, 0, 0, 0, 0, 0, 0, 1};

}  // namespace

uint64_t readBigEndian64(std::span<const uint8_t, 8> bytes) {
  uint64_t value = 0;
  for (uint8_t byte : bytes) value = (value << 8) | byte;
  return value;
}

// Walks the three chunks in their fixed order, each a 4-byte type and an 8-byte size before its
// content. In a file from cafFileForPcm16Mono, desc is at 8, free at 52 and data at 4080, so the
// result is 4092, where the edit count begins.
size_t cafAudioDataOffset(std::span<const uint8_t> bytes) {
  if (!hasType(bytes, 0, "caff")) return 0;
  size_t chunk = kCafFileHeaderBytes;
  for (const char* expected : {"desc", "free", "data"}) {
    if (chunk + kChunkHeaderBytes > bytes.size() || !hasType(bytes, chunk, expected)) return 0;
    const uint64_t size = readBigEndian64(bytes.subspan(chunk + 4).first<8>());
    if (size == 0) return 0;
    const size_t content = chunk + kChunkHeaderBytes;
    if (std::strcmp(expected, "data") == 0) return content;
    // Checked by subtraction, since adding a huge size to content could wrap around. The data
    // chunk has already returned above, so its size is not compared with the file.
    if (size > bytes.size() - content) return 0;
    chunk = content + static_cast<size_t>(size);
  }
  return 0;
}

size_t pcmFrameToMono16(std::span<int16_t, kSamplesPerFrame> out, std::span<const uint8_t> in, int channels,
                        int bitsPerSample) {
  const size_t used = static_cast<size_t>(bitsPerSample / 8) * static_cast<size_t>(channels) * kSamplesPerFrame;
  // Too little input leaves out as it was but still reports a full frame, so the return value is
  // no sign of success; pcmToAmr checks the length first.
  if (in.size() < used) return used;
  auto sample16 = [&in](size_t index) {
    return static_cast<int16_t>(static_cast<uint16_t>(in[2 * index]) | static_cast<uint16_t>(in[2 * index + 1] << 8));
  };
  for (size_t i = 0; i < kSamplesPerFrame; ++i) {
    if (bitsPerSample == 8 && channels == 1) {
      out[i] = static_cast<int16_t>(in[i] * 128);
    } else if (bitsPerSample == 8 && channels == 2) {
      out[i] = static_cast<int16_t>(in[2 * i] * 128);
    } else if (bitsPerSample == 16 && channels == 1) {
      out[i] = sample16(i);
    } else if (bitsPerSample == 16 && channels == 2) {
      // Added in 32 bits, because two loud samples exceed the 16-bit range, then halved: 1000 and
      // 2001 give 1500.
      out[i] = static_cast<int16_t>((int32_t{sample16(2 * i)} + sample16(2 * i + 1)) >> 1);
    } else {
      break;
    }
  }
  return used;
}

std::vector<uint8_t> pcmToAmr(std::span<const uint8_t> pcm, int channels, int bitsPerSample) {
  std::vector<uint8_t> out(kAmrMagic, kAmrMagic + kAmrMagicBytes);
  // Negative arguments become 0 here instead of huge unsigned sizes. A zero frame would keep the
  // loop below from advancing, so that case returns the bare magic.
  const size_t frameBytes =
      static_cast<size_t>(std::max(bitsPerSample / 8, 0)) * static_cast<size_t>(std::max(channels, 0)) * kSamplesPerFrame;
  if (frameBytes == 0) return out;
  std::unique_ptr<void, EncoderDeleter> encoder(Encoder_Interface_init(0));
  if (!encoder) return out;
  std::array<int16_t, kSamplesPerFrame> frame{};
  std::array<uint8_t, 64> encoded{};
  size_t at = 0;
  // The position grows by exactly frameBytes, which this condition has shown to be there, so the
  // subtraction cannot wrap. For 16-bit mono a frame is 320 bytes: 1000 bytes give 3 frames, 102
  // bytes of output with the magic, and the last 40 are dropped.
  while (pcm.size() - at >= 320 && pcm.size() - at >= frameBytes) {
    at += pcmFrameToMono16(frame, pcm.subspan(at), channels, bitsPerSample);
    const int bytes = Encoder_Interface_Encode(encoder.get(), MR122, frame.data(), encoded.data(), 0);
    if (bytes > 0) out.insert(out.end(), encoded.begin(), encoded.begin() + bytes);
  }
  return out;
}

std::optional<std::vector<uint8_t>> cafToAmr(std::span<const uint8_t> file, int channels, int bitsPerSample) {
  if (file.empty()) return std::nullopt;
  const size_t offset = cafAudioDataOffset(file);
  if (offset >= file.size()) return std::nullopt;
  return pcmToAmr(file.subspan(offset), channels, bitsPerSample);
}

std::vector<uint8_t> cafFileForPcm16Mono(std::span<const int16_t> samples, double sampleRate) {
  std::vector<uint8_t> out;
  out.reserve(kAudioStart + samples.size() * 2);
  appendType(out, "caff");
  appendBigEndian(out, 0x00010000, 4);  // version 1, flags 0
  appendType(out, "desc");
  appendBigEndian(out, kDescBytes, 8);
  appendBigEndian(out, std::bit_cast<uint64_t>(sampleRate), 8);
  appendType(out, "lpcm");
  appendBigEndian(out, kLinearPcmFlagIsLittleEndian, 4);
  appendBigEndian(out, 2, 4);   // bytes per packet
  appendBigEndian(out, 1, 4);   // frames per packet
  appendBigEndian(out, 1, 4);   // channels
  appendBigEndian(out, 16, 4);  // bits per channel
  // 52 bytes are written so far; two chunk headers and the edit count take 28 more, which leaves
  // 4096 − 52 − 28 = 4016 bytes of padding.
  const size_t freeContent = kAudioStart - out.size() - 2 * kChunkHeaderBytes - kEditCountBytes;
  appendType(out, "free");
  appendBigEndian(out, freeContent, 8);
  out.resize(out.size() + freeContent, 0);
  appendType(out, "data");
  appendBigEndian(out, kEditCountBytes + samples.size() * 2, 8);
  appendBigEndian(out, 0, 4);  // edit count
  for (int16_t sample : samples) {
    out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(sample) & 0xFF));
    out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(sample) >> 8));
  }
  return out;
}

std::optional<std::vector<int16_t>> pcm16MonoOfCaf(std::span<const uint8_t> file) {
  if (!hasType(file, 0, "caff")) return std::nullopt;
  bool described = false;
  size_t chunk = kCafFileHeaderBytes;
  while (chunk + kChunkHeaderBytes <= file.size()) {
    const uint64_t size = readBigEndian64(file.subspan(chunk + 4).first<8>());
    const size_t content = chunk + kChunkHeaderBytes;
    // Also refuses the all-ones size that CAF uses for a data chunk of unknown length. After this
    // check, content + size stays within the file.
    if (size > file.size() - content) return std::nullopt;
    if (hasType(file, chunk, "desc")) {
      if (size < kDescBytes) return std::nullopt;
      // In desc the sample rate fills bytes 0 to 7, then come the format type at 8, flags at 12,
      // channels at 24 and bits per channel at 28. The rate is not checked, so the caller has to
      // know it.
      const uint8_t* d = file.data() + content;
      const uint32_t flags = readBigEndian32(d + 12);
      described = hasType(file, content + 8, "lpcm") && !(flags & kLinearPcmFlagIsFloat) &&
                  (flags & kLinearPcmFlagIsLittleEndian) && readBigEndian32(d + 24) == 1 &&
                  readBigEndian32(d + 28) == 16;
    } else if (hasType(file, chunk, "data")) {
      if (!described || size < kEditCountBytes) return std::nullopt;
      const size_t audioBytes = static_cast<size_t>(size) - kEditCountBytes;
      const uint8_t* audio = file.data() + content + kEditCountBytes;
      std::vector<int16_t> samples(audioBytes / 2);
      for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<int16_t>(static_cast<uint16_t>(audio[2 * i]) | static_cast<uint16_t>(audio[2 * i + 1] << 8));
      }
      return samples;
    }
    chunk = content + static_cast<size_t>(size);
  }
  return std::nullopt;
}

std::optional<std::vector<int16_t>> decodeAmr(std::span<const uint8_t> amr) {
  if (amr.size() < kAmrMagicBytes || std::memcmp(amr.data(), kAmrMagic, kAmrMagicBytes) != 0) return std::nullopt;
  std::unique_ptr<void, DecoderDeleter> decoder(Decoder_Interface_init());
  if (!decoder) return std::nullopt;
  std::vector<int16_t> samples;
  std::array<int16_t, kSamplesPerFrame> frame{};
  size_t at = kAmrMagicBytes;
  while (at < amr.size()) {
    const int bytes = kFrameBytesByMode[(amr[at] >> 3) & 0x0F];
    // A header byte of 0x3C gives mode 7 and 32 bytes; a table entry of 0 marks a mode that is
    // refused. The mask 0x83 covers the top bit and the two lowest, which must be zero. The length
    // is checked first because the decoder is given no size. One bad frame discards all samples
    // decoded so far.
    if (bytes == 0 || (amr[at] & 0x83) != 0 || amr.size() - at < static_cast<size_t>(bytes)) return std::nullopt;
    Decoder_Interface_Decode(decoder.get(), amr.data() + at, frame.data(), 0);
    samples.insert(samples.end(), frame.begin(), frame.end());
    at += static_cast<size_t>(bytes);
  }
  return samples;
}

}  // namespace taxiamr
