/*
 * Keeps pending app-to-app requests in one process-wide map and answers lookups by integer key.
 * Storing and removing by request both go through the same search on sequence number and platform,
 * so identity rests on that pair and not on the object's address. The message lookups build on one
 * another: the request's whole list, then a filter by class, then a choice of class by kind
 * number.
 */
#include "openplatform/apprequest/corvath_req_mgr.hpp"

#include "platform/foundation/never_destroyed.hpp"

CorvathReqMgr& CorvathReqMgr::instance() {
  static platform::NeverDestroyed<CorvathReqMgr> table;
  return *table;
}

std::optional<int64_t> CorvathReqMgr::keyOf(const CorvathApiReq& request) const {
  for (const auto& [key, held] : arrReq_) {
    if (held && held->nSeq() == request.nSeq() && held->nPlatform() == request.nPlatform()) return key;
  }
  return std::nullopt;
}

int64_t CorvathReqMgr::seqFromReq(const std::shared_ptr<CorvathApiReq>& request) {
  if (!request) return -1;
  // Another object with the same sequence number and platform gets the existing key, and the
  // object stored first stays in the table.
  if (auto key = keyOf(*request)) return *key;
  while (arrReq_.count(nextKey_)) ++nextKey_;
  // The counter only moves forward here, so a removed key isn't handed out again: after keys 1 and
  // 2, removing 1 still makes the next key 3.
  const int64_t key = nextKey_++;
  arrReq_[key] = request;
  return key;
}

void CorvathReqMgr::rmReq(const std::shared_ptr<CorvathApiReq>& request) {
  if (!request) return;
  if (auto key = keyOf(*request); key && *key != 0) arrReq_.erase(*key);
}

std::shared_ptr<CorvathApiReq> CorvathReqMgr::reqFromSeq(int64_t key) const {
  const auto found = arrReq_.find(key);
  return found == arrReq_.end() ? nullptr : found->second;
}

std::shared_ptr<CorvathApiResp> CorvathReqMgr::respFromSeq(int64_t key) const {
  auto request = reqFromSeq(key);
  return request ? CorvathApiResp::respFromReq(std::move(request)) : nullptr;
}

std::vector<std::shared_ptr<CorvathBaseMessageObj>> CorvathReqMgr::corvathMessageObjFromSeq(int64_t key) const {
  auto request = reqFromSeq(key);
  return request ? request->arrMessage : std::vector<std::shared_ptr<CorvathBaseMessageObj>>{};
}

std::optional<std::vector<std::shared_ptr<CorvathBaseMessageObj>>> CorvathReqMgr::corvathMessageObjFromMessageType(
    int64_t key, int messageType) const {
  std::vector<std::shared_ptr<CorvathBaseMessageObj>> found;
  if (messageType == kMessageTypeImage) {
    for (auto& message : corvathMessageObjFromMessageClass<CorvathImageMessageObjV1>(key)) found.push_back(message);
  } else if (messageType == kMessageTypeAudio) {
    for (auto& message : corvathMessageObjFromMessageClass<CorvathAudioMessageObjV1>(key)) found.push_back(message);
  } else {
    // An unknown kind gives nothing, while a known kind without matches, or an unknown key, gives
    // an empty list.
    return std::nullopt;
  }
  return found;
}

bool CorvathReqMgr::isContainMessageType(int64_t key, int messageType) const {
  auto found = corvathMessageObjFromMessageType(key, messageType);
  return found && !found->empty();
}
