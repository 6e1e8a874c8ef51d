#pragma once
// The table of app-to-app requests this app keeps while it answers them: a request goes in under
// an integer key (the same request, by sequence number and platform, keeps its key), and the
// key gives back the request, a response to it, or its messages of one kind.
//
// A new request gets a key no entry holds (keys count up from 1), so a second request never
// replaces the first. Main thread only (process-wide, no lock).
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "openplatform/apprequest/corvath_api_records.hpp"

class CorvathReqMgr {
 public:
  // The kinds messageType names.
  static constexpr int kMessageTypeImage = 1;
  static constexpr int kMessageTypeAudio = 2;

  static CorvathReqMgr& instance();

  const std::map<int64_t, std::shared_ptr<CorvathApiReq>>& arrReq() const { return arrReq_; }

  // The key of the request (stored under a new key when it is not held); -1 for none.
  int64_t seqFromReq(const std::shared_ptr<CorvathApiReq>& request);
  int64_t addReq(const std::shared_ptr<CorvathApiReq>& request) { return seqFromReq(request); }
  void rmReq(const std::shared_ptr<CorvathApiReq>& request);
  void rmSeq(int64_t key) { arrReq_.erase(key); }

  std::shared_ptr<CorvathApiReq> reqFromSeq(int64_t key) const;
  std::shared_ptr<CorvathApiResp> respFromSeq(int64_t key) const;
  std::vector<std::shared_ptr<CorvathBaseMessageObj>> corvathMessageObjFromSeq(int64_t key) const;
  // Its messages of that class or a subclass.
  template <typename MessageClass>
  std::vector<std::shared_ptr<MessageClass>> corvathMessageObjFromMessageClass(int64_t key) const {
    std::vector<std::shared_ptr<MessageClass>> found;
    for (const auto& message : corvathMessageObjFromSeq(key)) {
      if (auto typed = std::dynamic_pointer_cast<MessageClass>(message)) found.push_back(std::move(typed));
    }
    return found;
  }
  template <typename MessageClass>
  bool isContainMessageClss(int64_t key) const {
    return !corvathMessageObjFromMessageClass<MessageClass>(key).empty();
  }
  // Its image (1) or audio (2) messages; nothing for any other kind.
  std::optional<std::vector<std::shared_ptr<CorvathBaseMessageObj>>> corvathMessageObjFromMessageType(int64_t key,
                                                                                                   int messageType) const;
  bool isContainMessageType(int64_t key, int messageType) const;

  void resetForTesting() { arrReq_.clear(); nextKey_ = 1; }

 private:
  std::optional<int64_t> keyOf(const CorvathApiReq& request) const;

  std::map<int64_t, std::shared_ptr<CorvathApiReq>> arrReq_;
  int64_t nextKey_ = 1;
};
