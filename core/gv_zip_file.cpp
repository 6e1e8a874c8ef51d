/*
 * Unpacks an archive in two stages: threads inflate entries into numbered files of a staging
 * folder, then the finished files are renamed to their output names. extract() and
 * extractArchive() differ only in the byte source they hand to extractFrom(), which reads the
 * directory, calls stageEntries(), settles duplicate names, syncs and places. The threads claim
 * work through an atomic index and share one output total, while the staged flags carry each
 * entry's result to the placing step. The order stage, sync, rename, sync folder must hold: a
 * rename before the first sync could leave an incomplete file under its final name after a power
 * cut.
 */
#include "core/gv_zip_file.hpp"

#include <dirent.h>
#include <sched.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <mutex>
#include <thread>

#include "core/base/zlib_stream.hpp"
#include "platform/foundation/log.hpp"

namespace {

// Each inflating thread owns an input and an output buffer of this size, so four threads hold 4 ×
// 512 KiB = 2 MiB.
constexpr size_t kChunkBytes = 256 * 1024;
constexpr std::string_view kStagingPrefix = ".unzip.tmp-";

struct HookState {
  std::mutex mutex;
  GVZipFile::StepHook hook;
};

HookState& hookState() {
  // Allocated once and never destroyed, so the mutex stays valid for a thread still running during
  // static destruction.
  static auto* state = new HookState;
  return *state;
}

// Hook calls are one at a time, whichever thread makes them.
bool continueAfter(GVZipFile::Step step) {
  // The lock is held while the hook runs, so a hook must not call setStepHookForTesting() itself:
  // the mutex is not recursive.
  std::lock_guard lock(hookState().mutex);
  return !hookState().hook || hookState().hook(step);
}

// The processors this process may run on.
int usableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // When the processor set cannot be read, the answer 1 keeps the extraction on the calling
  // thread.
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

// Reads the archive file with pread, a piece at a time.
class FileSource : public zip_directory::ArchiveSource {
 public:
  explicit FileSource(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat info {};
    // Anything but a regular file is closed again and leaves fd_ at -1, which is what ok() tests.
    if (fd_ >= 0 && ::fstat(fd_, &info) == 0 && S_ISREG(info.st_mode)) size_ = uint64_t(info.st_size);
    else if (fd_ >= 0) ::close(fd_), fd_ = -1;
  }
  ~FileSource() override {
    if (fd_ >= 0) ::close(fd_);
  }
  FileSource(const FileSource&) = delete;
  FileSource& operator=(const FileSource&) = delete;

  bool ok() const { return fd_ >= 0; }
  uint64_t size() const override { return size_; }
  bool readAt(uint64_t offset, std::span<uint8_t> out) const override {
    // Compared by subtraction because offset + out.size() could wrap around for a huge offset and
    // pass the check.
    if (offset > size_ || out.size() > size_ - offset) return false;
    size_t done = 0;
    while (done < out.size()) {
      // pread takes its own offset and leaves the descriptor's position alone, so several threads
      // can read through one FileSource. A result of 0 means the file has become shorter than
      // size_, and the read fails.
      const ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, off_t(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += size_t(n);
    }
    return true;
  }

 private:
  int fd_;
  uint64_t size_ = 0;
};

bool writeAll(int fd, const uint8_t* bytes, size_t size) {
  while (size > 0) {
    // A write may take fewer bytes than asked; the loop goes on from where it stopped.
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= size_t(n);
  }
  return true;
}

// The process that made a staging folder, from its name ".unzip.tmp-<pid>-<n>".
std::optional<pid_t> stagingOwner(std::string_view name) {
  if (!name.starts_with(kStagingPrefix)) return std::nullopt;
  name.remove_prefix(kStagingPrefix.size());
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
  // The number must be followed by a dash: ".unzip.tmp-412-0" gives 412, while ".unzip.tmp-412"
  // and ".unzip.tmp-x-0" give nothing and are left alone by the cleanup.
  if (error != std::errc() || end == name.data() || end == name.data() + name.size() || *end != '-') return std::nullopt;
  return pid;
}

std::string newStagingName() {
  // Shared by the whole process, so that two objects extracting into the same folder at once get
  // different staging names.
  static std::atomic<unsigned> counter{0};
  return std::string(kStagingPrefix) + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

// Removes the files of a staging folder and the folder.
void removeStagingAt(int folderFd, const std::string& name) {
  // With O_NOFOLLOW a symbolic link of this name is not opened, so no files are removed from the
  // folder it points to.
  const int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    if (DIR* listing = ::fdopendir(fd)) {
      // The names are gathered before the first unlink, since a listing need not stay consistent
      // while its folder changes.
      std::vector<std::string> names;
      while (const dirent* entry = ::readdir(listing)) {
        const std::string_view file = entry->d_name;
        if (file != "." && file != "..") names.emplace_back(file);
      }
      for (const std::string& file : names) ::unlinkat(::dirfd(listing), file.c_str(), 0);
      ::closedir(listing);
    } else {
      ::close(fd);
    }
  }
  ::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR);
}

void removeStaleStagingAt(int folderFd) {
  // A second descriptor is opened because closedir() closes the one it was given, and folderFd
  // belongs to the caller.
  const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return;
  DIR* listing = ::fdopendir(listFd);
  if (!listing) {
    ::close(listFd);
    return;
  }
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(listing)) {
    const auto owner = stagingOwner(entry->d_name);
    // Signal 0 only asks whether the process exists. ESRCH alone proves it gone; EPERM means it
    // runs under another user. This process's own folders are skipped, as another thread may be
    // filling one.
    if (owner && *owner != ::getpid() && ::kill(*owner, 0) != 0 && errno == ESRCH) stale.emplace_back(entry->d_name);
  }
  ::closedir(listing);
  for (const std::string& name : stale) removeStagingAt(folderFd, name);
}

}  // namespace

void GVZipFile::setStepHookForTesting(StepHook hook) {
  std::lock_guard lock(hookState().mutex);
  hookState().hook = std::move(hook);
}

std::optional<std::string> GVZipFile::outputNameForEntry(std::string_view entryName) {
  if (entryName.find('\0') != std::string_view::npos) return std::nullopt;
  if (entryName.find('\\') != std::string_view::npos) return std::nullopt;
  // The last path component, as a path would give it: trailing slashes do not count.
  while (!entryName.empty() && entryName.back() == '/') entryName.remove_suffix(1);
  // "maps/north/city.dat" gives "city.dat" and "maps/north/" gives "north"; a name made only of
  // slashes is empty by now and gives nothing.
  const size_t slash = entryName.rfind('/');
  std::string_view last = slash == std::string_view::npos ? entryName : entryName.substr(slash + 1);
  if (last.empty() || last == "." || last == "..") return std::nullopt;
  return std::string(last);
}

bool GVZipFile::extract(std::string_view directory) {
  const FileSource archive(file_);
  if (!archive.ok()) return false;
  return extractFrom(archive, directory);
}

bool GVZipFile::extractArchive(std::span<const uint8_t> archive, std::string_view directory) {
  return extractFrom(zip_directory::MemorySource(archive), directory);
}

bool GVZipFile::extractFrom(const zip_directory::ArchiveSource& archive, std::string_view directory) {
  // The output cap counts per extraction, so an object used again starts from zero.
  totalOutputBytes_ = 0;

  const zip_directory::Directory entries = zip_directory::read(archive);
  switch (entries.problem) {
    case zip_directory::ArchiveProblem::None: break;
    case zip_directory::ArchiveProblem::NoEndRecord: return false;
    case zip_directory::ArchiveProblem::RecordUnreadable:
      platform::log(platform::LogLevel::Warning, "GVZipFile", "central directory unreadable");
      return false;
    case zip_directory::ArchiveProblem::OverlappingEntries:
      platform::log(platform::LogLevel::Warning, "GVZipFile", "entries share bytes; archive refused");
      return false;
  }
  // An archive without entries succeeds before the folder is looked at, even when the directory
  // name is empty.
  if (entries.entries.empty()) return true;
  if (directory.empty()) return false;
  // The work below is done relative to this descriptor, so it stays in the same folder even if the
  // path is renamed meanwhile.
  const int folderFd = ::open(std::string(directory).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) return false;
  removeStaleStagingAt(folderFd);
  const std::string stagingName = newStagingName();
  int stagingFd = -1;
  if (::mkdirat(folderFd, stagingName.c_str(), 0700) == 0) {
    stagingFd = ::openat(folderFd, stagingName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
  // From here on each return goes through finish(), which closes both descriptors and removes the
  // staging folder with whatever was not renamed out of it.
  const auto finish = [&](bool result) {
    if (stagingFd >= 0) ::close(stagingFd);
    removeStagingAt(folderFd, stagingName);
    ::close(folderFd);
    return result;
  };
  if (stagingFd < 0 || !continueAfter(Step::StagingCreated)) return finish(false);

  uint64_t compressedBytes = 0;
  for (const zip_directory::Entry& entry : entries.entries) compressedBytes += entry.central.compressedSize;
  int threads = 1;
  if (compressedBytes >= kThreadedArchiveBytes) {
    // At least two entries per thread: 5 entries allow 2 threads, and a single entry gives 0,
    // which the next step raises to 1.
    threads = std::min({maxThreads_, usableProcessors(), static_cast<int>(entries.entries.size() / 2)});
  }
  threads = std::max(1, threads);
  // One char per entry rather than vector<bool>, whose packed bits would make threads that set
  // neighbouring flags write to the same byte.
  std::vector<char> staged(entries.entries.size(), 0);
  stageEntries(archive, entries.entries, stagingFd, threads, staged);

  // Each output name once, in the order of its first entry, with the staged file of its last
  // good entry: a later entry of a name replaces an earlier one.
  struct Placement {
    std::string name;
    std::string staged;
  };
  std::vector<Placement> placements;
  bool allWritten = true;
  for (size_t index = 0; index < entries.entries.size(); ++index) {
    const zip_directory::Entry& entry = entries.entries[index];
    if (!staged[index]) {
      allWritten = false;
      continue;
    }
    // The dereference relies on stageEntries(), which sets the flag only for entries whose name
    // gave an output name.
    const std::string name = *outputNameForEntry(entry.name);
    const std::string stagedName = std::to_string(index);
    auto placed = std::find_if(placements.begin(), placements.end(), [&](const Placement& p) { return p.name == name; });
    if (placed == placements.end()) {
      placements.push_back({name, stagedName});
    } else {
      ::unlinkat(stagingFd, placed->staged.c_str(), 0);
      // If entries 0 and 2 both land on "city.dat", staged file "0" is deleted and the placement
      // points to "2". Had entry 2 failed, it would have been skipped above and "0" kept.
      placed->staged = stagedName;
    }
  }
  if (placements.empty()) return finish(allWritten);

  // One sync for every staged file: nothing is renamed into place before all of it is on the disk.
  // The file system's sync also reports write errors of other files on it; then each staged file
  // is synced on its own, and only its own errors count.
  if (::syncfs(stagingFd) != 0) {
    for (const Placement& placement : placements) {
      const int fd = ::openat(stagingFd, placement.staged.c_str(), O_RDONLY | O_CLOEXEC);
      const bool synced = fd >= 0 && ::fsync(fd) == 0;
      // Saved at once, because close() may overwrite errno before it is logged.
      const int syncError = errno;
      if (fd >= 0) ::close(fd);
      if (!synced) {
        platform::logf(platform::LogLevel::Warning, "GVZipFile", "cannot flush the extracted files (errno %d)", syncError);
        return finish(false);
      }
    }
  }
  if (!continueAfter(Step::StagingSynced)) return finish(false);
  // Each rename is atomic on its own. Replacing a file frees the old one's blocks, the slow part
  // of a rename over a large file: the threads that inflated the entries share that as well.
  std::atomic<size_t> next{0};
  std::atomic<bool> allPlaced{true}, stopped{false};
  const auto place = [&] {
    // next++ hands each placement to one thread. Output names are unique in the list, so two
    // threads never rename onto the same file.
    for (size_t index = next++; index < placements.size() && !stopped; index = next++) {
      const Placement& placement = placements[index];
      // A file that is replaced keeps its permissions.
      struct stat existing {};
      if (::fstatat(folderFd, placement.name.c_str(), &existing, 0) == 0 && S_ISREG(existing.st_mode)) {
        ::fchmodat(stagingFd, placement.staged.c_str(), existing.st_mode & 07777, 0);
      }
      if (::renameat(stagingFd, placement.staged.c_str(), folderFd, placement.name.c_str()) != 0) {
        // A failed rename makes the final result false but does not keep the other files from
        // being placed.
        allPlaced = false;
        continue;
      }
      if (!continueAfter(Step::Renamed)) stopped = true;
    }
  };
  {
    std::vector<std::thread> helpers;
    // Counts from 1 because the calling thread does a share of the work itself.
    for (int i = 1; i < threads; ++i) helpers.emplace_back(place);
    place();
    for (std::thread& helper : helpers) helper.join();
  }
  // Files renamed before the stop keep their new content; only those still in staging are removed.
  if (stopped) return finish(false);
  if (!allPlaced) allWritten = false;
  // The renames change the folder, not the files' data, so the folder needs a sync of its own to
  // make them last.
  if (::fsync(folderFd) != 0) {
    platform::logf(platform::LogLevel::Warning, "GVZipFile", "cannot flush the extraction folder (errno %d)", errno);
    return finish(false);
  }
  if (!continueAfter(Step::FolderSynced)) return finish(false);
  return finish(allWritten);
}

void GVZipFile::stageEntries(const zip_directory::ArchiveSource& archive,
                             const std::vector<zip_directory::Entry>& entries, int stagingFd, int threads,
                             std::vector<char>& staged) {
  // Entries are handed out one by one, so a thread that got small entries goes on to the next
  // while another is busy with a large one.
  std::atomic<size_t> next{0};
  const auto work = [&] {
    // Allocated once per thread and reused for each entry it takes.
    Buffers buffers{std::vector<uint8_t>(kChunkBytes), std::vector<uint8_t>(kChunkBytes)};
    for (size_t index = next++; index < entries.size(); index = next++) {
      const zip_directory::Entry& entry = entries[index];
      const std::string stagedName = std::to_string(index);
      // Only deflated entries are read; a stored entry or a folder would otherwise be taken for
      // deflate data.
      const bool ok = entry.problem == zip_directory::EntryProblem::None && outputNameForEntry(entry.name) &&
                      entry.central.compressionMethod == kZipMethodDeflated && entry.central.compressedSize != 0 &&
                      stageEntry(archive, entry, stagingFd, stagedName, buffers);
      // Removes what a failed entry had written so far; when it never got a file, the unlink
      // simply fails.
      if (!ok) ::unlinkat(stagingFd, stagedName.c_str(), 0);
      staged[index] = ok;
    }
  };
  std::vector<std::thread> helpers;
  for (int i = 1; i < threads; ++i) helpers.emplace_back(work);
  work();
  // The joins also make the flags written by the helpers visible to the caller, which reads them
  // without a lock.
  for (std::thread& helper : helpers) helper.join();
}

bool GVZipFile::stageEntry(const zip_directory::ArchiveSource& archive, const zip_directory::Entry& entry,
                           int stagingFd, const std::string& stagedName, Buffers& buffers) {
  // O_EXCL insists on a new file. The mode 0666, less the umask, is what a file keeps when it
  // replaces nothing.
  const int fd = ::openat(stagingFd, stagedName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  // Closes the file on the early returns; the success path closes it by hand to see the result and
  // sets fd to -1 so that it is not closed twice.
  struct Closer {
    int fd;
    ~Closer() {
      if (fd >= 0) ::close(fd);
    }
  } closer{fd};
  // Deflate data in a ZIP has no zlib or gzip header around it, hence the raw format.
  ZlibStream inflater = ZlibStream::inflater(ZlibFormat::Raw);
  if (!inflater.ok()) return false;

  const uint32_t expectedSize = entry.central.uncompressedSize;
  uint64_t offset = entry.dataOffset;
  uint64_t left = entry.central.compressedSize;
  uint32_t crc = 0;
  uint64_t produced = 0;
  std::span<const uint8_t> input;
  ZlibResult status = ZlibResult::More;
  while (status != ZlibResult::End) {
    if (input.empty() && left > 0) {
      // Refills only once the last piece is used up: 600 KiB of compressed data arrive as 256, 256
      // and 88 KiB.
      const size_t piece = size_t(std::min<uint64_t>(left, buffers.input.size()));
      if (!archive.readAt(offset, std::span<uint8_t>(buffers.input.data(), piece))) return false;
      input = std::span<const uint8_t>(buffers.input.data(), piece);
      offset += piece;
      left -= piece;
    }
    std::span<uint8_t> room(buffers.output);
    status = inflater.process(input, room);
    if (status == ZlibResult::Error) return false;
    const size_t got = buffers.output.size() - room.size();
    // Room was left with nothing more to read: the entry's data ran out before its deflate
    // stream ended (or the stream stopped moving).
    if (status == ZlibResult::More && !room.empty() && (left == 0 || !input.empty())) return false;
    produced += got;
    // The addition returns the total over all threads, so the cap holds for the archive as a
    // whole. It is tested before the write, which keeps the excess bytes off the disk.
    const uint64_t total = totalOutputBytes_ += got;
    if (produced > expectedSize || total > maxTotalOutputBytes_) {
      platform::logf(platform::LogLevel::Warning, "GVZipFile", "entry larger than declared or over the output cap");
      return false;
    }
    crc = crc32Update(crc, {buffers.output.data(), got});
    // A round may consume input without producing output; nothing is written and the hook is not
    // called then.
    if (got > 0) {
      if (!writeAll(fd, buffers.output.data(), got)) return false;
      if (!continueAfter(Step::PartWritten)) return false;
    }
  }
  // The loop has refused too much output; this catches a stream that ended early or has the right
  // length but wrong bytes.
  if (produced != expectedSize || crc != entry.central.crc32) return false;
  // Start writing the entry to the disk now, without waiting: the one sync at the end then finds
  // most of the bytes already there.
  ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  // Some file systems report a delayed write error only at close, so a failure here fails the
  // entry.
  if (::close(closer.fd) != 0) {
    closer.fd = -1;
    return false;
  }
  closer.fd = -1;
  return continueAfter(Step::EntryStaged);
}
