#pragma once
// UserLoginProcess stands between the facade and the login engine: it creates the engine,
// forwards every call and every result, and keeps the log of the login processes (ping, login,
// exchange): one entry per process with its network steps, durations, servers and results.
//
// The log holds the last 20 entries in the property list "quvok_login_log" in Documents, written
// atomically after every step result, end and clearing. After a successful password login the
// facade sends it, compressed, through the transport channel; sent entries are removed only once
// the server confirmed them. The proxy also keeps the facade's scratch values of the login in
// flight. Main thread only.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "loginsdk/quvok_protocol.hpp"
#include "platform/foundation/value.hpp"

namespace loginsdk {

class UserLoginProcess : public QuvokProtocolDelegate {
 public:
  static constexpr size_t kMaximumEntries = 20;
  static constexpr size_t kMaximumReportLength = kQuvokSealBufferLength;

  UserLoginProcess(uint32_t clientVer, std::string appVer, uint32_t pubNo, uint32_t clientType,
                   QuvokCallbackProtocol* delegate);
  ~UserLoginProcess() override;

  static std::filesystem::path dataSafeFilePathWithName(const std::string& name);

  QuvokProtocol& quvokProtocol() { return *protocol_; }

  // Forwarded to the engine; these two also note the uin and appid in the current entry.
  void setPkgHeadUin(uint32_t uin);
  void setLoginAppid(uint32_t appid, uint32_t subAppid);

  void resetLoginProcess();

  int setProcessBegin(const std::string& type);
  int setProcessStep(const std::optional<std::string>& type, int16_t result);
  int setProcessEnd(const std::optional<std::string>& type, int16_t result);

  std::optional<std::string> jsonLoginString() const;
  std::optional<Data> jsonLoginData() const;
  void clearLoginLog();
  void setKsidForReport(ByteView ksid);
  void printLoginProcess() const;

  // The log as written to the file (oldest first).
  platform::Value loginArray() const;

  // Scratch values of the login in flight.
  std::string tmpUserAccount;
  MemSig tmpTGTGT;
  Data tmpUserPasswd;
  uint32_t dwTmpBitmap = 0;
  uint32_t tmpflag = 0;
  uint32_t dwTmpAppid = 0;

  // QuvokCallbackProtocol and ProcessCallback, from the engine.
  void loginSuccessSig(const MemSigList* sigs, const QuvokUserInfo* baseInfo, const Data* passwdSig) override;
  void loginFailed(int type, const std::optional<std::string>& message) override;
  void showPicture(const Data* picture) override;
  void networkInfo(const QuvokNetworkStepInfo& info) override;

 private:
  using Entry = std::shared_ptr<platform::Value>;
  struct OpenEntry {
    Entry entry;
    std::chrono::steady_clock::time_point start;
  };

  Entry newEntry(const std::string& type);
  void closeInto(const OpenEntry& open, int16_t result);
  void trim();
  void writeFile() const;

  QuvokCallbackProtocol* delegate_;
  std::shared_ptr<QuvokProtocol> protocol_;
  std::string sAppVer_;
  std::string sKsid_;
  std::filesystem::path filePath_;
  std::vector<Entry> loginArray_;
  std::optional<std::vector<platform::Value>> loginArraySend_;
  std::optional<OpenEntry> now_;
  std::optional<OpenEntry> next_;
  int16_t nowRst_ = 0;
};

}  // namespace loginsdk
