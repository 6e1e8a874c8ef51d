/*
 * Sends one-time codes by text message and checks the answers. sendCode() stores a pending code
 * under phone and client; verify() consumes it and records a verification under the phone, which
 * isVerified() looks up. Separate hourly tallies by number and by client hold sendCode() back. The
 * caller supplies the time in seconds, and isVerified() reads no clock, so verifications age out
 * through expire().
 */
#include "service/taxi_phone_verification.hpp"

#include <algorithm>

#include "service/sms_inbox.hpp"

namespace {

constexpr double kHour = 3600;
const std::string kFailed = "验证失败，请重试";

// Removes the entry that `older` ranks first, when the table has no room for a new key.
template <class Map, class Older>
void makeRoom(Map& table, size_t entries, Older older) {
  // Called just for keys the table lacks: replacing an entry needs no room and must not cost
  // another key its place. The empty test keeps erase() from getting end() when `entries` is 0.
  if (table.empty() || table.size() < entries) return;
  table.erase(std::min_element(table.begin(), table.end(), older));
}

}  // namespace

size_t TaxiPhoneVerification::HourlyCount::count(const std::string& key, double now) const {
  const auto found = times_.find(key);
  if (found == times_.end()) return 0;
  // Old times can linger until expire() runs, so the hour is tested here too; a time exactly 3600
  // seconds old no longer counts.
  return static_cast<size_t>(std::count_if(found->second.begin(), found->second.end(),
                                           [now](double at) { return now - at < kHour; }));
}

void TaxiPhoneVerification::HourlyCount::record(const std::string& key, double now) {
  if (!times_.count(key)) {
    // The key whose latest code is the oldest: a flood's own keys are the newest.
    makeRoom(times_, entries_, [](const auto& a, const auto& b) { return a.second.back() < b.second.back(); });
  }
  // Room is made before this line creates the key, so the comparison above never calls back() on
  // an empty deque.
  times_[key].push_back(now);
}

void TaxiPhoneVerification::HourlyCount::expire(double now) {
  for (auto entry = times_.begin(); entry != times_.end();) {
    auto& times = entry->second;
    while (!times.empty() && now - times.front() >= kHour) times.pop_front();
    // A key goes with its last time, which keeps the deques non-empty for record().
    entry = times.empty() ? times_.erase(entry) : std::next(entry);
  }
}

// The hourly tallies take their size from limits_, so limits_ must stay declared before them in
// the class.
TaxiPhoneVerification::TaxiPhoneVerification(std::shared_ptr<SmsInbox> inbox, std::optional<uint64_t> seed,
                                             Limits limits)
    : inbox_(std::move(inbox)), generator_(seed ? *seed : std::random_device{}()), limits_(limits) {}

bool TaxiPhoneVerification::isPhoneNumber(const std::string& phone) {
  // The app lets "+" or "00" lead an international number.
  const size_t digits = phone.size() - (!phone.empty() && phone[0] == '+' ? 1 : 0);
  // The plus sign is not counted: "+" alone has 0 digits and is refused, while "+" with 20 digits
  // passes.
  return digits >= 1 && digits <= 20 &&
         std::all_of(phone.end() - static_cast<std::ptrdiff_t>(digits), phone.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

std::string TaxiPhoneVerification::messageFor(const std::string& code) {
  return "【Corvath地图】您的打车验证码是" + code + "，10分钟内有效。";
}

std::string TaxiPhoneVerification::nextCode() {
  std::string code;
  for (size_t i = 0; i < kCodeDigits; ++i) code += static_cast<char>('0' + generator_() % 10);
  return code;
}

TaxiPhoneVerification::Outcome TaxiPhoneVerification::sendCode(const std::string& phone, const std::string& client,
                                                               double now) {
  if (!isPhoneNumber(phone)) return {kBadNumber, "请输入有效的手机号码"};
  if (client.empty()) return {kNoClient, "无法识别的设备"};
  if (codesToNumber_.count(phone, now) >= limits_.codesPerNumberPerHour ||
      codesByClient_.count(client, now) >= limits_.codesPerClientPerHour) {
    return {kTooManyCodes, "验证码请求过于频繁，请稍后重试"};
  }
  const std::string code = nextCode();
  // Delivery comes before the bookkeeping, so a failed message uses up no hourly allowance and
  // leaves an earlier pending code usable.
  if (!inbox_ || !inbox_->deliver(phone, messageFor(code), now)) return {kNotDelivered, "短信发送失败，请稍后重试"};
  codesToNumber_.record(phone, now);
  codesByClient_.record(client, now);
  const std::pair key{phone, client};
  if (!pending_.count(key)) {
    makeRoom(pending_, limits_.phones, [](const auto& a, const auto& b) { return a.second.sentAt < b.second.sentAt; });
  }
  pending_[key] = {code, now, 0};
  return {};
}

TaxiPhoneVerification::Outcome TaxiPhoneVerification::verify(const std::string& phone, const std::string& code,
                                                             const std::string& client, double now) {
  const auto pending = pending_.find({phone, client});
  if (pending == pending_.end()) return {kNoCode, kFailed};
  // At exactly 600 seconds the code is still good.
  if (now - pending->second.sentAt > kCodeSeconds) {
    pending_.erase(pending);
    return {kExpired, kFailed};
  }
  if (pending->second.code != code) {
    // Four wrong answers give kWrongCode; the fifth deletes the code, and after that even the
    // right one gets kNoCode.
    if (++pending->second.wrongTries >= kMaximumTries) {
      pending_.erase(pending);
      return {kTooManyTries, kFailed};
    }
    return {kWrongCode, kFailed};
  }
  pending_.erase(pending);
  if (!verified_.count(phone)) {
    makeRoom(verified_, limits_.phones, [](const auto& a, const auto& b) { return a.second.at < b.second.at; });
  }
  verified_[phone] = {client, now};
  return {};
}

bool TaxiPhoneVerification::isVerified(const std::string& phone, const std::string& client) const {
  const auto found = verified_.find(phone);
  return found != verified_.end() && !client.empty() && found->second.client == client;
}

// An answer after 700 seconds gets kExpired; once this has run at more than 1200 seconds, it gets
// kNoCode.
void TaxiPhoneVerification::expire(double now) {
  // Kept past their time for a while, so that a late answer says "expired" rather than "none".
  std::erase_if(pending_, [now](const auto& code) { return now - code.second.sentAt > 2 * kCodeSeconds; });
  std::erase_if(verified_, [now](const auto& phone) { return now - phone.second.at > kVerifiedSeconds; });
  codesToNumber_.expire(now);
  codesByClient_.expire(now);
}
