#pragma once
// The one way a file is replaced: bytes stream into a temporary beside the destination, which on
// commit is flushed to the disk, renamed over the destination, and the folder flushed. A reader,
// or the next start after a kill or a full disk at any step, sees the old file or the whole new
// one. writeFileAtomically (file_io.hpp) is this writer for bytes already in memory; outputs too
// large to hold (zip entries, packages) stream through it directly.
//
// The temporary has no name while it is written, so a kill then leaves nothing; it is named
// ".<destination name>.tmp-<pid>-<n>" only for the rename. Such a name left by a process killed
// at that moment is removed by the next write of the same destination once the process that
// wrote it is gone, or its process id belongs to a younger process.
//
// One thread at a time per writer; the atomic-write hook of file_io.hpp is called at each step.
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/foundation/data.hpp"
#include "platform/foundation/error.hpp"

namespace platform {

class ReplacingFileWriter {
 public:
  // Opens the temporary; status() tells whether that worked.
  explicit ReplacingFileWriter(std::filesystem::path destination);
  // Removes the temporary unless it was committed.
  ~ReplacingFileWriter();
  ReplacingFileWriter(const ReplacingFileWriter&) = delete;
  ReplacingFileWriter& operator=(const ReplacingFileWriter&) = delete;

  const std::filesystem::path& destination() const { return destination_; }
  // The first failure so far; once failed, writes and the commit fail with it.
  const Status& status() const { return status_; }
  bool isOpen() const { return fd_ >= 0; }

  Status write(ByteView bytes);
  Status write(std::string_view text) {
    return write(ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  }
  // Replaces the destination with everything written. An existing destination keeps its
  // permissions. On failure the destination is as it was (unless the rename happened and only
  // flushing the folder failed) and the temporary is gone.
  Status commit();

 private:
  Status fail(int errorNumber, std::string_view what);
  Status open();
  void discard();

  std::filesystem::path destination_;
  int folderFd_ = -1;
  int fd_ = -1;
  std::string temporaryName_;  // set once the temporary has a name in the folder
  Status status_;
};

}  // namespace platform
