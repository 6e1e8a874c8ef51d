#pragma once
// The voice order on its way to the taxi server: a CAF recording of linear PCM becomes AMR-NB in
// the "#!AMR\n" storage format, 12.2 kbit/s (mode MR122), discontinuous transmission off, one
// 32-byte frame per 160 input samples. No resampling: the input must be 8 kHz, as recorded.
//
// Plain functions without state; any thread.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace taxiamr {

inline constexpr char kAmrMagic[] = "#!AMR\n";
inline constexpr size_t kAmrMagicBytes = 6;
inline constexpr size_t kSamplesPerFrame = 160;
inline constexpr size_t kMr122FrameBytes = 32;  // with its one-byte frame header

// The big-endian number in the first 8 bytes.
uint64_t readBigEndian64(std::span<const uint8_t, 8> bytes);

// Where the audio of a CAF file starts: after the size field of its "data" chunk, for a file
// whose chunks are exactly "desc", "free", "data" (as the recorder writes them). The data chunk
// opens with its 4-byte edit count, which goes to the encoder with the audio (two silent samples
// at the front; the server side has always read it that way). 0 for anything else (not "caff",
// another chunk order, a zero size, a chunk that runs past the end).
size_t cafAudioDataOffset(std::span<const uint8_t> bytes);

// One frame to 160 mono 16-bit samples (8- or 16-bit, mono or stereo, little-endian); returns
// the input bytes used, bits / 8 × channels × 160. Other formats leave `out` untouched.
size_t pcmFrameToMono16(std::span<int16_t, kSamplesPerFrame> out, std::span<const uint8_t> in, int channels,
                        int bitsPerSample);

// "#!AMR\n" and one MR122 frame per whole input frame; a tail shorter than a frame is dropped.
std::vector<uint8_t> pcmToAmr(std::span<const uint8_t> pcm, int channels, int bitsPerSample);

// A CAF file to AMR: nothing for no data or no audio after the found offset. A file not
// recognised as the recorder's converts from its first byte.
std::optional<std::vector<uint8_t>> cafToAmr(std::span<const uint8_t> file, int channels, int bitsPerSample);

// The CAF file the recorder writes: "caff", version 1, then "desc" (8 kHz linear PCM, 16-bit
// little-endian signed integers, mono), "free" (padding) and "data" (edit count 0, the samples).
std::vector<uint8_t> cafFileForPcm16Mono(std::span<const int16_t> samples, double sampleRate);

// The 16-bit mono samples of such a file (any CAF of 16-bit little-endian integer mono linear
// PCM with a known data size); nothing for anything else.
std::optional<std::vector<int16_t>> pcm16MonoOfCaf(std::span<const uint8_t> file);

// AMR-NB storage bytes to 8 kHz samples with opencore's decoder: nothing when the magic or a
// frame header is wrong or a frame is cut short.
std::optional<std::vector<int16_t>> decodeAmr(std::span<const uint8_t> amr);

}  // namespace taxiamr
