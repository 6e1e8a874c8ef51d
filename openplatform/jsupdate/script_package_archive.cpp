/*
 * Turns a zip into a map of checked files in memory, then writes that map to a new folder as a
 * separate step. read() takes the entries one by one and gives up at the first that breaks a rule,
 * so a caller gets the complete contents or an error. write() does not repeat the name checks and
 * relies on contents that came from read().
 */
#include "openplatform/jsupdate/script_package_archive.hpp"

#include "core/base/zlib_stream.hpp"
#include "core/zip_directory.hpp"
#include "platform/foundation/file_io.hpp"

namespace script_package {
namespace {

constexpr uint16_t kZipMethodStored = 0;

platform::Error refusal(std::string reason) { return platform::Error{std::string(kErrorDomain), 1, std::move(reason), {}}; }

bool isPlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (c == '/' || c == '\\' || c == '\0' || c == ':') return false;
  }
  return true;
}

}  // namespace

platform::Result<Contents> read(std::span<const uint8_t> archive) {
  const zip_directory::Directory directory = zip_directory::read(archive);
  if (directory.problem != zip_directory::ArchiveProblem::None) return refusal("not a readable zip archive");
  if (directory.entries.size() > kMaxEntries) return refusal("too many entries");
  Contents contents;
  bool sawConfig = false;
  uint64_t total = 0;
  for (const zip_directory::Entry& entry : directory.entries) {
    if (entry.problem != zip_directory::EntryProblem::None) return refusal("an entry is damaged, encrypted or a link");
    const std::string_view name = entry.name;
    if (name == "js/") continue;
    std::string scriptName;
    // Names are matched whole. For "js/a/b.js" the part after "js/" is "a/b.js", whose slash
    // refuses it; "js/../x" fails the same way.
    if (name == "config.json") {
      // A flag is used rather than a look at contents.config, because an empty config.json would
      // leave that empty too.
      if (sawConfig) return refusal("config.json twice");
    } else if (name.starts_with("js/") && isPlainName(name.substr(3))) {
      scriptName = std::string(name.substr(3));
      if (contents.scripts.count(scriptName)) return refusal("a file twice");
    } else {
      return refusal("an entry outside config.json and js/: " + std::string(name));
    }
    const _CENTRAL_DIRECTORY_RECORD& central = entry.central;
    // Declared sizes are added up before unpacking, so an archive over the limit is refused before
    // the entry that crosses it takes any memory. The limit is 16 × 1,048,576 = 16,777,216 bytes,
    // and a total of exactly that passes.
    total += central.uncompressedSize;
    if (total > kMaxTotalBytes) return refusal("unpacks larger than a script package may");
    platform::Data bytes;
    if (central.compressionMethod == kZipMethodStored) {
      bytes.assign(entry.data.begin(), entry.data.end());
    } else if (central.compressionMethod == kZipMethodDeflated) {
      // The declared size, already counted in the total, also bounds the output, so an entry
      // cannot declare little and unpack to much.
      auto inflated = inflateAll(entry.data, ZlibFormat::Raw, central.uncompressedSize);
      if (!inflated) return refusal("an entry does not unpack within its declared size");
      bytes = std::move(*inflated);
    } else {
      return refusal("an entry packed with an unknown method");
    }
    // For a stored entry this is the first comparison of its real length with the declared one.
    if (bytes.size() != central.uncompressedSize || crc32Update(0, bytes) != central.crc32) {
      return refusal("an entry does not match its size or checksum");
    }
    // An empty scriptName can only mean config.json, since isPlainName() refuses an empty name
    // after "js/".
    if (scriptName.empty()) {
      contents.config = std::move(bytes);
      sawConfig = true;
    } else {
      contents.scripts.emplace(std::move(scriptName), std::move(bytes));
    }
  }
  if (!sawConfig) return refusal("no config.json");
  if (contents.scripts.empty()) return refusal("no js folder");
  return contents;
}

platform::Status write(const Contents& contents, const std::filesystem::path& folder) {
  // An existing folder could hold files of another package, which would end up mixed with this
  // one.
  if (platform::fileExists(folder)) return refusal("unpack folder exists already");
  if (auto status = platform::createDirectory(folder / "js"); !status.ok()) return status;
  if (auto status = platform::writeFileAtomically(folder / "config.json", platform::ByteView(contents.config));
      !status.ok()) {
    return status;
  }
  for (const auto& [name, bytes] : contents.scripts) {
    // The first failure returns with the earlier files still on disk, so the folder may be
    // incomplete.
    if (auto status = platform::writeFileAtomically(folder / "js" / name, platform::ByteView(bytes)); !status.ok()) {
      return status;
    }
  }
  return {};
}

}  // namespace script_package
