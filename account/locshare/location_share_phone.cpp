/*
 * Strips separators and the country prefix from phone numbers, regroups them for display, and maps
 * a SIM network code to a carrier key and that key to a service number.
 */
#include "account/locshare/location_share_phone.hpp"

namespace {

void removeAll(std::string& text, std::string_view what) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) text.erase(at, what.size());
}

}  // namespace

std::string simplePhoneNum(std::string_view phone) {
  std::string text(phone);
  // "+86" goes before "+", or its 86 would stay behind; the separators go first, so "+8 6" is
  // caught as well.
  for (std::string_view what : {"(", ")", " ", "-", "+86", "+"}) removeAll(text, what);
  return text;
}

std::string formatPhoneNum(std::string_view digits) {
  if (digits.size() < 11) return std::string(digits);
  // Characters past the eleventh are dropped.
  return std::string(digits.substr(0, 3)) + "-" + std::string(digits.substr(3, 4)) + "-" + std::string(digits.substr(7, 4));
}

bool isInvitablePhoneNum(std::string_view simplified) { return simplified.size() == 11 && simplified[0] != '0'; }

std::string_view carrierKeyForNetworkCode(int64_t code) {
  if (code == 1 || code == 6) return "china_unicom";
  if (code == 3 || code == 5) return "china_telecom";
  return "china_mobile";
}

std::string_view builtInServiceNumber(std::string_view carrierKey) {
  if (carrierKey == "china_unicom") return "1065502004955";
  if (carrierKey == "china_telecom") return "1065902004955";
  return "1065802004955";
}
