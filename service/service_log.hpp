#pragma once
// The pieces of the service's request log lines: the time of day (UTC) and request text made
// safe for one line (control characters would forge or break lines). Any thread.
#include <string>
#include <string_view>

std::string logTimeOfDay();
std::string printableForLog(std::string_view text);
// The text with the values of secret query keys ("access_token", "skey", "keystr", "password",
// "encrytoken", "openkey") replaced by "***", so tokens never reach the log.
std::string withoutSecrets(std::string_view text);
