/*
 * Formats a printf-style message once, prints it to stderr and appends it to a log file whose
 * handle stays open between calls. Trimming runs just before the file is opened, so the file can
 * grow past the limit while it is open.
 */
#include "share/sdk/kx/kx_api_log.hpp"

#include <sys/time.h>

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "platform/foundation/sandbox.hpp"

namespace {

constexpr uintmax_t kMaxLogBytes = 1048576;
constexpr uintmax_t kKeptBytes = 524288;
constexpr size_t kCopyChunk = 16384;

// Null means not open, which is what makes KXApiLog try to open the file.
FILE* logFile = nullptr;

struct tm localNow(int* milliseconds) {
  timeval now{};
  gettimeofday(&now, nullptr);
  struct tm parts{};
  localtime_r(&now.tv_sec, &parts);
  if (milliseconds) *milliseconds = static_cast<int>(now.tv_usec / 1000);
  return parts;
}

}  // namespace

void KXApiLogTrim(const std::filesystem::path& log) {
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(log, error);
  // The error is tested first because file_size returns the largest uintmax_t on failure, which
  // would otherwise pass as an oversized log.
  if (error || size <= kMaxLogBytes) return;
  const auto temp = log.parent_path() / "KXApiTemp.log";
  std::filesystem::remove(temp, error);
  {
    // The inner scope closes both streams, flushing the copy before the files are swapped.
    std::ifstream in(log, std::ios::binary);
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    // A log of 1500000 bytes is read from offset 975712, so the first kept line may be cut in the
    // middle.
    in.seekg(static_cast<std::streamoff>(size - kKeptBytes));
    std::vector<char> chunk(kCopyChunk);
    while (in && out) {
      in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
      // The last read is usually short and ends the loop; gcount limits the write to the bytes
      // really read.
      out.write(chunk.data(), in.gcount());
    }
  }
  if (std::filesystem::remove(log, error)) std::filesystem::rename(temp, log, error);
  else std::filesystem::remove(temp, error);
}

void KXApiLog(const char* file, int line, const char* format, ...) {
  int ms = 0;
  const struct tm t = localNow(&ms);
  char stamp[64];
  snprintf(stamp, sizeof stamp, "%.4d-%.2d-%.2d:%.2d:%.2d:%.2d:%.3d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
           t.tm_hour, t.tm_min, t.tm_sec, ms);
  std::string name = file ? std::filesystem::path(file).filename().string() : std::string();
  if (name.size() > 63) name.resize(63);
  std::string location;
  if (!name.empty()) location = name + ":" + std::to_string(line) + " ";

  va_list args;
  va_start(args, format);
  va_list copy;
  // Measuring consumes an argument list, so the first pass uses a copy and the second the
  // original.
  va_copy(copy, args);
  const int length = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string message(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  if (length > 0) vsnprintf(message.data(), message.size() + 1, format, args);
  va_end(args);

  fprintf(stderr, "%s -KXAPI- %s%s\n", stamp, location.c_str(), message.c_str());

  // Opened on the first call; a call that could not open it leaves the next one to try again.
  if (!logFile) {
    const auto log = platform::Sandbox::documentsDirectory() / "KXApi.log";
    std::error_code error;
    std::filesystem::create_directories(log.parent_path(), error);
    // Trimming comes before fopen because it replaces the file; a handle opened earlier would keep
    // writing to the removed one.
    KXApiLogTrim(log);
    logFile = fopen(log.c_str(), "a");
    if (logFile) {
      fprintf(logFile, "\n\n\n\n\n********** BEGIN LOG ON %04d-%02d-%02d %02d:%02d:%02d **********\n", t.tm_year + 1900,
              t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    }
  }
  if (!logFile) return;
  fprintf(logFile, "%s-KXAPI- %s%s\n", stamp, location.c_str(), message.c_str());
  fflush(logFile);
}

void KXApiLogResetForTesting() {
  if (logFile) fclose(logFile);
  logFile = nullptr;
}
