/*
 * Stores messages as lines in one text file per number and ranks the files by a write counter kept
 * in memory. SmsInbox::deliver checks the input, takes the lock, loads the ranking on first use,
 * makes room for a new number and then rewrites the whole file. Reading goes back to the file
 * under the same lock, so the files hold the messages and the map holds only their order.
 */
#include "service/sms_inbox.hpp"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "platform/foundation/file_io.hpp"

namespace {

// A lone "+" leaves zero digits and fails. As the number becomes a file name, allowing digits
// alone keeps path separators and dots out of it.
bool isInboxNumber(const std::string& phone) {
  const size_t digits = phone.size() - (!phone.empty() && phone[0] == '+' ? 1 : 0);
  return digits >= 1 && digits <= 20 &&
         std::all_of(phone.end() - static_cast<std::ptrdiff_t>(digits), phone.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// A missing or unreadable file gives no lines, which is how a new number starts.
std::vector<std::string> lines(const std::filesystem::path& file) {
  std::vector<std::string> result;
  const auto bytes = platform::readFile(file);
  if (!bytes.ok()) return result;
  std::istringstream in(std::string(bytes.value().begin(), bytes.value().end()));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) result.push_back(line);
  }
  return result;
}

}  // namespace

// The caller holds the mutex. The flag is set first, so a failed listing isn't tried again.
void SmsInbox::index() {
  if (indexed_) return;
  indexed_ = true;
  std::vector<std::pair<std::filesystem::file_time_type, std::string>> files;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder_, error), end; !error && entry != end; entry.increment(error)) {
    if (entry->path().extension() != ".txt") continue;
    std::error_code timeError;
    files.emplace_back(entry->last_write_time(timeError), entry->path().filename().string());
  }
  // Sorts by time, then by name for equal times. Files left from before get ranks 1 to n, and
  // later writes count on from there.
  std::sort(files.begin(), files.end());
  for (const auto& [time, name] : files) lastWritten_[name] = ++writes_;
}

// Needs the mutex and a non-empty map. The entry goes even if the file can't be removed, so the
// caller's loop ends.
void SmsInbox::dropOldest() {
  const auto oldest = std::min_element(lastWritten_.begin(), lastWritten_.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
  std::error_code error;
  std::filesystem::remove(folder_ / oldest->first, error);
  lastWritten_.erase(oldest);
}

std::optional<std::filesystem::path> SmsInbox::inboxFile(const std::string& phone) const {
  if (!isInboxNumber(phone)) return std::nullopt;
  return folder_ / (phone + ".txt");
}

bool SmsInbox::deliver(const std::string& phone, const std::string& text, double unixSeconds) {
  const auto file = inboxFile(phone);
  // A line break would split one message into two lines of the file.
  if (!file || text.find('\n') != std::string::npos) return false;
  std::lock_guard lock(mutex_);
  std::error_code error;
  std::filesystem::create_directories(folder_, error);
  index();
  const std::string name = file->filename().string();
  // Only a number without a file makes room; a known one replaces its own.
  if (!lastWritten_.count(name)) {
    while (!lastWritten_.empty() && lastWritten_.size() >= maximumPhones_) dropOldest();
  }
  std::vector<std::string> kept = lines(*file);
  char time[32];
  std::snprintf(time, sizeof time, "%lld", static_cast<long long>(unixSeconds));
  kept.push_back(std::string(time) + " " + text);
  // With 20 lines stored, the new one makes 21 and the first is dropped.
  if (kept.size() > kMaximumMessages) kept.erase(kept.begin(), kept.end() - kMaximumMessages);
  std::string content;
  for (const std::string& line : kept) content += line + "\n";
  if (!platform::writeFileAtomically(*file, content).ok()) return false;
  // Ranked only after the write succeeded.
  lastWritten_[name] = ++writes_;
  return true;
}

std::vector<std::string> SmsInbox::messages(const std::string& phone) const {
  std::vector<std::string> result;
  const auto file = inboxFile(phone);
  if (!file) return result;
  std::lock_guard lock(mutex_);
  for (const std::string& line : lines(*file)) {
    // Cuts at the first space only, so spaces within the text survive.
    const size_t space = line.find(' ');
    result.push_back(space == std::string::npos ? line : line.substr(space + 1));
  }
  return result;
}
