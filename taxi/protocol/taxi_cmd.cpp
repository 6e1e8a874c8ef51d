/*
 * Translates between command numbers and their names through one table, in which a name's index is
 * its number minus one.
 */
#include "taxi/protocol/taxi_cmd.hpp"

#include <array>
#include <string_view>

namespace taxi {
namespace {

// The order must follow the enum without gaps, since both functions derive the number from the
// position.
constexpr std::array<std::string_view, 10> kNames = {
    "CMD_USER_LOGIN",   "CMD_VERIFY_USER",      "CMD_GET_NEARBY",       "CMD_SUBMIT_REQ",
    "CMD_GET_REPLY",    "CMD_GET_TAXI_POS",     "CMD_SET_ORDER_RESULT", "CMD_GET_HISTORY_INFO",
    "CMD_DEL_HISTORY_INFO", "CMD_CHECK_INVALID_CITY",
};

}  // namespace

std::string cmdToString(TaxiCmd cmd) {
  if (cmd < CMD_USER_LOGIN || cmd > CMD_CHECK_INVALID_CITY) return {};
  return std::string(kNames[cmd - 1]);
}

int stringToCmd(const std::string& text, TaxiCmd& cmd) {
  for (size_t i = 0; i < kNames.size(); ++i) {
    if (text == kNames[i]) {
      // The match at index 4, "CMD_GET_REPLY", gives command 5.
      cmd = static_cast<TaxiCmd>(i + 1);
      return 0;
    }
  }
  return -1;
}

}  // namespace taxi
