#pragma once
// Extracts every entry of a ZIP archive, flat, into one folder: the offline city packages are
// plain deflated files. Each entry lands under the last component of its name; a later entry of
// the same name replaces an earlier one. Whatever the archive says, an entry is never written
// outside the folder, never larger than it declares or than the overall output cap, and a failed
// entry leaves the file that was there before (if any) untouched.
// Refused: entries whose local header names another file than the central directory, encrypted
// entries, and symbolic links (a city package holds plain files only; written out, a link would
// become a file holding its target's path). An archive whose entries share bytes is refused whole.
//
// The entries are written into a staging folder beside them (".unzip.tmp-<pid>-<n>" in the
// folder), the whole folder is flushed to the disk with one sync, and each file is then renamed
// into place and the folder flushed once: after a kill or a power cut at any step every file is
// the old one or the new one, whole, at the cost of two syncs per archive rather than two per
// entry. A staging folder a killed extraction left is removed by the next extraction into the
// same folder once its process is gone. The archive is read a piece at a time (never mapped or
// read whole), so memory stays at a few buffers whatever its size. A large archive's entries are
// inflated by a few threads at once (they are independent; the result is the same).
// One extraction at a time per object; different objects may run on different threads.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/zip_directory.hpp"
#include "core/zip_records.hpp"

class GVZipFile {
 public:
  // A zip bomb stops here rather than filling the disk; city packages are far smaller.
  static constexpr uint64_t kDefaultMaxTotalOutputBytes = uint64_t(4) << 30;

  explicit GVZipFile(std::string file) : file_(std::move(file)) {}

  const std::string& file() const { return file_; }
  void setFile(std::string file) { file_ = std::move(file); }

  uint64_t maxTotalOutputBytes() const { return maxTotalOutputBytes_; }
  void setMaxTotalOutputBytes(uint64_t bytes) { maxTotalOutputBytes_ = bytes; }

  // Archives of at least this many compressed bytes (and two entries a thread) are inflated by
  // up to maxThreads() threads, never more than the process may run on.
  static constexpr uint64_t kThreadedArchiveBytes = uint64_t(4) << 20;
  static constexpr int kDefaultMaxThreads = 4;
  int maxThreads() const { return maxThreads_; }
  void setMaxThreads(int threads) { maxThreads_ = threads < 1 ? 1 : threads; }

  // True when every entry was written; false when the archive has no end record or any entry
  // failed (entries that did succeed stay written).
  bool extract(std::string_view directory);
  // The same over archive bytes already in memory.
  bool extractArchive(std::span<const uint8_t> archive, std::string_view directory);

  // The file an entry's name lands in inside the folder: its last path component. Nothing for
  // names that cannot be a plain file there (empty, ".", "..", a NUL or a backslash).
  static std::optional<std::string> outputNameForEntry(std::string_view entryName);

  // The steps of an extraction at which a test may stop it (returning false fails it there as an
  // I/O error would; a hook may also end the process).
  enum class Step {
    StagingCreated,  // the staging folder exists, empty
    PartWritten,     // one more piece of an entry is in its staged file
    EntryStaged,     // an entry is whole in the staging folder, not yet synced
    StagingSynced,   // every staged entry is on the disk, nothing renamed yet
    Renamed,         // one more entry is in place, the folder not yet flushed
    FolderSynced,    // every entry is in place and the folder flushed; the staging folder remains
  };
  using StepHook = std::function<bool(Step step)>;
  static void setStepHookForTesting(StepHook hook);

 private:
  bool extractFrom(const zip_directory::ArchiveSource& archive, std::string_view directory);
  // Raw-inflates an entry's bytes into the staged file `stagedName` of the open staging folder;
  // the entry's size and CRC-32 must match.
  struct Buffers {
    std::vector<uint8_t> input;   // compressed bytes read from the archive, a piece at a time
    std::vector<uint8_t> output;  // inflated bytes on their way to the staged file
  };
  bool stageEntry(const zip_directory::ArchiveSource& archive, const zip_directory::Entry& entry, int stagingFd,
                  const std::string& stagedName, Buffers& buffers);
  // Stages every entry, by `threads` threads; each entry's success in `staged`.
  void stageEntries(const zip_directory::ArchiveSource& archive, const std::vector<zip_directory::Entry>& entries,
                    int stagingFd, int threads, std::vector<char>& staged);

  std::string file_;
  uint64_t maxTotalOutputBytes_ = kDefaultMaxTotalOutputBytes;
  int maxThreads_ = kDefaultMaxThreads;
  std::atomic<uint64_t> totalOutputBytes_{0};  // shared by the threads of one extraction
};
