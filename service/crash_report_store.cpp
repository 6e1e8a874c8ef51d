/*
 * Turns one uploaded body into a file per crash report, then trims the folder. store parses the
 * whole body before it touches the disk, takes the mutex, writes the reports one after another and
 * deletes from the front of the sorted list that reports gives.
 */
#include "service/crash_report_store.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>

#include "analytics/crash/exception_upload_records.hpp"
#include "platform/foundation/file_io.hpp"

namespace fs = std::filesystem;

// Takes no lock: store calls it while holding mutex_, so locking here would deadlock.
std::vector<fs::path> CrashReportStore::reports() const {
  std::vector<fs::path> found;
  std::error_code error;
  for (fs::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.starts_with(kFilePrefix) && name.ends_with(kFileSuffix)) found.push_back(it->path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::optional<std::string> CrashReportStore::store(platform::ByteView body, int64_t unixMilliseconds) {
  std::vector<exceptionupload::ExceptionUpload> received;
  try {
    common::InStream in(reinterpret_cast<const char*>(body.data()), body.size());
    received = exceptionupload::readUploadBody(in);
  } catch (const std::exception& exception) {
    return std::string("not a crash upload: ") + exception.what();
  }
  std::lock_guard lock(mutex_);
  std::error_code error;
  fs::create_directories(folder_, error);
  for (const auto& report : received) {
    common::OutStream out;
    report.writeTo(out);
    const std::vector<char> bytes = out.release();
    char name[96];
    // The zero-padded time makes name order follow time, which the trimming relies on: time
    // 1700000000000 and sequence 7 give crash-1700000000000-000007.report.
    std::snprintf(name, sizeof name, "%s%013lld-%06llu%s", kFilePrefix, static_cast<long long>(unixMilliseconds),
                  static_cast<unsigned long long>(++sequence_ % 1000000), kFileSuffix);
    const auto written = platform::writeFileAtomically(
        folder_ / name, platform::ByteView(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    if (!written.ok()) return "crash report not stored: " + written.error().description;
  }
  auto kept = reports();
  // The size test comes first because the unsigned subtraction would wrap below the limit; with
  // 203 files, indexes 0 to 2 go.
  for (size_t i = 0; kept.size() > kMaximumReports && i < kept.size() - kMaximumReports; ++i) fs::remove(kept[i], error);
  return std::nullopt;
}
