/*
 * Creates temporary folders, reads and writes whole files as byte vectors, and runs shell commands
 * for the core tests. Commands go through a pipe to the shell, and their exit status decides
 * whether the caller gets the output or nothing. The tool check is built on the same path, with
 * the name quoted before it reaches the shell.
 */
#include "test_support.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <sys/wait.h>

namespace core_test {

TemporaryFolder::TemporaryFolder() {
  // mkdtemp overwrites the six X's in this buffer, so it has to be a writable string, and path_ is
  // taken from it only after the call.
  std::string pattern = (std::filesystem::temp_directory_path() / "core-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
  // With the error code, a failed removal is ignored; an exception leaving a destructor would end
  // the test program.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::vector<uint8_t> readFile(const std::filesystem::path& path) {
  // A file that cannot be opened gives an empty vector, the same as an empty file.
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void writeFile(const std::filesystem::path& path, const std::string& text) { writeFile(path, bytesOf(text)); }

std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

bool hasTool(const std::string& name) {
  return runCommand("command -v " + shellQuote(name) + " >/dev/null 2>&1").has_value();
}

std::optional<std::string> runCommand(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string output;
  std::array<char, 4096> buffer{};
  size_t got = 0;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), got);
  const int status = ::pclose(pipe);
  // pclose returns a wait status, not the exit code. A command ended by a signal has no exit code
  // and counts as failed.
  if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return output;
}

std::string shellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one added
    // and a new one opened: a'b becomes 'a'\''b'.
    if (c == '\'') quoted += "'\\''";
    else quoted += c;
  }
  return quoted + "'";
}

std::vector<std::pair<std::string, std::vector<uint8_t>>> filesIn(const std::filesystem::path& folder) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file()) files.emplace_back(entry.path().filename().string(), readFile(entry.path()));
  }
  // Directory iteration has no fixed order; sorting by name lets callers compare whole lists.
  std::sort(files.begin(), files.end());
  return files;
}

std::filesystem::path sourceDir() {
  // The environment variable wins over the path compiled in, so a built test can be pointed at
  // another source tree.
  const char* fromEnvironment = std::getenv("VURN_SOURCE_DIR");
  return fromEnvironment != nullptr ? fromEnvironment : VURN_SOURCE_DIR;
}

}  // namespace core_test
