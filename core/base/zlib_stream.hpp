#pragma once
// The one wrapper of zlib: an inflate or deflate stream in the raw, zlib or gzip format that ends
// itself when it goes away, and whole-buffer helpers on top of it. Spans of any length are fed to
// zlib in pieces its 32-bit counters can hold. A stream belongs to one thread at a time; the
// helpers may run on any thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

enum class ZlibFormat {
  Raw,   // bare deflate data (zip entries, map blocks)
  Zlib,  // two-byte header and Adler-32 trailer
  Gzip,  // gzip header and CRC-32 trailer
};

enum class ZlibResult {
  More,   // the stream wants more input (input is used up) or more room (output is full)
  End,    // the stream is complete; bytes after its end are left in the input
  Error,  // bad data or a broken stream; every later call answers Error too
};

class ZlibStream {
 public:
  static constexpr int kDefaultLevel = -1;
  static constexpr int kDefaultMemoryLevel = 8;

  static ZlibStream inflater(ZlibFormat format);
  static ZlibStream deflater(ZlibFormat format, int level = kDefaultLevel, int memoryLevel = kDefaultMemoryLevel);

  ZlibStream(ZlibStream&&) noexcept;
  ZlibStream& operator=(ZlibStream&&) noexcept;
  ~ZlibStream();

  // False when zlib could not set the stream up, or once it failed.
  bool ok() const;
  // Moves what it can from the front of `input` through the stream into the front of `output`,
  // and advances both spans past what was used. `finish` tells a deflater that `input` is the
  // last of the data (an inflater then expects the whole stream to fit in `output`).
  ZlibResult process(std::span<const uint8_t>& input, std::span<uint8_t>& output, bool finish = false);

 private:
  struct State;
  explicit ZlibStream(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The whole of `bytes` inflated; nothing when the data is bad, ends early or would inflate past
// `maxOutputBytes`. Trailing bytes after the end of the stream are ignored.
std::optional<std::vector<uint8_t>> inflateAll(std::span<const uint8_t> bytes, ZlibFormat format,
                                               size_t maxOutputBytes);
// The whole of `bytes` deflated into one complete stream; nothing when zlib fails.
std::optional<std::vector<uint8_t>> deflateAll(std::span<const uint8_t> bytes, ZlibFormat format,
                                               int level = ZlibStream::kDefaultLevel,
                                               int memoryLevel = ZlibStream::kDefaultMemoryLevel);

// CRC-32 (as zip and gzip use it) continued over `bytes`; start with 0.
uint32_t crc32Update(uint32_t crc, std::span<const uint8_t> bytes);
