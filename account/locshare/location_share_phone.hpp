#pragma once
// Phone numbers of location sharing: a contact's number as written ("+86 (138) 0013-8000")
// made plain, its 3-4-4 form, and the SMS service number of the SIM's carrier.
//
// Any thread; plain functions.
#include <cstdint>
#include <string>
#include <string_view>

// Removes every "(", ")", blank, "-", "+86" and "+", in that order.
std::string simplePhoneNum(std::string_view phone);
// "138-0013-8000" for "13800138000"; the text unchanged when it is shorter than 11 characters.
std::string formatPhoneNum(std::string_view digits);
// A number an invitation can go to: 11 characters, not starting with 0.
bool isInvitablePhoneNum(std::string_view simplified);
// The carrier key of a SIM's mobile network code: 1 and 6 "china_unicom", 3 and 5
// "china_telecom", anything else "china_mobile".
std::string_view carrierKeyForNetworkCode(int64_t mobileNetworkCode);
// The built-in SMS service number of a carrier key.
std::string_view builtInServiceNumber(std::string_view carrierKey);
