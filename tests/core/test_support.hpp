#pragma once
// Helpers shared by the core tests: temporary folders, files, and the optional outside tools
// (python3, zip, unzip, gzip) that check our formats independently.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace core_test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

std::vector<uint8_t> readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
void writeFile(const std::filesystem::path& path, const std::string& text);
std::vector<uint8_t> bytesOf(const std::string& text);

// Whether a program is on the PATH.
bool hasTool(const std::string& name);
// Runs a shell command; its standard output, or nothing when it exits non-zero.
std::optional<std::string> runCommand(const std::string& command);
// Quotes a path or argument for the shell.
std::string shellQuote(const std::string& text);

// The regular files directly in a folder, by name, with their contents.
std::vector<std::pair<std::string, std::vector<uint8_t>>> filesIn(const std::filesystem::path& folder);

std::filesystem::path sourceDir();

}  // namespace core_test
