/*
 * Keeps one JSON dictionary on disk at a path the caller chooses; the default location is built
 * separately and used only if passed in. The reader gives the same empty result for a missing, an
 * unreadable and a damaged file, so callers can't tell them apart, but only a damaged file is
 * moved away. The functions share nothing in memory, just the file itself.
 */
#include "app/shell/startup_archive.hpp"

#include <cerrno>
#include <string>

#include "core/gv_file_manager.hpp"
#include "core/gv_json_serialization.hpp"
#include "platform/foundation/file_io.hpp"
#include "platform/foundation/log.hpp"

namespace {

// Appends the suffix to the whole file name, so "startup2.dat" becomes "startup2.dat.damaged". A
// failed move is only logged; the damaged file then stays and is met again at the next read.
void setAside(const std::filesystem::path& path, std::string_view why) {
  std::filesystem::path aside = path;
  aside += kDamagedArchiveSuffix;
  const platform::Status moved = platform::moveFileDurably(path, aside);
  platform::log(platform::LogLevel::Error, "shell",
                std::string(path.filename().string()) + " " + std::string(why) +
                    (moved.ok() ? "; set aside as " + aside.filename().string() + ", starting with the defaults"
                                : "; could not be set aside (" + moved.error().description + ")"));
}

}  // namespace

std::filesystem::path startupArchivePath() {
  return std::filesystem::path(GVFileManager::defaultManager()->userDirectory()) / kStartupArchiveName;
}

std::optional<platform::Value> readStartupArchive(const std::filesystem::path& path) {
  if (!platform::fileExists(path)) return std::nullopt;
  platform::Result<platform::Data> bytes = platform::readFile(path);
  // A failed read says nothing about the content, so the file is left in place.
  if (!bytes.ok()) {
    platform::log(platform::LogLevel::Error, "shell",
                  path.filename().string() + " cannot be read: " + bytes.error().description);
    return std::nullopt;
  }
  // The view borrows the buffer of `bytes`, which must outlive the parsing.
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  std::optional<platform::Value> object = GVJSONSerialization::objectWithString(text);
  if (!object || !object->isDictionary()) {
    // Text such as [1,2] parses but is no dictionary, hence the two reasons.
    setAside(path, object ? "holds JSON that is not an object" : "is not JSON text");
    return std::nullopt;
  }
  return object;
}

platform::Status writeStartupArchive(const std::filesystem::path& path, const platform::Value& dictionary) {
  std::optional<std::string> text = GVJSONSerialization::stringWithObject(dictionary);
  // Checked before the file is touched, so a refused value leaves the previous archive as it was.
  if (!text || !dictionary.isDictionary()) {
    return platform::Error{"shell", EINVAL, "the archive is not a dictionary with a JSON form", platform::Value()};
  }
  return platform::writeFileAtomically(path, std::string_view(*text));
}
