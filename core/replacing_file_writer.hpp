#pragma once
// Streams bytes into a hidden temporary file beside the destination and renames it over the
// destination only on commit, so a failed or abandoned write never leaves a partial file where a
// good one was. Used for outputs too large to hold in memory (zip entries); whole buffers go
// through platform::writeFileAtomically instead. One thread at a time.
#include <cstdint>
#include <span>
#include <string>

class ReplacingFileWriter {
 public:
  explicit ReplacingFileWriter(std::string destination);
  ~ReplacingFileWriter();  // removes the temporary file unless committed
  ReplacingFileWriter(const ReplacingFileWriter&) = delete;
  ReplacingFileWriter& operator=(const ReplacingFileWriter&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  bool write(std::span<const uint8_t> bytes);
  // Closes the temporary file and renames it to the destination.
  bool commit();

 private:
  void discard();
  std::string destination_;
  std::string temporaryPath_;
  int fd_ = -1;
};
