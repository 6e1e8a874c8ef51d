#include "service/taxi_phone_verification.hpp"

#include <algorithm>

#include "service/sms_inbox.hpp"

TaxiPhoneVerification::TaxiPhoneVerification(std::shared_ptr<SmsInbox> inbox, std::optional<uint64_t> seed)
    : inbox_(std::move(inbox)), generator_(seed ? *seed : std::random_device{}()) {}

bool TaxiPhoneVerification::isPhoneNumber(const std::string& phone) {
  // The app lets "+" or "00" lead an international number.
  const size_t digits = phone.size() - (!phone.empty() && phone[0] == '+' ? 1 : 0);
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

TaxiPhoneVerification::Outcome TaxiPhoneVerification::sendCode(const std::string& phone, double now) {
  if (!isPhoneNumber(phone)) return {kBadNumber, "手机号码有误"};
  if (!pending_.count(phone) && pending_.size() >= kMaximumPhones) return {kBusy, "服务繁忙，请稍后重试"};
  const std::string code = nextCode();
  if (!inbox_ || !inbox_->deliver(phone, messageFor(code), now)) return {kNotDelivered, "短信发送失败，请稍后重试"};
  pending_[phone] = {code, now, 0};
  return {};
}

TaxiPhoneVerification::Outcome TaxiPhoneVerification::verify(const std::string& phone, const std::string& code,
                                                             double now) {
  const auto pending = pending_.find(phone);
  if (pending == pending_.end()) return {kNoCode, "请先获取验证码"};
  if (now - pending->second.sentAt > kCodeSeconds) {
    pending_.erase(pending);
    return {kExpired, "验证码已过期，请重新获取"};
  }
  if (pending->second.code != code) {
    if (++pending->second.wrongTries >= kMaximumTries) {
      pending_.erase(pending);
      return {kTooManyTries, "验证码错误次数过多，请重新获取"};
    }
    return {kWrongCode, "验证码错误"};
  }
  if (!verified_.count(phone) && verified_.size() >= kMaximumPhones) return {kBusy, "服务繁忙，请稍后重试"};
  pending_.erase(pending);
  verified_[phone] = now;
  return {};
}

void TaxiPhoneVerification::expire(double now) {
  // Kept past their time for a while, so that a late answer says "expired" rather than "none".
  std::erase_if(pending_, [now](const auto& code) { return now - code.second.sentAt > 2 * kCodeSeconds; });
  std::erase_if(verified_, [now](const auto& phone) { return now - phone.second > kVerifiedSeconds; });
}
