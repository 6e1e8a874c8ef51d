/*
 * Checks an uploaded feedback record and stores its bytes as a text file, within one limit per
 * sender and one for the whole folder. answer tests size, encoding and shape before it takes the
 * mutex, then derives the sender's tag, counts the files that carry it and writes. The counts come
 * from the file names alone, so the limits hold across restarts.
 */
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

// The sender of a record: its device identifier (the seventh field), or the client's address.
std::string feedbackSender(std::string_view record, const std::string& clientAddress) {
  // Passing six separators leaves the seventh field in front: "a|b|c|d|e|f|g|h" gives "g". answer
  // must have checked the number of separators first, because without a match find gives npos and
  // the step removes nothing.
  std::string_view rest = record;
  for (int field = 1; field < 7; ++field) rest.remove_prefix(rest.find('|') + 1);  // a record has eleven separators
  const std::string_view device = rest.substr(0, rest.find('|'));
  // The leading word keeps a device identifier that reads like an address from sharing that
  // address's tag.
  return device.empty() ? "address " + clientAddress : "device " + std::string(device);
}

// A file-name tag of the sender: 16 hexadecimal digits of its FNV-1a hash, so that no text of the
// client reaches a file name.
std::string feedbackSenderTag(std::string_view sender) {
  uint64_t hash = 14695981039346656037ull;
  for (const char c : sender) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  char tag[17];
  std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(hash));
  return tag;
}

}  // namespace

// The caller holds mutex_. answer cannot use records instead, as that method locks the same mutex.
FeedbackStore::Counts FeedbackStore::countRecords(std::string_view senderTag) const {
  std::error_code error;
  Counts counts;
  const std::string ending = "-" + std::string(senderTag) + ".txt";
  for (fs::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
    if (!isRecordFile(it->path())) continue;
    ++counts.all;
    if (it->path().filename().string().ends_with(ending)) ++counts.sender;
  }
  return counts;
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

ServiceAnswer FeedbackStore::answer(const std::vector<uint8_t>& body, const std::string& clientAddress,
                                    int64_t unixMilliseconds) {
  if (body.empty()) return ServiceAnswer::badRequest("empty feedback");
  if (body.size() > kMaximumRecordBytes) return {413, {}, {}, "feedback record too large"};
  const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
  // Decoding serves only as a check; the bytes are stored as they came.
  if (!platform::decodeText(platform::ByteView(body.data(), body.size()), platform::TextEncoding::UTF8)) {
    return ServiceAnswer::badRequest("feedback is not UTF-8");
  }
  if (!text.starts_with(kRecordPrefix) || std::count(text.begin(), text.end(), '|') < long(kMinimumSeparators)) {
    return ServiceAnswer::badRequest("not a feedback record");
  }
  std::lock_guard lock(mutex_);
  std::error_code error;
  fs::create_directories(folder_, error);
  const std::string tag = feedbackSenderTag(feedbackSender(text, clientAddress));
  // Counting and writing happen under one lock, so two uploads cannot both take the last free
  // place.
  const Counts counts = countRecords(tag);
  if (counts.sender >= kMaximumRecordsPerSender) return {429, {}, {}, "too many feedback records from this sender"};
  if (counts.all >= kMaximumRecords) return {507, {}, {}, "feedback store full"};
  char name[128];
  // The padded time comes first so that records can sort by name, and the tag comes last, where
  // countRecords looks for it.
  std::snprintf(name, sizeof name, "%.*s%013lld-%06llu-%s.txt", int(kFilePrefix.size()), kFilePrefix.data(),
                static_cast<long long>(unixMilliseconds), static_cast<unsigned long long>(++sequence_ % 1000000),
                tag.c_str());
  const auto written = platform::writeFileAtomically(folder_ / name, text);
  if (!written.ok()) return ServiceAnswer::dataError("feedback not stored: " + written.error().description);
  return ServiceAnswer::ok("text/plain", {'o', 'k'});
}
