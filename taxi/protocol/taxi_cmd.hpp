#pragma once
// The ten taxi commands: the number the screens use, the name that travels in Package tag 2 and
// the connection command code handed to the pool (243 + the number). Plain values; any thread.
#include <string>

namespace taxi {

enum TaxiCmd : int {
  CMD_USER_LOGIN = 1,
  CMD_VERIFY_USER = 2,
  CMD_GET_NEARBY = 3,
  CMD_SUBMIT_REQ = 4,
  CMD_GET_REPLY = 5,
  CMD_GET_TAXI_POS = 6,
  CMD_SET_ORDER_RESULT = 7,
  CMD_GET_HISTORY_INFO = 8,
  CMD_DEL_HISTORY_INFO = 9,
  CMD_CHECK_INVALID_CITY = 10,
};

inline constexpr int kTaxiConnectionCommandBase = 243;

// The command's name; "" for any value outside 1 to 10.
std::string cmdToString(TaxiCmd cmd);
// 0 and the command when the text is exactly one of the names; -1 and `cmd` untouched otherwise.
int stringToCmd(const std::string& text, TaxiCmd& cmd);
// The connection pool's command code of a command (244 to 253).
inline int connectionCommand(TaxiCmd cmd) { return kTaxiConnectionCommandBase + cmd; }

}  // namespace taxi
