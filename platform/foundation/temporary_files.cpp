#include "platform/foundation/temporary_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

namespace platform::detail {
namespace {

constexpr std::string_view kTemporaryMarker = ".tmp-";
// Process start times are known to a clock tick, the boot time only to the second: a temporary
// counts as older than its process only by more than this.
constexpr double kStartTimeSlackSeconds = 2.0;

std::optional<long> parseNumber(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  long value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() || value < 0) return std::nullopt;
  return value;
}

// The writer's process id when `entry` is a temporary of the destination.
std::optional<pid_t> writerOf(std::string_view entry, std::string_view destinationName) {
  if (entry.size() < 1 + destinationName.size() + kTemporaryMarker.size() || entry[0] != '.') return std::nullopt;
  entry.remove_prefix(1);
  if (entry.substr(0, destinationName.size()) != destinationName) return std::nullopt;
  entry.remove_prefix(destinationName.size());
  if (entry.substr(0, kTemporaryMarker.size()) != kTemporaryMarker) return std::nullopt;
  entry.remove_prefix(kTemporaryMarker.size());
  const size_t dash = entry.find('-');
  if (dash == std::string_view::npos || !parseNumber(entry.substr(dash + 1))) return std::nullopt;
  const auto pid = parseNumber(entry.substr(0, dash));
  if (!pid || *pid <= 0) return std::nullopt;
  return static_cast<pid_t>(*pid);
}

std::optional<double> bootTimeSeconds() {
  std::ifstream stat("/proc/stat");
  std::string line;
  while (std::getline(stat, line)) {
    if (line.rfind("btime ", 0) == 0) {
      if (auto seconds = parseNumber(std::string_view(line).substr(6))) return static_cast<double>(*seconds);
    }
  }
  return std::nullopt;
}

// When the process started, in seconds since 1970; nothing when it cannot be told.
std::optional<double> processStartSeconds(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The command name in parentheses may hold spaces; the fields after it do not.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  // After the name: state is field 3, starttime field 22.
  for (int index = 3; index <= 22; ++index) {
    if (!(fields >> field)) return std::nullopt;
  }
  const auto ticks = parseNumber(field);
  const auto boot = bootTimeSeconds();
  const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
  if (!ticks || !boot || ticksPerSecond <= 0) return std::nullopt;
  return *boot + static_cast<double>(*ticks) / static_cast<double>(ticksPerSecond);
}

bool writerIsGone(pid_t pid, const struct stat& info) {
  if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
  const auto started = processStartSeconds(pid);
  if (!started) return false;  // alive, as far as can be told
  const double written = static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) * 1e-9;
  return *started > written + kStartTimeSlackSeconds;
}

}  // namespace

std::string temporaryNameFor(std::string_view destinationName) {
  static std::atomic<unsigned> counter{0};
  std::string name = ".";
  name += destinationName;
  name += kTemporaryMarker;
  name += std::to_string(::getpid());
  name += '-';
  name += std::to_string(counter.fetch_add(1));
  return name;
}

void removeStaleTemporariesAt(int folderFd, std::string_view destinationName) {
  const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return;
  DIR* folder = ::fdopendir(listFd);
  if (!folder) {
    ::close(listFd);
    return;
  }
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(folder)) {
    const auto pid = writerOf(entry->d_name, destinationName);
    if (!pid) continue;
    struct stat info {};
    if (::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
    if (writerIsGone(*pid, info)) stale.emplace_back(entry->d_name);
  }
  ::closedir(folder);
  for (const std::string& name : stale) ::unlinkat(folderFd, name.c_str(), 0);
}

}  // namespace platform::detail
