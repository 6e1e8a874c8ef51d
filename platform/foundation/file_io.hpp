#pragma once
// Reading and writing whole files, with writes that are atomic: a reader (or the next start after
// a crash) sees the old file or the new one, never a mix, and no temporary file is left behind.
//
// Any thread; the failure hook is process-wide and meant for tests only.
#include <filesystem>
#include <functional>

#include "platform/foundation/data.hpp"
#include "platform/foundation/error.hpp"

namespace platform {

Result<Data> readFile(const std::filesystem::path& path);

// Writes bytes to a temporary file in the destination's folder, flushes it to the disk, renames it
// over the destination and flushes the folder, through ReplacingFileWriter (which streams). An
// existing file keeps its permissions. On any failure the destination is left as it was and the
// temporary is removed; temporaries that killed writers left for this destination are removed.
Status writeFileAtomically(const std::filesystem::path& path, ByteView bytes);
inline Status writeFileAtomically(const std::filesystem::path& path, std::string_view text) {
  return writeFileAtomically(path, ByteView(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

// Removes a file, or a folder with everything in it. A missing item is an error (code ENOENT).
Status removeItem(const std::filesystem::path& path);

// Creates a folder and any missing parents; an existing folder is success.
Status createDirectory(const std::filesystem::path& path);

bool fileExists(const std::filesystem::path& path);

// Renames a whole file over the destination (same file system) and flushes the destination's
// folder, so the rename survives a power cut. On failure the destination is as it was.
Status moveFileDurably(const std::filesystem::path& source, const std::filesystem::path& destination);

// The steps of an atomic write (and of every ReplacingFileWriter) at which a test may stop it.
enum class AtomicWriteStep {
  TemporaryCreated,  // the temporary exists, nothing written yet
  PartWritten,       // one write's bytes are in the temporary (once per write call)
  TemporaryWritten,  // every byte is in the temporary, not yet flushed
  TemporarySynced,   // the temporary is on the disk, the destination not yet replaced
  TemporaryNamed,    // the temporary has its name beside the destination, not yet renamed
  Renamed,           // the destination is replaced, its folder not yet flushed
};

// Called at each step of every atomic write; returning false makes the write fail there as an
// I/O error would (the write then cleans up). A hook may also end the process to simulate a
// crash. Pass an empty function to remove it.
using AtomicWriteHook = std::function<bool(AtomicWriteStep step, const std::filesystem::path& destination)>;
void setAtomicWriteHookForTesting(AtomicWriteHook hook);

}  // namespace platform
