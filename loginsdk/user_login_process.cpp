/*
 * Wraps the login protocol and keeps a log of each process run through it, from which a compressed
 * report is made. setProcessBegin() opens an entry, networkInfo() adds steps to it, and
 * setProcessEnd() closes it, saves the list and takes the snapshot that the report functions read.
 * Open entries are shared between now_ or next_ and loginArray_, so a change made through one
 * shows in the other. After the report has been delivered, clearLoginLog() removes what the
 * snapshot held.
 */
#include "loginsdk/user_login_process.hpp"

#include <zlib.h>

#include <ctime>

#include "loginsdk/quvok_log.hpp"
#include "platform/foundation/json.hpp"
#include "platform/foundation/property_list.hpp"
#include "platform/foundation/sandbox.hpp"
#include "platform/foundation/settings.hpp"

namespace loginsdk {
namespace {

using platform::Value;

std::string hexText(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", value);
  return text;
}

// The steady clock keeps durations right when the device's time is changed.
uint32_t millisecondsSince(std::chrono::steady_clock::time_point start) {
  return static_cast<uint32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

}  // namespace

UserLoginProcess::UserLoginProcess(uint32_t clientVer, std::string appVer, uint32_t pubNo, uint32_t clientType,
                                   QuvokCallbackProtocol* delegate)
    : delegate_(delegate),
      protocol_(std::make_shared<QuvokProtocol>(clientVer, pubNo, clientType, this)),
      sAppVer_(std::move(appVer)),
      filePath_(dataSafeFilePathWithName("quvok_login_log")) {
  // Entries of earlier runs are loaded so that they go into the next report; elements that are not
  // dictionaries are skipped.
  auto read = platform::readPropertyListFile(filePath_);
  if (read.ok() && read.value().isArray()) {
    quvokDebug("Has Login Log file");
    for (const Value& entry : read.value().asArray()) {
      if (entry.isDictionary()) loginArray_.push_back(std::make_shared<Value>(entry));
    }
  } else {
    quvokDebug("Can not find Login Log file");
  }
}

UserLoginProcess::~UserLoginProcess() = default;

std::filesystem::path UserLoginProcess::dataSafeFilePathWithName(const std::string& name) {
  return platform::Sandbox::documentsDirectory() / name;
}

// The uin goes into the open entry as well as the packet head, so a process has to begin before
// this call for its entry to show it.
void UserLoginProcess::setPkgHeadUin(uint32_t uin) {
  if (now_) now_->entry->set("uin", std::to_string(uin));
  protocol_->setPkgHeadUin(uin);
}

void UserLoginProcess::setLoginAppid(uint32_t appid, uint32_t subAppid) {
  if (now_) now_->entry->set("app", hexText(appid));
  protocol_->setLoginAppid(appid, subAppid);
}

// Forgets the protocol state and the temporary account, password and ticket. The log and its open
// entries stay, so a process can still be ended afterwards.
void UserLoginProcess::resetLoginProcess() {
  protocol_->resetProtocol();
  tmpUserAccount.clear();
  tmpUserPasswd.clear();
  tmpTGTGT = MemSig();
}

UserLoginProcess::Entry UserLoginProcess::newEntry(const std::string& type) {
  auto entry = std::make_shared<Value>(Value::Dictionary());
  entry->set("type", type);
  entry->set("oper", "Unknown");
  entry->set("start", std::to_string(std::time(nullptr)));
  // networkInfo() pushes its steps into this array, so it has to exist from the start.
  entry->set("log", Value::array());
  return entry;
}

// A process begun during a ping waits in next_, so the ping goes on collecting its own steps and
// result. Otherwise the new process takes over now_, and an entry still open there stays in the
// list without a result.
int UserLoginProcess::setProcessBegin(const std::string& type) {
  const auto start = std::chrono::steady_clock::now();
  auto entry = newEntry(type);
  if (now_ && (*now_->entry)["type"].asString() == "ping") {
    next_ = OpenEntry{entry, start};
  } else {
    now_ = OpenEntry{entry, start};
    nowRst_ = 0;
  }
  loginArray_.push_back(entry);
  trim();
  return 1;
}

// Adds one network step to the current entry, leaving out fields that say nothing: a first try has
// no "try", and the address fields appear only after a connection with a known address. The result
// is also kept in nowRst_ for closing the entry.
void UserLoginProcess::networkInfo(const QuvokNetworkStepInfo& info) {
  Value step = Value::Dictionary();
  step.set("cmd", hexText(info.wCmd));
  step.set("sub", hexText(info.wSubCmd));
  step.set("rst2", std::to_string(info.wRst));
  step.set("used", std::to_string(info.dwUsed));
  if (info.wTry != 0) step.set("try", std::to_string(info.wTry));
  if (info.cConn != 0 && !info.acHostIp.empty()) {
    step.set("conn", "1");
    step.set("port", std::to_string(info.wPort));
    step.set("ip", info.acHostIp);
    step.set("net", std::to_string(info.cNetType));
    if (info.acHostName != info.acHostIp) step.set("host", info.acHostName);
  }
  if (!info.acErrorStr.empty()) step.set("str", info.acErrorStr);
  nowRst_ = info.wRst;
  if (now_) {
    Value* log = now_->entry->mutableValue("log");
    if (log) log->push(step);
  }
}

// Writes the caller's result as "rst1" and that of the last network step as "rst2". A second call
// on the same entry replaces the earlier values.
void UserLoginProcess::closeInto(const OpenEntry& open, int16_t result) {
  open.entry->set("used", std::to_string(millisecondsSince(open.start)));
  open.entry->set("rst1", std::to_string(result));
  open.entry->set("rst2", std::to_string(nowRst_));
}

// Records an interim result and saves the list, but leaves the process open and takes no snapshot.
// Without a type it means the current process; a named type is looked for in now_ first, then in
// next_.
int UserLoginProcess::setProcessStep(const std::optional<std::string>& type, int16_t result) {
  const OpenEntry* target = nullptr;
  if (now_ && (!type || (*now_->entry)["type"].asString() == *type)) target = &*now_;
  else if (next_ && type && (*next_->entry)["type"].asString() == *type) target = &*next_;
  if (!target) return 0;
  closeInto(*target, result);
  trim();
  writeFile();
  return 1;
}

int UserLoginProcess::setProcessEnd(const std::optional<std::string>& type, int16_t result) {
  if (!now_ && !next_) return 0;
  if (type && (!now_ || (*now_->entry)["type"].asString() != *type)) {
    if (!next_ || (*next_->entry)["type"].asString() != *type) return 0;
    // Lets the code below close the waiting process as the current one. With a ping in now_ and a
    // login in next_, ending "login" swaps them, closes the login and then puts the ping back into
    // now_.
    std::swap(now_, next_);
  }
  if (!now_) return 0;
  closeInto(*now_, result);
  trim();
  writeFile();
  // Taken after closing, so the report includes the result just written.
  std::vector<Value> snapshot;
  for (const auto& entry : loginArray_) snapshot.push_back(*entry);
  loginArraySend_ = std::move(snapshot);
  nowRst_ = 0;
  now_ = next_;
  next_.reset();
  return 1;
}

// Drops the oldest entries first. An open entry that falls out stays valid through now_ or next_,
// but no longer reaches the file or the report.
void UserLoginProcess::trim() {
  while (loginArray_.size() > kMaximumEntries) loginArray_.erase(loginArray_.begin());
}

Value UserLoginProcess::loginArray() const {
  Value array = Value::array();
  for (const auto& entry : loginArray_) array.push(*entry);
  return array;
}

void UserLoginProcess::writeFile() const {
  if (!platform::writePropertyListFile(filePath_, loginArray(), platform::PropertyListFormat::XML).ok()) {
    quvokWarning("login log not written");
  }
}

std::optional<std::string> UserLoginProcess::jsonLoginString() const {
  // There is nothing to report until a process has ended, nor after clearLoginLog() until another
  // one ends.
  if (!loginArraySend_) return std::nullopt;
  Value list = Value::array();
  for (const auto& entry : *loginArraySend_) list.push(entry);
  Value report = Value::dictionary({
      {"os", "1"},
      {"os_v", platform::Settings::shared().string(platform::Settings::kSystemVersion, "7.0")},
      {"app_v", sAppVer_},
      {"sdk_v", "1"},
      {"ksid", sKsid_},
      {"lst", list},
  });
  auto text = platform::writeJSON(report);
  if (!text.ok()) return std::nullopt;
  return text.value();
}

std::optional<Data> UserLoginProcess::jsonLoginData() const {
  auto text = jsonLoginString();
  if (!text) return std::nullopt;
  // compressBound() gives the largest size the output can need; compress2() then sets length to
  // the size actually used.
  uLongf length = compressBound(text->size());
  Data compressed(length);
  if (compress2(compressed.data(), &length, reinterpret_cast<const Bytef*>(text->data()), text->size(),
                Z_DEFAULT_COMPRESSION) != Z_OK) {
    return std::nullopt;
  }
  if (length > kMaximumReportLength) return std::nullopt;
  // Two fixed bytes and a big-endian length precede the compressed text: 300 bytes of it give the
  // head 00 01 01 2C and a report of 304 bytes.
  Data report = {0x00, 0x01};
  put_u16_be(report, static_cast<uint16_t>(length));
  report.insert(report.end(), compressed.begin(), compressed.begin() + static_cast<ptrdiff_t>(length));
  return report;
}

// Removes the entries that equal one in the snapshot. Those added or changed since then differ
// from it and stay for the next report.
void UserLoginProcess::clearLoginLog() {
  if (!loginArraySend_) return;
  std::erase_if(loginArray_, [&](const Entry& entry) {
    // Open entries are recognised by pointer and kept even if the snapshot holds an equal value,
    // since their process still writes to them.
    if (now_ && entry == now_->entry) return false;
    if (next_ && entry == next_->entry) return false;
    return std::find(loginArraySend_->begin(), loginArraySend_->end(), *entry) != loginArraySend_->end();
  });
  writeFile();
  loginArraySend_.reset();
}

// Encoded as text because the report is JSON, which cannot carry raw bytes.
void UserLoginProcess::setKsidForReport(ByteView ksid) { sKsid_ = base64_encode(ksid); }

void UserLoginProcess::printLoginProcess() const {
  // Checked first so that the JSON is not built when it would not be printed.
  if (quvokLogLevel() <= 3) return;
  auto text = platform::writeJSON(loginArray());
  if (text.ok()) quvokDebug("%s", text.value().c_str());
}

// The protocol's callbacks are passed on unchanged and do not close the log entry; that takes a
// call to setProcessEnd(). The delegate must not be null.
void UserLoginProcess::loginSuccessSig(const MemSigList* sigs, const QuvokUserInfo* baseInfo, const Data* passwdSig) {
  delegate_->loginSuccessSig(sigs, baseInfo, passwdSig);
}

void UserLoginProcess::loginFailed(int type, const std::optional<std::string>& message) {
  delegate_->loginFailed(type, message);
}

void UserLoginProcess::showPicture(const Data* picture) { delegate_->showPicture(picture); }

}  // namespace loginsdk
