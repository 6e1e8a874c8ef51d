#include "service/feedback_handler.hpp"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "platform/foundation/file_io.hpp"
#include "platform/foundation/text_encoding.hpp"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kRecordPrefix = "VURNMap_Feedback|";
constexpr std::string_view kFilePrefix = "feedback-";

bool isRecordFile(const fs::path& path) {
  const std::string name = path.filename().string();
  return name.starts_with(kFilePrefix) && path.extension() == ".txt";
}

}  // namespace

size_t FeedbackStore::countRecords() const {
  std::error_code error;
  size_t count = 0;
  for (fs::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
    if (isRecordFile(it->path())) ++count;
  }
  return count;
}

std::vector<fs::path> FeedbackStore::records() const {
  std::lock_guard lock(mutex_);
  std::vector<fs::path> found;
  std::error_code error;
  for (fs::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
    if (isRecordFile(it->path())) found.push_back(it->path());
  }
  std::sort(found.begin(), found.end());
  return found;
}

ServiceAnswer FeedbackStore::answer(const std::vector<uint8_t>& body, int64_t unixMilliseconds) {
  if (body.empty()) return ServiceAnswer::badRequest("empty feedback");
  if (body.size() > kMaximumRecordBytes) return {413, {}, {}, "feedback record too large"};
  const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
  if (!platform::decodeText(platform::ByteView(body.data(), body.size()), platform::TextEncoding::UTF8)) {
    return ServiceAnswer::badRequest("feedback is not UTF-8");
  }
  if (!text.starts_with(kRecordPrefix) || std::count(text.begin(), text.end(), '|') < long(kMinimumSeparators)) {
    return ServiceAnswer::badRequest("not a feedback record");
  }
  std::lock_guard lock(mutex_);
  std::error_code error;
  fs::create_directories(folder_, error);
  if (countRecords() >= kMaximumRecords) return {507, {}, {}, "feedback store full"};
  char name[96];
  std::snprintf(name, sizeof name, "%.*s%013lld-%06llu.txt", int(kFilePrefix.size()), kFilePrefix.data(),
                static_cast<long long>(unixMilliseconds), static_cast<unsigned long long>(++sequence_ % 1000000));
  const auto written = platform::writeFileAtomically(folder_ / name, text);
  if (!written.ok()) return ServiceAnswer::dataError("feedback not stored: " + written.error().description);
  return ServiceAnswer::ok("text/plain", {'o', 'k'});
}
