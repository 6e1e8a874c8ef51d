#pragma once
// What the login engine reports, and to whom: the results of a request (QuvokCallbackProtocol,
// also the facade's own delegate protocol) and one network-step record per reply, bad packet or
// network error (ProcessCallback, read by the login log). All on the main thread.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "loginsdk/mem_sig.hpp"

namespace loginsdk {

// One network step of a request, as the login log records it.
struct QuvokNetworkStepInfo {
  uint16_t wCmd = 0;
  uint16_t wSubCmd = 0;
  int16_t wRst = 0;
  uint32_t dwUsed = 0;  // milliseconds
  uint16_t wTry = 0;
  std::string acHostName;  // at most 31 bytes
  std::string acHostIp;    // at most 31 bytes
  uint16_t wPort = 0;
  uint8_t cConn = 0;
  uint8_t cNetType = 0;
  std::string acErrorStr;  // at most 63 bytes
};

using MemSigList = std::vector<std::shared_ptr<MemSig>>;

class QuvokCallbackProtocol {
 public:
  virtual ~QuvokCallbackProtocol() = default;
  // A login or an exchange succeeded. The engine passes nothing; the facade passes the tickets,
  // the profile and the sealed password ticket (or nothing).
  virtual void loginSuccessSig(const MemSigList* sigs, const QuvokUserInfo* baseInfo, const Data* passwdSig) = 0;
  virtual void loginFailed(int type, const std::optional<std::string>& message) = 0;
  virtual void showPicture(const Data* picture) = 0;
};

class ProcessCallback {
 public:
  virtual ~ProcessCallback() = default;
  virtual void networkInfo(const QuvokNetworkStepInfo& info) = 0;
};

class QuvokProtocolDelegate : public QuvokCallbackProtocol, public ProcessCallback {};

// Keeps at most `limit` bytes of a text, never cutting a UTF-8 sequence.
std::string truncatedText(std::string_view text, size_t limit);

}  // namespace loginsdk
